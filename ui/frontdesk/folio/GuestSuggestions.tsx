// Under a stay or reservation form: once a phone or ID number is typed, the guests of the register
// it matches, with their previous stays (most recent first). "Reprendre" fills name, ID and phone
// from the chosen stay; "Fiche client" shows every stay, the total spent, the last room and the
// notes. A guest whose notes say "Client à signaler" is shown with a warning.
import { useMemo, useState } from 'preact/hooks';
import { formatMontant } from '../../domain/amounts';
import type { ModuleRecord } from '../../domain/types';
import { readRows } from '../../store/source';
import { CAISSE, SEJOURS } from '../occupancy';
import { useTablesRead } from '../useFrontDeskTables';
import './folio.css';
import { FLAG_NOTE, guestIndex, guestSheet, guestValues, phoneKey, searchGuests, type GuestMatch } from './guests';

export interface GuestSuggestionsProps {
  table: string;
  values: Readonly<Record<string, unknown>>;
  training: boolean;
  devise: string;
  apply(values: Record<string, unknown>): void;
}

const TABLES = [SEJOURS, CAISSE];
const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

async function readRegister() {
  const [sejours, caisse] = await Promise.all([readRows(SEJOURS), readRows(CAISSE)]);
  return { sejours, caisse };
}

/** What the form holds to look the guest up with: the ID number, else the phone. */
export function lookupText(values: Readonly<Record<string, unknown>>): string {
  const id = text(values.piece_identite);
  if (id.length >= 3) return id;
  const phone = text(values.telephone);
  return phoneKey(phone).length >= 3 ? phone : '';
}

export function GuestSuggestions(p: GuestSuggestionsProps) {
  const state = useTablesRead(TABLES, readRegister);
  const [sheetKey, setSheetKey] = useState<string | null>(null);
  const [chosen, setChosen] = useState<GuestMatch | null>(null);
  const index = useMemo(() => (state.tables ? guestIndex(state.tables.sejours, p.training) : null), [state.tables, p.training]);
  const query = lookupText(p.values);
  const self = text(p.values.id);
  const matches = useMemo(() => {
    if (!index || !query) return [];
    return searchGuests(index, query, 3)
      .map((m) => ({ ...m, sejours: m.sejours.filter((s) => s.id !== self) }))
      .filter((m) => m.sejours.length > 0);
  }, [index, query, self]);
  const sheet = useMemo(() => (index && sheetKey ? guestSheet(index, sheetKey, state.tables?.caisse ?? []) : null), [index, sheetKey, state.tables]);
  const money = (n: number) => formatMontant(n, p.devise);

  if (matches.length === 0 && !chosen) return null;
  return (
    <section class="fd-guests" data-testid="clients-connus" aria-label="Client déjà venu">
      {chosen?.signale && (
        <p class="nv-message nv-error" role="alert" data-testid="client-signale">
          {FLAG_NOTE} : {chosen.nom} — lisez ses notes avant de l'accueillir.
        </p>
      )}
      {matches.length > 0 && <h3>Client déjà venu</h3>}
      {matches.map((m) => (
        <div class="fd-guest" key={m.key} data-testid="client-connu">
          <div>
            <strong>{m.nom}</strong> · {m.telephone} · {m.piece}
            {m.signale && <span class="nv-badge fd-folio-due"> {FLAG_NOTE}</span>}
          </div>
          <ol class="fd-guest-stays">
            {m.sejours.slice(0, 3).map((s: ModuleRecord) => (
              <li key={s.id}>
                {text(s.date_arrivee)} → {text(s.date_depart)}, chambre {text(s.numero_chambre)}
              </li>
            ))}
          </ol>
          <div class="fd-actions">
            <button
              type="button"
              class="nv-btn nv-small"
              data-testid="btn-reprendre-client"
              onClick={() => {
                setChosen(m);
                p.apply(guestValues(m.sejours[0], p.table));
              }}
            >
              Reprendre
            </button>
            <button type="button" class="nv-btn nv-small" data-testid="btn-fiche-client" onClick={() => setSheetKey(sheetKey === m.key ? null : m.key)}>
              Fiche client
            </button>
          </div>
        </div>
      ))}
      {sheet && (
        <div class="fd-guest-sheet" data-testid="fiche-client">
          <h3>Fiche client — {sheet.nom}</h3>
          <p>
            {sheet.sejours.length} séjour(s) · total dépensé <strong data-testid="fiche-client-total">{money(sheet.totalDepense)}</strong> · dernière chambre {sheet.derniereChambre}
          </p>
          <ul>
            {sheet.sejours.map((s) => (
              <li key={s.id}>
                {text(s.numero_fiche)} : {text(s.date_arrivee)} → {text(s.date_depart)}, chambre {text(s.numero_chambre)}, {money(Number(s.montant_total) || 0)}
              </li>
            ))}
          </ul>
          {sheet.notes.length > 0 && (
            <ul class="nv-muted">
              {sheet.notes.map((n, i) => (
                <li key={i}>{n}</li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
