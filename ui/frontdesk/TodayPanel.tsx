// "Aujourd'hui" on the dashboard: the day's arrivals, departures, guests in house, rooms free
// tonight and cash per payment method. Each figure opens its list under the figures; a line
// opens its record sheet in its module.
import { useMemo, useState } from 'preact/hooks';
import { formatMontant } from '../domain/amounts';
import type { ModuleRecord } from '../domain/types';
import { localToday, type DayNumber } from './days';
import { newReservationValues } from './board';
import type { Occupation } from './occupancy';
import { todayFigures, type CashLine, type TodayFigures } from './today';
import { useFrontDeskTables } from './useFrontDeskTables';
import './frontdesk.css';

export interface TodayPanelProps {
  devise: string;
  /** Changes whenever the records may have changed: the panel reads the tables again. */
  version: unknown;
  canWrite: boolean;
  now?: () => Date;
  onOpenRecord(moduleId: string, recordId: string): void;
  onNewRecord(moduleId: string, values: Record<string, unknown>): void;
  onOpenBoard(): void;
  onOpenClose?(): void;
}

type ListKey = 'arrivees' | 'departs' | 'enMaison' | 'chambresLibres' | 'caisse';

const FIGURES: readonly { key: ListKey; libelle: string }[] = [
  { key: 'arrivees', libelle: 'Arrivées du jour' },
  { key: 'departs', libelle: 'Départs du jour' },
  { key: 'enMaison', libelle: 'Clients en maison' },
  { key: 'chambresLibres', libelle: 'Chambres libres ce soir' },
  { key: 'caisse', libelle: 'Caisse du jour (net)' },
];

const MODULE_OF = { sejour: 'module2', reservation: 'module3' } as const;

export function TodayPanel(p: TodayPanelProps) {
  const state = useFrontDeskTables(p.version);
  const today = localToday(p.now ? p.now() : new Date());
  const figures = useMemo(() => (state.tables ? todayFigures(state.tables, today) : null), [state.tables, today]);
  const [open, setOpen] = useState<ListKey | null>(null);
  const dateLong = (p.now ? p.now() : new Date()).toLocaleDateString('fr-FR', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });

  const value = (key: ListKey): string => {
    if (!figures) return '…';
    if (key === 'caisse') return formatMontant(figures.caisse.total.net, p.devise);
    return String(figures[key].length);
  };

  return (
    <section class="fd-today" aria-labelledby="fd-today-titre" data-testid="bloc-aujourdhui">
      <div class="fd-today-head">
        <h3 id="fd-today-titre">Aujourd'hui</h3>
        <span class="nv-muted">{dateLong}</span>
        <button type="button" class="nv-btn" data-testid="ouvrir-planning" onClick={p.onOpenBoard}>
          Planning des chambres
        </button>
        {p.onOpenClose && (
          <button type="button" class="nv-btn" data-testid="ouvrir-cloture" onClick={p.onOpenClose}>
            Clôture de caisse
          </button>
        )}
      </div>
      {state.error && (
        <p class="fd-error" role="alert">
          {state.error}
        </p>
      )}
      <div class="fd-figures">
        {FIGURES.map((f) => (
          <button
            type="button"
            key={f.key}
            class={open === f.key ? 'fd-figure fd-open' : 'fd-figure'}
            aria-expanded={open === f.key}
            aria-controls="fd-today-liste"
            data-testid={`aujourdhui-${f.key}`}
            onClick={() => setOpen((o) => (o === f.key ? null : f.key))}
          >
            <span class="fd-figure-label">{f.libelle}</span>
            <span class="fd-figure-value">{value(f.key)}</span>
          </button>
        ))}
      </div>
      {open && figures && (
        <div id="fd-today-liste" class="fd-list" role="region" aria-label={FIGURES.find((f) => f.key === open)?.libelle} tabIndex={0} data-testid="liste-aujourdhui">
          <TodayList which={open} figures={figures} today={today} {...p} />
        </div>
      )}
    </section>
  );
}

function TodayList(props: TodayPanelProps & { which: ListKey; figures: TodayFigures; today: DayNumber }) {
  const { which, figures: f } = props;
  if (which === 'caisse') return <CashTable lignes={f.caisse.lignes} total={f.caisse.total} devise={props.devise} />;
  if (which === 'chambresLibres') {
    if (f.chambresLibres.length === 0) return <p class="nv-muted">Aucune chambre libre ce soir.</p>;
    return (
      <table class="fd-table">
        <thead>
          <tr>
            <th scope="col">Chambre</th>
            <th scope="col">Catégorie</th>
            <th scope="col">Disponibilité</th>
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {f.chambresLibres.map((r: ModuleRecord) => (
            <tr key={r.id}>
              <td>{String(r.numero_chambre ?? '')}</td>
              <td>{String(r.categorie ?? '')}</td>
              <td>{String(r.statut ?? '')}</td>
              <td class="fd-actions">
                <button type="button" class="nv-btn" aria-label={`Ouvrir ${String(r.numero_chambre ?? '')}`} onClick={() => props.onOpenRecord('module1', r.id)}>
                  Ouvrir
                </button>
                {props.canWrite && (
                  <button
                    type="button"
                    class="nv-btn"
                    aria-label={`Réserver ${String(r.numero_chambre ?? '')}`}
                    onClick={() => props.onNewRecord('module3', newReservationValues(String(r.numero_chambre ?? ''), props.today))}
                  >
                    Réserver
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    );
  }
  const list: Occupation[] = f[which];
  if (list.length === 0) return <p class="nv-muted">Aucun enregistrement pour aujourd'hui.</p>;
  return (
    <table class="fd-table">
      <thead>
        <tr>
          <th scope="col">Réf.</th>
          <th scope="col">Chambre</th>
          <th scope="col">Client</th>
          <th scope="col">Arrivée</th>
          <th scope="col">Départ</th>
          <th scope="col">Statut</th>
          <th scope="col">Actions</th>
        </tr>
      </thead>
      <tbody>
        {list.map((o) => (
          <tr key={o.record.id}>
            <td>{o.ref}</td>
            <td>{o.room}</td>
            <td>{o.client}</td>
            <td>{String(o.record.date_arrivee ?? '')}</td>
            <td>{String(o.record.date_depart ?? '')}</td>
            <td>{o.statut}</td>
            <td class="fd-actions">
              <button type="button" class="nv-btn" aria-label={`Ouvrir ${o.ref}`} onClick={() => props.onOpenRecord(MODULE_OF[o.kind], o.record.id)}>
                Ouvrir
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function CashTable(props: { lignes: readonly CashLine[]; total: CashLine; devise: string }) {
  if (props.lignes.length === 0) return <p class="nv-muted">Aucun mouvement de caisse aujourd'hui.</p>;
  const row = (l: CashLine, total = false) => (
    <tr key={l.mode} class={total ? 'fd-total' : undefined}>
      <th scope="row">{l.mode}</th>
      <td class="fd-num">{formatMontant(l.entrees, props.devise)}</td>
      <td class="fd-num">{formatMontant(l.sorties, props.devise)}</td>
      <td class="fd-num">{formatMontant(l.net, props.devise)}</td>
    </tr>
  );
  return (
    <table class="fd-table" data-testid="caisse-par-mode">
      <thead>
        <tr>
          <th scope="col">Mode paiement</th>
          <th scope="col" class="fd-num">Entrées</th>
          <th scope="col" class="fd-num">Sorties</th>
          <th scope="col" class="fd-num">Net</th>
        </tr>
      </thead>
      <tbody>
        {props.lignes.map((l) => row(l))}
        {row(props.total, true)}
      </tbody>
    </table>
  );
}
