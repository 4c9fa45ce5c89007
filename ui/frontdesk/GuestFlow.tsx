// The front desk's actions on a record sheet: "Transformer en séjour" on a reservation, "Départ"
// on a stay, "Marquer la chambre libre" on a housekeeping record of a ready room.
import { useState } from 'preact/hooks';
import { formatMontant } from '../domain/amounts';
import { toNumber } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { useBackHandler } from '../platform/backHandlers';
import { departStay, HOUSEKEEPING_READY, markRoomFree, ROOM_READY, ROOM_TO_CLEAN, stayFromReservation } from './guestFlow';
import { RESA_CANCELLED, RESA_HONOURED, RESERVATIONS, SEJOURS, STAY_CLOSED } from './occupancy';

export interface GuestFlowProps {
  def: ModuleDefinition;
  record: ModuleRecord;
  canWrite: boolean;
  identifiant: string;
  formation: boolean;
  devise: string;
  onMessage(text: string): void;
  /** Records were written: reload. */
  onChanged(): void;
  /** Open a new stay form with these values; saving it honours the reservation. */
  onTransform(values: Record<string, unknown>, reservationId: string): void;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Said when a phone keeps the change for the Wi-Fi: done here, not yet on the principal device. */
export const MSG_WAITING = " En attente de synchronisation avec l'ordinateur principal.";
const waiting = (queued: boolean) => (queued ? MSG_WAITING : '');

export function GuestFlowActions(p: GuestFlowProps) {
  const [busy, setBusy] = useState(false);
  const [confirmDeparture, setConfirmDeparture] = useState(false);
  if (!p.canWrite) return null;
  const statut = String(p.record.statut ?? '');

  const run = async (action: () => Promise<string>) => {
    setBusy(true);
    try {
      p.onMessage(await action());
      p.onChanged();
    } catch (e) {
      p.onMessage(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const depart = () =>
    run(async () => {
      setConfirmDeparture(false);
      const { stay, room } = await departStay(p.record, p.identifiant, p.formation);
      const numero = String(p.record.numero_chambre ?? '');
      const text = room
        ? `Départ enregistré : séjour clôturé, chambre ${numero} « ${ROOM_TO_CLEAN} ».`
        : `Départ enregistré : séjour clôturé (aucune chambre ${numero} dans Chambres et tarifs).`;
      return text + waiting(stay.queued || room?.queued === true);
    });

  if (p.def.table === RESERVATIONS && statut !== RESA_CANCELLED && statut !== RESA_HONOURED) {
    return (
      <button type="button" class="nv-btn nv-primary" data-testid="btn-transformer-sejour" onClick={() => p.onTransform(stayFromReservation(p.record), p.record.id)}>
        Transformer en séjour
      </button>
    );
  }
  if (p.def.table === SEJOURS && statut !== STAY_CLOSED) {
    const balance = toNumber(p.record.reste_a_payer);
    return (
      <>
        <button type="button" class="nv-btn nv-primary" data-testid="btn-depart-sejour" disabled={busy} onClick={() => (balance > 0 ? setConfirmDeparture(true) : void depart())}>
          Départ
        </button>
        {confirmDeparture && (
          <BalanceWarning balance={formatMontant(balance, p.devise)} busy={busy} onCancel={() => setConfirmDeparture(false)} onConfirm={() => void depart()} />
        )}
      </>
    );
  }
  if (p.def.table === 'menage_chambres' && statut === HOUSEKEEPING_READY) {
    const numero = String(p.record.numero_chambre ?? '');
    return (
      <button
        type="button"
        class="nv-btn nv-primary"
        data-testid="btn-chambre-libre"
        disabled={busy}
        onClick={() =>
          void run(async () => {
            const room = await markRoomFree(numero, p.identifiant, p.formation);
            return room ? `Chambre ${numero} marquée « ${ROOM_READY} ».${waiting(room.queued)}` : `Aucune chambre ${numero} dans Chambres et tarifs.`;
          })
        }
      >
        Marquer la chambre libre
      </button>
    );
  }
  return null;
}

function BalanceWarning(props: { balance: string; busy: boolean; onCancel(): void; onConfirm(): void }) {
  useBackHandler(() => (props.onCancel(), true));
  return (
    <div class="nv-modal-back">
      <div class="nv-modal" role="dialog" aria-modal="true" aria-labelledby="fd-depart-titre" data-testid="dialogue-depart-solde">
        <h2 id="fd-depart-titre">Solde restant dû</h2>
        <p>
          Ce séjour présente un solde dû de <strong>{props.balance}</strong>. Confirmer le départ et clôturer le séjour ?
        </p>
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" onClick={props.onCancel} disabled={props.busy}>
            Annuler
          </button>
          <button type="button" class="nv-btn nv-danger" onClick={props.onConfirm} disabled={props.busy}>
            Confirmer le départ
          </button>
        </div>
      </div>
    </div>
  );
}
