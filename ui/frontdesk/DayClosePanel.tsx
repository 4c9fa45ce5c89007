// "Clôture de la journée" under the dashboard's "Aujourd'hui": what is still open at the end of
// the hotel day, each line with the action that settles it, then the move to the next day.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { ModuleRecord } from '../domain/types';
import { MODULE_ID } from '../domain/catalogue';
import { readCloses, isDayClosed } from './cashClose';
import { dayText } from './days';
import { closeHotelDay, dayCloseItems, type DayCloseItem } from './dayClose';
import { DepartureButton, NoShowButton, TransformButton, type FlowContext } from './GuestFlow';
import { setRoomStatus } from './guestFlow';
import { CAISSE, type Occupation } from './occupancy';
import { useTablesRead } from './useFrontDeskTables';

export interface DayClosePanelProps {
  tables: { chambres: readonly ModuleRecord[]; sejours: readonly ModuleRecord[]; reservations: readonly ModuleRecord[] };
  ctx: FlowContext;
  canWrite: boolean;
  now?: () => Date;
  onOpenRecord(moduleId: string, recordId: string): void;
  onTransform?(values: Record<string, unknown>, reservationId: string): void;
  onOpenClose?(): void;
  onDone(): void;
}

const CLOSE_TABLES = [CAISSE];
const readClosesList = () => readCloses().catch(() => []);

const LABELS: Record<DayCloseItem['kind'], string> = {
  nonPresente: 'Non présenté ?',
  retard: 'Départ en retard',
  passage: 'Passage encore ouvert',
  chambre: 'Statut de chambre',
  caisse: 'Caisse non clôturée',
};

const MODULE_OF = { sejour: MODULE_ID.stays, reservation: MODULE_ID.reservations } as const;

export function DayClosePanel(p: DayClosePanelProps) {
  const closes = useTablesRead(CLOSE_TABLES, readClosesList);
  const [busy, setBusy] = useState(false);
  const { ctx } = p;
  const jour = dayText(ctx.today);
  if (!closes.tables) return <p class="nv-muted">Chargement des données locales...</p>;
  const items = dayCloseItems(p.tables, ctx.today, isDayClosed(closes.tables, jour));

  const moveOn = async () => {
    setBusy(true);
    try {
      const next = await closeHotelDay(ctx.today, ctx.identifiant, items.length, p.now ? p.now() : new Date());
      ctx.onMessage(`Journée du ${jour} clôturée : la date hôtel passe au ${next}.`);
      p.onDone();
    } catch (e) {
      ctx.onMessage(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="fd-day-close" role="region" aria-labelledby="fd-cloture-journee-titre" data-testid="cloture-journee">
      <h4 id="fd-cloture-journee-titre">Clôture de la journée du {jour}</h4>
      {items.length === 0 ? (
        <p data-testid="cloture-journee-rien">Tout est réglé pour cette journée.</p>
      ) : (
        <table class="fd-table">
          <tbody>
            {items.map((item, i) => (
              <tr key={i} data-testid={`cloture-point-${item.kind}`}>
                <td>
                  <span class={`fd-tag fd-tag-${item.kind}`}>{LABELS[item.kind]}</span>
                </td>
                <ItemCells item={item} p={p} />
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {items.length > 0 && (
        <p class="fd-warning" data-testid="cloture-journee-restants">
          {items.length} point(s) encore ouvert(s) : réglez-les ci-dessus, ou passez au jour suivant et ils resteront à traiter.
        </p>
      )}
      {p.canWrite && (
        <button type="button" class="nv-btn nv-primary" data-testid="btn-passer-jour-suivant" disabled={busy} onClick={() => void moveOn()}>
          Clôturer la journée et passer au {dayText(ctx.today + 1)}
        </button>
      )}
    </div>
  );
}

function OccupationCells({ o, what, p, children }: { o: Occupation; what: string; p: DayClosePanelProps; children?: ComponentChildren }) {
  return (
    <>
      <td>{o.ref}</td>
      <td>{o.room}</td>
      <td>{o.client}</td>
      <td>{what}</td>
      <td class="fd-actions">
        <button type="button" class="nv-btn" aria-label={`Ouvrir ${o.ref}`} onClick={() => p.onOpenRecord(MODULE_OF[o.kind], o.record.id)}>
          Ouvrir
        </button>
        {p.canWrite && children}
      </td>
    </>
  );
}

function ItemCells({ item, p }: { item: DayCloseItem; p: DayClosePanelProps }) {
  const { ctx } = p;
  switch (item.kind) {
    case 'nonPresente': {
      const o = item.occupation;
      return (
        <OccupationCells o={o} what={`arrivée prévue le ${String(o.record.date_arrivee ?? '')}`} p={p}>
          {p.onTransform && <TransformButton resa={o.record} ctx={ctx} onTransform={p.onTransform} label={`Transformer en séjour ${o.ref}`} />}
          <NoShowButton resa={o.record} ctx={ctx} label={`Non présentée ${o.ref}`} />
        </OccupationCells>
      );
    }
    case 'retard':
    case 'passage': {
      const o = item.occupation;
      return (
        <OccupationCells o={o} what={`départ prévu le ${String(o.record.date_depart ?? '')}`} p={p}>
          <DepartureButton stay={o.record} ctx={ctx} label={`Départ ${o.ref}`} />
        </OccupationCells>
      );
    }
    case 'chambre': {
      const numero = String(item.room.numero_chambre ?? '');
      return (
        <>
          <td>{numero}</td>
          <td colSpan={3}>{item.raison}</td>
          <td class="fd-actions">
            {p.canWrite && <RoomFix room={item.room} statut={item.attendu} ctx={ctx} />}
          </td>
        </>
      );
    }
    case 'caisse':
      return (
        <>
          <td colSpan={4}>La caisse du {item.jour} n'est pas clôturée.</td>
          <td class="fd-actions">
            {p.onOpenClose && (
              <button type="button" class="nv-btn" onClick={p.onOpenClose}>
                Clôture de caisse
              </button>
            )}
          </td>
        </>
      );
  }
}

function RoomFix({ room, statut, ctx }: { room: ModuleRecord; statut: string; ctx: FlowContext }) {
  const [busy, setBusy] = useState(false);
  const numero = String(room.numero_chambre ?? '');
  const fix = async () => {
    setBusy(true);
    try {
      await setRoomStatus(room, statut, ctx.identifiant, ctx.training);
      ctx.onMessage(`Chambre ${numero} mise « ${statut} ».`);
      ctx.onChanged();
    } catch (e) {
      ctx.onMessage(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <button type="button" class="nv-btn" aria-label={`Mettre ${numero} « ${statut} »`} disabled={busy} onClick={() => void fix()}>
      Mettre « {statut} »
    </button>
  );
}
