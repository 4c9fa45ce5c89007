// "Effacer les exemples" on the dashboard, while example records remain: the same erasing as the
// settings' button (through the record source, journaled), asked for once more before it runs.
import { useState } from 'preact/hooks';
import { MODULES } from '../domain/catalogue';
import { readRows } from '../store/source';
import { useTablesRead } from '../frontdesk/useFrontDeskTables';
import { Modal } from '../workspace/dialogs';

const MODULE_TABLES = MODULES.map((m) => m.table);

/** Example records left in the hotel's tables (training records apart). */
async function countExamples(): Promise<number> {
  const tables = await Promise.all(MODULE_TABLES.map((t) => readRows(t, false)));
  let n = 0;
  for (const rows of tables) for (const r of rows) if (r.est_exemple === true) n++;
  return n;
}

export function erasedText(n: number): string {
  return `${n} exemples supprimés (vos fiches réelles sont préservées).`;
}

export function ExamplesEraser(p: { onErase(): Promise<number>; version: unknown }) {
  const examples = useTablesRead(MODULE_TABLES, countExamples, p.version);
  const [step, setStep] = useState<'ask' | 'busy' | null>(null);
  const [message, setMessage] = useState('');
  const left = examples.tables ?? 0;
  const cancel = () => {
    if (step === 'ask') setStep(null);
  };

  const erase = async () => {
    setStep('busy');
    try {
      setMessage(erasedText(await p.onErase()));
    } catch (e) {
      setMessage(e instanceof Error ? e.message : String(e));
    } finally {
      setStep(null);
    }
  };

  return (
    <>
      {left > 0 && (
        <button type="button" class="nv-btn nv-danger" data-testid="effacer-exemples" disabled={step !== null} onClick={() => setStep('ask')}>
          Effacer les exemples
        </button>
      )}
      {message && (
        <div class="nv-message nv-row-full" role="status" data-testid="message-exemples">
          <span>{message}</span>
          <button type="button" class="nv-btn" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}
      {step !== null && (
        <Modal label="Effacer les exemples" testId="dialogue-effacer-exemples" onOutside={cancel} onEscape={cancel}>
          <h2 class="nv-modal-title">Effacer les exemples</h2>
          <p>
            Supprimer les {left} fiches d'exemple (marquées EX) des cinq modules ? Vos fiches réelles sont conservées. Cette opération
            est enregistrée dans le journal d'audit SHA-256.
          </p>
          <div class="nv-modal-actions">
            <button type="button" class="nv-btn" disabled={step === 'busy'} onClick={() => setStep(null)}>
              Annuler
            </button>
            <button type="button" class="nv-btn nv-danger" data-testid="confirmer-effacer-exemples" disabled={step === 'busy'} onClick={() => void erase()}>
              Effacer les exemples
            </button>
          </div>
        </Modal>
      )}
    </>
  );
}
