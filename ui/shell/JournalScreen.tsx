// The audit journal: verification of the whole chain and the newest entries.
import { useEffect, useState } from 'preact/hooks';
import type { JournalEntry } from '../domain/types';
import { readNewestJournal, verifyJournal } from '../store/journal';

/** "2026-11-29T14:15:07.123Z" → "2026-11-29 14:15:07". */
export function journalTime(horodatage: string): string {
  return String(horodatage).replace('T', ' ').slice(0, 19);
}

export function verificationText(r: { intact: boolean; total: number; anomalieIndex?: number }): string {
  return r.intact ? `Chaîne SHA-256 intacte (${r.total} entrées).` : `Anomalie détectée à l'index ${r.anomalieIndex}.`;
}

export function JournalScreen() {
  const [entries, setEntries] = useState<JournalEntry[]>([]);
  const [result, setResult] = useState('');
  const [busy, setBusy] = useState(false);

  // Read once each time the screen is opened.
  useEffect(() => {
    let live = true;
    readNewestJournal(80)
      .then((list) => live && setEntries(list))
      .catch(() => live && setEntries([]));
    return () => {
      live = false;
    };
  }, []);

  const verify = async () => {
    setBusy(true);
    try {
      setResult(verificationText(await verifyJournal()));
    } catch (e) {
      setResult(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section data-testid="ecran-journal">
      <div class="nv-card">
        <div class="nv-row" style={{ justifyContent: 'space-between' }}>
          <h2 style={{ margin: 0 }}>Journal d'audit chaîné (SHA-256)</h2>
          <button type="button" class="nv-btn nv-primary" data-testid="btn-verifier-journal" disabled={busy} onClick={verify}>
            Vérifier l'intégrité SHA-256
          </button>
        </div>
        {result && (
          <div class="nv-message" role="status" data-testid="resultat-journal">
            {result}
          </div>
        )}
        {/* Focusable so that the keyboard can scroll the columns a phone cannot show at once. */}
        <div class="nv-table-wrap" role="region" tabIndex={0} aria-label="Entrées du journal d'audit">
          <table class="nv-table">
            <thead>
              <tr>
                <th>Horodatage UTC</th>
                <th>Utilisateur</th>
                <th>Action</th>
                <th>Cible</th>
                <th>Empreinte</th>
              </tr>
            </thead>
            <tbody>
              {entries.map((e) => (
                <tr key={e.id}>
                  <td>{journalTime(e.horodatage)}</td>
                  <td>{e.utilisateur}</td>
                  <td>{e.action}</td>
                  <td>{e.cible}</td>
                  <td>
                    <code>{String(e.hash_courant).slice(0, 12)}</code>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </div>
    </section>
  );
}
