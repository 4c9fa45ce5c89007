import { afterAll, afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { readParametre } from '../store/keyed';
import { setRemoteBackend } from '../store/source';
import { freshDatabase, rawJournal } from '../store/testing';
import { closeHotelDay, dayCloseItems, MSG_DAY_AHEAD, MSG_DAY_ALREADY_MOVED, MSG_DAY_CLOSE_ON_PRINCIPAL, type DayCloseItem } from './dayClose';
import { dayOf, dayText } from './days';
import { forgetHotelDaySettings, hotelToday } from './hotelToday';

const tz = process.env.TZ;
process.env.TZ = 'Africa/Brazzaville';
afterAll(() => {
  if (tz === undefined) delete process.env.TZ;
  else process.env.TZ = tz;
});

let n = 0;
const rec = (fields: Record<string, unknown>): ModuleRecord => {
  n += 1;
  return { id: `d${n}`, op_uuid: `op${n}`, version_enregistrement: 1, cree_le: '', modifie_le: '', est_exemple: false, est_formation: false, ...fields };
};
const DAY = dayOf('10/12/2026')!;

describe('what the day close lists', () => {
  const chambres = [
    rec({ numero_chambre: 'CH-1', statut: 'Libre & prête' }), // a guest in it
    rec({ numero_chambre: 'CH-2', statut: 'Occupée' }), // nobody
    rec({ numero_chambre: 'CH-3', statut: 'Maintenance' }), // a guest, left alone
    rec({ numero_chambre: 'CH-4', statut: 'Occupée' }), // a guest: agrees
  ];
  const sejours = [
    rec({ numero_fiche: 'S-1', numero_chambre: 'ch-1', date_arrivee: '09/12/2026', date_depart: '12/12/2026', formule: 'Nuitée complète', statut: 'En cours' }),
    rec({ numero_fiche: 'S-DUE', numero_chambre: 'CH-3', date_arrivee: '08/12/2026', date_depart: '10/12/2026', formule: 'Nuitée complète', statut: 'Soldé' }),
    rec({ numero_fiche: 'P-1', numero_chambre: 'CH-4', date_arrivee: '10/12/2026', date_depart: '10/12/2026', formule: 'Passage 2h–3h', statut: 'En cours' }),
    rec({ numero_fiche: 'S-OUT', numero_chambre: 'CH-2', date_arrivee: '08/12/2026', date_depart: '10/12/2026', formule: 'Nuitée complète', statut: 'Clôturé' }),
  ];
  const reservations = [
    rec({ reference_resa: 'R-TODAY', numero_chambre: 'CH-2', date_arrivee: '10/12/2026', date_depart: '11/12/2026', statut: 'Confirmée' }),
    rec({ reference_resa: 'R-TOMORROW', numero_chambre: 'CH-2', date_arrivee: '11/12/2026', date_depart: '12/12/2026', statut: 'Confirmée' }),
    rec({ reference_resa: 'R-DONE', numero_chambre: 'CH-1', date_arrivee: '09/12/2026', date_depart: '12/12/2026', statut: 'Honorée' }),
  ];
  const label = (i: DayCloseItem) =>
    i.kind === 'chambre' ? `chambre ${String(i.room.numero_chambre)} → ${i.attendu}` : i.kind === 'caisse' ? `caisse ${i.jour}` : `${i.kind} ${i.occupation.ref}`;

  test('guests who did not come, departures and passages not recorded, rooms that disagree, the cash not closed', () => {
    expect(dayCloseItems({ chambres, sejours, reservations }, DAY, false).map(label)).toEqual([
      'nonPresente R-TODAY',
      'retard S-DUE',
      'passage P-1',
      'chambre CH-1 → Occupée',
      'chambre CH-2 → À nettoyer',
      'caisse 10/12/2026',
    ]);
  });

  test('a settled day lists nothing', () => {
    const settled = sejours.map((s) => (s.numero_fiche === 'S-1' ? s : { ...s, statut: 'Clôturé' }));
    const rooms = chambres.map((r) => ({ ...r, statut: r.numero_chambre === 'CH-1' ? 'Occupée' : 'À nettoyer' }));
    const resas = reservations.map((r) => (r.reference_resa === 'R-TODAY' ? { ...r, statut: 'Non présentée' } : r));
    expect(dayCloseItems({ chambres: rooms, sejours: settled, reservations: resas }, DAY, true)).toEqual([]);
  });
});

describe('moving the hotel date on', () => {
  beforeEach(async () => {
    await freshDatabase();
    forgetHotelDaySettings();
  });
  afterEach(() => setRemoteBackend(null));

  test('closed at 23:00 the hotel date is the next day at once, journaled; the next day cannot be closed the same evening', async () => {
    const evening = new Date(2026, 11, 10, 23, 0);
    expect(dayText(await hotelToday(evening))).toBe('10/12/2026');
    expect(await closeHotelDay(DAY, 'gerant', 2, evening)).toBe('11/12/2026');
    expect(await readParametre('jour_hotel')).toBe('11/12/2026');
    expect(dayText(await hotelToday(new Date(2026, 11, 10, 23, 30)))).toBe('11/12/2026');
    const entries = (await rawJournal()).map((e) => [e.utilisateur, e.action, e.cible, e.details]);
    expect(entries).toEqual([['gerant', 'CLOTURE_JOURNEE', 'journee:10/12/2026', 'jour_suivant=11/12/2026;restants=2']]);
    await expect(closeHotelDay(DAY, 'gerant', 0, evening)).rejects.toThrow(MSG_DAY_ALREADY_MOVED);
    await expect(closeHotelDay(DAY + 1, 'gerant', 0, new Date(2026, 11, 10, 23, 40))).rejects.toThrow(MSG_DAY_AHEAD);
    expect(await closeHotelDay(DAY + 1, 'gerant', 0, new Date(2026, 11, 11, 22, 0))).toBe('12/12/2026');
  });

  test('a phone does not close the day', async () => {
    setRemoteBackend({ tables: () => ({}), save: async () => ({ ok: false, message: '' }), remove: async () => ({ ok: true }) });
    await expect(closeHotelDay(DAY, 'awa', 0, new Date(2026, 11, 10, 23, 0))).rejects.toThrow(MSG_DAY_CLOSE_ON_PRINCIPAL);
    expect(await rawJournal()).toEqual([]);
  });
});
