// "Clôture de caisse": choose a day, see its movements per payment method, type the cash
// counted, see the difference, confirm. A day already closed shows its close instead.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { formatMontant } from '../domain/amounts';
import type { Structure } from '../domain/identity';
import { readWholeNumber } from '../domain/numbers';
import { dayOf, dayText, localToday } from './days';
import { closeCashDay, closeFigures, difference, readCloses, type CashClose } from './cashClose';
import { CashTable } from './TodayPanel';
import { CashCloseDocuments } from './CashCloseDocuments';
import { useFrontDeskTables } from './useFrontDeskTables';
import './frontdesk.css';

export interface CashCloseProps {
  devise: string;
  structure: Structure;
  canWrite: boolean;
  identifiant: string;
  version: unknown;
  now?: () => Date;
  onDataChanged(): void;
}

export function CashCloseScreen(p: CashCloseProps) {
  const [seq, setSeq] = useState(0);
  const state = useFrontDeskTables(p.version, seq);
  const [jour, setJour] = useState(() => dayText(localToday(p.now ? p.now() : new Date())));
  const [compte, setCompte] = useState('');
  const [closes, setCloses] = useState<CashClose[]>([]);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState(false);
  useEffect(() => {
    readCloses().then(setCloses, () => setCloses([]));
  }, [seq]);

  const day = dayOf(jour);
  const figures = useMemo(() => (state.tables && day !== null ? closeFigures(state.tables.caisse, day) : null), [state.tables, day]);
  const closed = day === null ? undefined : closes.find((c) => dayOf(c.jour) === day);
  const counted = readWholeNumber(compte);
  const ecart = figures && counted !== '' ? difference(counted, figures.especesAttendues) : null;

  const confirm = async () => {
    if (day === null || counted === '') return;
    setBusy(true);
    try {
      const c = await closeCashDay(day, counted, p.identifiant);
      setMessage(`Caisse du ${c.jour} clôturée. Écart espèces : ${formatMontant(c.ecart, p.devise)}.`);
      setCompte('');
      setSeq((n) => n + 1);
      p.onDataChanged();
    } catch (e) {
      setMessage(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section class="fd-close" data-testid="ecran-cloture-caisse">
      <h2 class="nv-screen-title">Clôture de caisse</h2>
      {message && (
        <p class="nv-message" role="status" data-testid="message-cloture">
          {message}
        </p>
      )}
      {state.error && (
        <p class="fd-error" role="alert">
          {state.error}
        </p>
      )}
      <label class="fd-field">
        Jour de caisse (JJ/MM/AAAA)
        <input type="text" inputMode="numeric" value={jour} data-testid="cloture-jour" onInput={(e) => setJour((e.target as HTMLInputElement).value)} />
      </label>
      {day === null && <p class="fd-error">Format attendu : JJ/MM/AAAA (ex. 20/11/2026).</p>}
      {figures && (
        <>
          <CashTable lignes={figures.lignes} total={figures.total} devise={p.devise} />
          <p data-testid="cloture-attendu">
            Espèces attendues : <strong>{formatMontant(figures.especesAttendues, p.devise)}</strong>
          </p>
        </>
      )}
      {closed ? (
        <ClosedLine closed={closed} devise={p.devise} />
      ) : (
        figures &&
        p.canWrite && (
          <CountForm
            devise={p.devise}
            compte={compte}
            onCompte={setCompte}
            ecart={ecart}
            disabled={busy || counted === ''}
            onConfirm={() => void confirm()}
          />
        )
      )}
      {figures && (
        <button type="button" class="nv-btn" data-testid="btn-apercu-cloture" onClick={() => setPreview(true)}>
          Aperçu A4 de la clôture
        </button>
      )}
      {preview && figures && day !== null && (
        <CashCloseDocuments
          jour={dayText(day)}
          figures={figures}
          cloture={closed}
          especesComptees={counted === '' ? undefined : counted}
          structure={{ ...p.structure, devise: p.devise || p.structure.devise }}
          message={message}
          setMessage={setMessage}
          onClose={() => setPreview(false)}
        />
      )}
    </section>
  );
}

/** A closed day: when, by whom, the cash counted and the difference. */
function ClosedLine({ closed, devise }: { closed: CashClose; devise: string }) {
  return (
    <p class="fd-closed" data-testid="cloture-faite">
      Caisse clôturée le {new Date(closed.le).toLocaleString('fr-FR')} par {closed.par} : espèces comptées {formatMontant(closed.especesComptees, devise)}, écart{' '}
      {formatMontant(closed.ecart, devise)}.
    </p>
  );
}

interface CountFormProps {
  devise: string;
  compte: string;
  onCompte: (text: string) => void;
  /** Counted minus expected cash, or null while nothing is typed. */
  ecart: number | null;
  disabled: boolean;
  onConfirm: () => void;
}

/** The cash counted, the difference it makes, and the confirmation. */
function CountForm({ devise, compte, onCompte, ecart, disabled, onConfirm }: CountFormProps) {
  return (
    <>
      <label class="fd-field">
        Espèces comptées ({devise})
        <input type="text" inputMode="numeric" value={compte} data-testid="cloture-compte" onInput={(e) => onCompte((e.target as HTMLInputElement).value)} />
      </label>
      {ecart !== null && (
        <p class={ecart === 0 ? 'fd-ecart' : 'fd-ecart fd-ecart-non-nul'} data-testid="cloture-ecart">
          Écart : <strong>{formatMontant(ecart, devise)}</strong>
          {ecart < 0 ? ' (manquant)' : ecart > 0 ? ' (excédent)' : ''}
        </p>
      )}
      <button type="button" class="nv-btn nv-primary" disabled={disabled} data-testid="btn-confirmer-cloture" onClick={onConfirm}>
        Confirmer la clôture
      </button>
    </>
  );
}
