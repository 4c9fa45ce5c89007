// The front desk's part in the module workspace, handed to it by the shell: the checks around a
// save (closed cash days, rooms, overlapping bookings, what a saved stay changes), the guest-flow
// actions under a sheet, the nights and amounts a stay or reservation form suggests, and the
// sealed cash movements an operator may not open.
import { MODULE_ID } from '../domain/catalogue';
import type { ModuleHooks, SaveCheck, SaveRequest } from '../kit/moduleHooks';
import { isSealedFor, MSG_CLOSED_MOVEMENT } from './cashClose';
import { GuestFlowActions } from './GuestFlow';
import { withSuggestedNights } from './nights';
import { OverlapDialog } from './overlapGuard';
import { afterSave, beforeSave, type SaveContext } from './saveSteps';
import { lazyView } from '../platform/lazyView';
import { RESERVATIONS, SEJOURS } from './occupancy';
import { dayDate } from './days';
import { hotelDayAt } from './hotelDay';
import { knownHotelDaySettings } from './hotelToday';

const GuestSuggestions = lazyView(() => import('./folio/GuestSuggestions').then((m) => m.GuestSuggestions), { quiet: true });

async function checkSave(request: SaveRequest, passOver: boolean): Promise<SaveCheck> {
  const c: SaveContext = { ...request, fromReservation: request.origin };
  const check = await beforeSave(c, passOver);
  if (check.stop === 'refus') return check;
  if (check.stop === 'chevauchement') {
    return {
      stop: 'confirmer',
      dialog: (p) => <OverlapDialog clashes={check.clashes} warnings={check.warnings} busy={p.busy} onEdit={p.onEdit} onSaveAnyway={p.onSaveAnyway} />,
    };
  }
  return { stop: null, after: (savedId) => afterSave(c, savedId, check.clashes) };
}

export const FRONT_DESK_HOOKS: ModuleHooks = {
  beforeSave: checkSave,
  sheetActions: (c) => (
    <GuestFlowActions
      def={c.def}
      record={c.record}
      canWrite={c.canWrite}
      identifiant={c.identifiant}
      role={c.role}
      training={c.training}
      devise={c.devise}
      onMessage={c.onMessage}
      onChanged={c.onChanged}
      onTransform={(values, reservationId) => c.openNew(MODULE_ID.stays, values, reservationId)}
    />
  ),
  suggestValues: withSuggestedNights,
  formAside: (c) =>
    c.def.table === SEJOURS || c.def.table === RESERVATIONS ? (
      <GuestSuggestions table={c.def.table} values={c.values} training={c.training} devise={c.devise} apply={c.apply} />
    ) : null,
  // A guest checked in at 01:00 arrives on the hotel's date, which is still yesterday's.
  today: () => dayDate(hotelDayAt(new Date(), knownHotelDaySettings())),
  editLock: (table, role, record) => (isSealedFor(table, role, record) ? { message: MSG_CLOSED_MOVEMENT } : null),
};
