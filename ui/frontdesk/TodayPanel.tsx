// "Aujourd'hui" on the dashboard, for the hotel date (it turns at the change hour, not at
// midnight, and follows the clock while the panel stays open): the day's arrivals, departures,
// guests in house, rooms free tonight and cash per payment method. Each figure opens its list
// under the figures; a line opens its record sheet in its module. What needs a decision — late
// departures, guests who did not come, dates that cannot be read — is listed at once with its
// actions, and managers close the day from here.
import { useMemo, useState } from 'preact/hooks';
import { formatMontant } from '../domain/amounts';
import type { ModuleRecord } from '../domain/types';
import type { DayNumber } from './days';
import { newReservationValues } from './board';
import { DepartureButton, FolioButton, NoShowButton, TransformButton, type FlowContext } from './GuestFlow';
import { STAY_CLOSED, type Occupation, type Unplaced } from './occupancy';
import { MODULE_ID } from '../domain/catalogue';
import { todayFigures, type CashLine, type TodayFigures } from './today';
import { readinessText, ROOM_TO_CLEAN } from './rooms';
import { useFrontDeskTables } from './useFrontDeskTables';
import { useHotelDay } from './useHotelDay';
import { dayChangeText } from './hotelDay';
import './frontdesk.css';
import { lazyView } from '../platform/lazyView';

// Opened by a manager once a day: loaded when asked for, not with the first screen.
const DayClosePanel = lazyView(() => import('./DayClosePanel').then((m) => m.DayClosePanel));

export interface TodayPanelProps {
  devise: string;
  /** Changes whenever the records may have changed: the panel reads the tables again. */
  version: unknown;
  canWrite: boolean;
  /** The journal's user of the actions taken from the panel. */
  identifiant?: string;
  /** The account's role: a manager may still take a payment on a closed cash day. */
  role?: string;
  /** Managers and the owner: "Clôture de la journée". */
  canCloseDay?: boolean;
  now?: () => Date;
  onOpenRecord(moduleId: string, recordId: string): void;
  onNewRecord(moduleId: string, values: Record<string, unknown>): void;
  /** A new stay form from a reservation; saving it honours the reservation. */
  onTransform?(values: Record<string, unknown>, reservationId: string): void;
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

export const LATE_LABEL = 'Départ en retard';
export const NO_SHOW_LABEL = 'Non présenté ?';

const MODULE_OF = { sejour: MODULE_ID.stays, reservation: MODULE_ID.reservations } as const;

function longDate(day: DayNumber): string {
  return new Date(day * 86_400_000).toLocaleDateString('fr-FR', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
}

export function TodayPanel(p: TodayPanelProps) {
  const state = useFrontDeskTables(p.version);
  const hotel = useHotelDay(p.now);
  const today = hotel.today;
  const figures = useMemo(() => (state.tables && hotel.ready ? todayFigures(state.tables, today) : null), [state.tables, today, hotel.ready]);
  const [open, setOpen] = useState<ListKey | null>(null);
  const [closing, setClosing] = useState(false);
  const [message, setMessage] = useState('');
  const ctx: FlowContext = { identifiant: p.identifiant ?? '', role: p.role, training: false, devise: p.devise, today, onMessage: setMessage, onChanged: () => undefined };

  const value = (key: ListKey): string => {
    if (!figures) return '…';
    if (key === 'caisse') return formatMontant(figures.caisse.total.net, p.devise);
    if (key === 'chambresLibres') return String(figures.libresCeSoir);
    return String(figures[key].length);
  };

  return (
    <section class="fd-today" aria-labelledby="fd-today-titre" data-testid="bloc-aujourdhui">
      <div class="fd-today-head">
        <h3 id="fd-today-titre">Aujourd'hui</h3>
        <span class="nv-muted" data-testid="aujourdhui-date" title={`Journée hôtel : elle change à ${dayChangeText(hotel.settings.changeMinutes)}`}>
          {longDate(today)}
        </span>
        <button type="button" class="nv-btn" data-testid="ouvrir-planning" onClick={p.onOpenBoard}>
          Planning des chambres
        </button>
        {p.onOpenClose && (
          <button type="button" class="nv-btn" data-testid="ouvrir-cloture" onClick={p.onOpenClose}>
            Clôture de caisse
          </button>
        )}
        {p.canCloseDay && (
          <button type="button" class="nv-btn" data-testid="ouvrir-cloture-journee" aria-expanded={closing} onClick={() => setClosing((c) => !c)}>
            Clôture de la journée
          </button>
        )}
      </div>
      {state.error && (
        <p class="fd-error" role="alert">
          {state.error}
        </p>
      )}
      {message && (
        <div class="nv-message" role="status" data-testid="message-aujourdhui">
          <span>{message}</span>
          <button type="button" class="nv-btn" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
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
            {f.key === 'chambresLibres' && figures && (
              <span class="fd-figure-detail" data-testid="aujourdhui-chambres-preparation">
                {readinessText(figures.preparation)}
              </span>
            )}
          </button>
        ))}
      </div>
      {figures && <ToDo figures={figures} ctx={ctx} p={p} />}
      {open && figures && (
        <div id="fd-today-liste" class="fd-list" role="region" aria-label={FIGURES.find((f) => f.key === open)?.libelle} tabIndex={0} data-testid="liste-aujourdhui">
          <TodayList which={open} figures={figures} ctx={ctx} p={p} />
        </div>
      )}
      {closing && p.canCloseDay && state.tables && (
        <DayClosePanel tables={state.tables} ctx={ctx} canWrite={p.canWrite} now={p.now} onOpenRecord={p.onOpenRecord} onTransform={p.onTransform} onOpenClose={p.onOpenClose} onDone={() => setClosing(false)} />
      )}
    </section>
  );
}

interface ListProps {
  figures: TodayFigures;
  ctx: FlowContext;
  p: TodayPanelProps;
}

/** The actions a line offers: open it, and the front-desk step it waits for. */
export function LineActions({ o, ctx, p }: { o: Occupation; ctx: FlowContext; p: Pick<TodayPanelProps, 'canWrite' | 'onOpenRecord' | 'onTransform'> }) {
  const transform = p.onTransform;
  return (
    <td class="fd-actions">
      <button type="button" class="nv-btn" aria-label={`Ouvrir ${o.ref}`} onClick={() => p.onOpenRecord(MODULE_OF[o.kind], o.record.id)}>
        Ouvrir
      </button>
      {p.canWrite && o.kind === 'sejour' && o.statut !== STAY_CLOSED && (o.late || o.plannedEnd === ctx.today) && (
        <>
          <FolioButton stay={o.record} ctx={ctx} label={`Compte du client ${o.ref}`} />
          <DepartureButton stay={o.record} ctx={ctx} label={`Départ ${o.ref}`} />
        </>
      )}
      {p.canWrite && o.kind === 'reservation' && o.start <= ctx.today && transform && (
        <TransformButton resa={o.record} ctx={ctx} onTransform={transform} label={`Transformer en séjour ${o.ref}`} />
      )}
      {p.canWrite && o.kind === 'reservation' && o.start < ctx.today && <NoShowButton resa={o.record} ctx={ctx} label={`Non présentée ${o.ref}`} />}
    </td>
  );
}

/** How many lines "À traiter" draws at first, and how many more each press adds. */
export const TODO_FIRST_LINES = 20;
const TODO_MORE_LINES = 50;

/**
 * Late departures, guests who did not come and unreadable dates: listed until settled. A hotel
 * that never closed its old stays may have thousands: the panel draws the first lines and says how
 * many more there are, so that a phone's home stays responsive.
 */
function ToDo({ figures: f, ctx, p }: ListProps) {
  const [shown, setShown] = useState(TODO_FIRST_LINES);
  const total = f.retards.length + f.nonPresentes.length + f.illisibles.length;
  if (total === 0) return null;
  const rows = [
    ...f.retards.map((o) => (
      <tr key={`r-${o.record.id}`} data-testid={`a-traiter-${o.ref}`}>
        <td>
          <span class="fd-tag fd-tag-retard">{LATE_LABEL}</span>
        </td>
        <td>{o.ref}</td>
        <td>{o.room}</td>
        <td>{o.client}</td>
        <td>départ prévu le {String(o.record.date_depart ?? '')}</td>
        <LineActions o={o} ctx={ctx} p={p} />
      </tr>
    )),
    ...f.nonPresentes.map((o) => (
      <tr key={`n-${o.record.id}`} data-testid={`a-traiter-${o.ref}`}>
        <td>
          <span class="fd-tag fd-tag-absent">{NO_SHOW_LABEL}</span>
        </td>
        <td>{o.ref}</td>
        <td>{o.room}</td>
        <td>{o.client}</td>
        <td>arrivée prévue le {String(o.record.date_arrivee ?? '')}</td>
        <LineActions o={o} ctx={ctx} p={p} />
      </tr>
    )),
    ...f.illisibles.map((u) => <UnreadableRow key={`u-${u.record.id}`} u={u} onOpenRecord={p.onOpenRecord} />),
  ];
  const hidden = total - Math.min(shown, total);
  return (
    <div class="fd-todo" role="region" aria-label="À traiter" data-testid="aujourdhui-a-traiter">
      <h4>À traiter</h4>
      <table class="fd-table">
        <tbody>{rows.slice(0, shown)}</tbody>
      </table>
      {hidden > 0 && (
        <p class="fd-todo-more">
          <span data-testid="a-traiter-reste">{`… et ${hidden} autre${hidden > 1 ? 's' : ''} à traiter`}</span>{' '}
          <button type="button" class="nv-btn" data-testid="a-traiter-plus" onClick={() => setShown((n) => n + TODO_MORE_LINES)}>
            {`Afficher ${Math.min(hidden, TODO_MORE_LINES)} de plus`}
          </button>
        </p>
      )}
    </div>
  );
}

export function UnreadableRow({ u, onOpenRecord }: { u: Unplaced; onOpenRecord(moduleId: string, recordId: string): void }) {
  return (
    <tr data-testid={`date-illisible-${u.ref}`}>
      <td>
        <span class="fd-tag fd-tag-erreur">Date illisible</span>
      </td>
      <td>{u.ref}</td>
      <td>{u.room}</td>
      <td>{u.client}</td>
      <td>{u.dateError}</td>
      <td class="fd-actions">
        <button type="button" class="nv-btn" aria-label={`Ouvrir ${u.ref}`} onClick={() => onOpenRecord(MODULE_OF[u.kind], u.record.id)}>
          Ouvrir
        </button>
      </td>
    </tr>
  );
}

function statusOf(o: Occupation): string {
  if (o.late) return LATE_LABEL;
  return o.statut;
}

function TodayList(props: ListProps & { which: ListKey }) {
  const { which, figures: f, ctx, p } = props;
  if (which === 'caisse') return <CashTable lignes={f.caisse.lignes} total={f.caisse.total} devise={p.devise} />;
  if (which === 'chambresLibres') {
    const unassigned = f.sansChambre.length > 0 && (
      <p class="fd-warning" data-testid="sans-chambre-ce-soir">
        {f.sansChambre.length} réservation(s) sans chambre ce soir ({f.sansChambre.map((o) => o.ref).join(', ')}) : chacune prend une des chambres libres.
      </p>
    );
    if (f.chambresLibres.length === 0)
      return (
        <>
          {unassigned}
          <p class="nv-muted">Aucune chambre libre ce soir.</p>
        </>
      );
    return (
      <>
        {unassigned}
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
                <td>{String(r.statut ?? '').trim() === ROOM_TO_CLEAN ? <span class="fd-tag fd-tag-a-nettoyer">{ROOM_TO_CLEAN}</span> : String(r.statut ?? '')}</td>
                <td class="fd-actions">
                  <button type="button" class="nv-btn" aria-label={`Ouvrir ${String(r.numero_chambre ?? '')}`} onClick={() => p.onOpenRecord(MODULE_ID.rooms, r.id)}>
                    Ouvrir
                  </button>
                  {p.canWrite && (
                    <button
                      type="button"
                      class="nv-btn"
                      aria-label={`Réserver ${String(r.numero_chambre ?? '')}`}
                      onClick={() => p.onNewRecord(MODULE_ID.reservations, newReservationValues(String(r.numero_chambre ?? '').trim(), ctx.today, r))}
                    >
                      Réserver
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </>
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
          <tr key={`${o.kind}-${o.record.id}`}>
            <td>{o.ref}</td>
            <td>{o.room}</td>
            <td>{o.client}</td>
            <td>{String(o.record.date_arrivee ?? '')}</td>
            <td>{String(o.record.date_depart ?? '')}</td>
            <td>{o.late ? <span class="fd-tag fd-tag-retard">{LATE_LABEL}</span> : statusOf(o)}</td>
            <LineActions o={o} ctx={ctx} p={p} />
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
