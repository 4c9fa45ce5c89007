import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, test, vi } from 'vitest';

// Real 600 000-iteration derivations; the CPU may be shared with other test files.
vi.setConfig({ testTimeout: 60_000 });
import { closeDb, openDb, TABLE_COMPTES } from '../store/db';
import { readJournalInOrder, verifyJournal } from '../store/journal';
import { readParametre } from '../store/keyed';
import { STRUCTURE_DEFAULTS, type Structure } from '../domain/identity';
import {
  ACCOUNT_MESSAGES,
  createAccount,
  createOwner,
  listAccounts,
  setAccountActive,
  type Account,
  type CollaboratorForm,
} from './accounts';
import { credentialDigest } from './digest';
import { INVITATIONS_KEY, readInvitations } from './invitations';

const STRUCTURE: Structure = { ...STRUCTURE_DEFAULTS, niveaux: [], nomOrganisme: 'Hôtel du Fleuve', signataireNom: 'Awa Mbemba' };

function form(over: Partial<CollaboratorForm> = {}): CollaboratorForm {
  return {
    nomComplet: 'Jean Kaya',
    identifiant: 'jkaya',
    motDePasse: 'secret1',
    pin: '123456',
    confirmationPin: '123456',
    role: 'operateur',
    telephone: '+242 06 123 45 67 ',
    ...over,
  };
}

const ctx = { utilisateur: 'Patron', lienBase: 'http://192.168.1.20:47820/', now: Date.UTC(2026, 11, 13, 10, 0, 0) };

beforeEach(async () => {
  await closeDb();
  globalThis.indexedDB = new IDBFactory();
});

describe('owner', () => {
  test('created with the PIN digest, the identity and the INITIALISATION entry', async () => {
    const owner = await createOwner('  Patron ', '482916', STRUCTURE);
    expect(owner).toMatchObject({ identifiant: 'Patron', nom_affiche: 'Patron', nom_complet: 'Awa Mbemba', role: 'proprietaire', actif: true });
    expect(owner.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(owner.pin_hash_hex).toBe(await credentialDigest('482916', owner.sel_hex));
    expect(owner).not.toHaveProperty('mot_de_passe_hash_hex');
    expect(owner).not.toHaveProperty('premier_acces');
    expect(JSON.stringify(owner)).not.toContain('482916');
    expect(await listAccounts()).toEqual([owner]);
    expect(await readParametre('structure')).toEqual(STRUCTURE);
    const journal = await readJournalInOrder();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['Patron', 'INITIALISATION', 'appareil_maitre', 'Hôtel du Fleuve'],
    ]);
  });

  test('full name falls back to the identifier; a second owner is refused', async () => {
    const owner = await createOwner('proprietaire', '000000', { ...STRUCTURE, signataireNom: '' });
    expect(owner.nom_complet).toBe('proprietaire');
    await expect(createOwner('autre', '111111', STRUCTURE)).rejects.toThrow(ACCOUNT_MESSAGES.proprietaireExistant);
    expect(await listAccounts()).toHaveLength(1);
    expect(await readJournalInOrder()).toHaveLength(1);
  });
});

describe('collaborator creation', () => {
  test('stores trimmed lower-case identifier, digests with one salt, invitation and journal entry', async () => {
    await createOwner('Patron', '482916', STRUCTURE);
    const r = await createAccount(form({ identifiant: '  JKaya ', nomComplet: ' Jean Kaya ', role: 'gestionnaire' }), ctx);
    if (!r.ok) throw new Error(r.message);
    const a = r.account;
    expect(a).toMatchObject({
      identifiant: 'jkaya',
      nom_affiche: 'jkaya',
      nom_complet: 'Jean Kaya',
      role: 'gestionnaire',
      actif: true,
      premier_acces: true,
      telephone_whatsapp: '+242 06 123 45 67',
      cree_le: '2026-12-13T10:00:00.000Z',
    });
    expect(a.pin_hash_hex).toBe(await credentialDigest('123456', a.sel_hex));
    expect(a.mot_de_passe_hash_hex).toBe(await credentialDigest('secret1', a.sel_hex));
    expect(r.message).toBe(`Collaborateur créé (premier accès protégé). Invitation ${r.invitation.code} valable 15 minutes prête.`);
    expect(r.invitation).toMatchObject({
      collaborateur_id: a.id,
      identifiant: 'jkaya',
      nom_complet: 'Jean Kaya',
      telephone_whatsapp: '+242 06 123 45 67',
      lien_local: `http://192.168.1.20:47820/rejoindre-equipe?invite=${r.invitation.code}`,
      cree_le: '2026-12-13T10:00:00.000Z',
      expire_le: '2026-12-13T10:15:00.000Z',
      expire_le_ms: ctx.now + 900_000,
      statut: 'active',
    });
    expect(r.invitation.code).toMatch(/^[0-9]{6}$/);
    expect(await readInvitations()).toEqual([r.invitation]);
    const last = (await readJournalInOrder()).at(-1)!;
    expect([last.utilisateur, last.action, last.cible, last.details]).toEqual(['Patron', 'AJOUT_COLLABORATEUR', 'jkaya', 'gestionnaire']);
    expect(await verifyJournal()).toMatchObject({ intact: true });
  });

  test.each([
    ['nomComplet', '   '],
    ['identifiant', '  '],
    ['motDePasse', 'abcde'],
    ['pin', '12345'],
    ['pin', '12345a'],
  ] as const)('refuses %s = %j and stores nothing', async (field, value) => {
    const r = await createAccount(form({ [field]: value }), ctx);
    expect(r).toEqual({ ok: false, message: ACCOUNT_MESSAGES.champsRequis });
    expect(await listAccounts()).toEqual([]);
    expect(await readJournalInOrder()).toEqual([]);
  });

  test.each(['123465', '', '12345'])('refuses a confirmation %j that differs from the PIN, before any check or write', async (confirmationPin) => {
    await createOwner('Patron', '482916', STRUCTURE);
    const n = (await readJournalInOrder()).length;
    // Even an identifier already taken gets the confirmation message first: the form is wrong before the store is asked.
    const r = await createAccount(form({ identifiant: 'patron', confirmationPin }), ctx);
    expect(r).toEqual({ ok: false, message: 'Les deux codes PIN ne correspondent pas.' });
    expect(await listAccounts()).toHaveLength(1);
    expect(await readJournalInOrder()).toHaveLength(n);
  });

  test('a password of exactly six characters is accepted', async () => {
    const r = await createAccount(form({ motDePasse: 'abcdef' }), ctx);
    expect(r.ok).toBe(true);
  });

  test.each(['JKAYA', ' jkaya ', 'JKaya  ', 'patron', ' PATRON'])(
    'identifier %j collides with an existing one (case, spaces, owner included)',
    async (identifiant) => {
      await createOwner('Patron', '482916', STRUCTURE);
      expect((await createAccount(form(), ctx)).ok).toBe(true);
      const before = await readJournalInOrder();
      const r = await createAccount(form({ identifiant, nomComplet: 'Autre' }), ctx);
      expect(r).toEqual({ ok: false, message: 'Cet identifiant existe déjà sur cet appareil.' });
      expect(await listAccounts()).toHaveLength(2);
      expect(await readJournalInOrder()).toHaveLength(before.length);
    },
  );

  test('two creations of one identifier in flight: only one is stored', async () => {
    const [a, b] = await Promise.all([createAccount(form(), ctx), createAccount(form({ identifiant: 'JKAYA' }), ctx)]);
    expect([a.ok, b.ok].sort()).toEqual([false, true]);
    expect(await listAccounts()).toHaveLength(1);
  });

  test('a role outside the three collaborator roles becomes operateur (no second owner)', async () => {
    const r = await createAccount(form({ role: 'proprietaire' }), ctx);
    expect(r.ok && r.account.role).toBe('operateur');
  });

  test('the invitation list keeps the 30 newest, newest first', async () => {
    const db = await openDb();
    const old = Array.from({ length: 30 }, (_, i) => ({ code: String(i).padStart(6, '0') }));
    await db.put('meta', { cle: INVITATIONS_KEY, valeur: old });
    const r = await createAccount(form(), ctx);
    if (!r.ok) throw new Error(r.message);
    const list = await readInvitations();
    expect(list).toHaveLength(30);
    expect(list[0].code).toBe(r.invitation.code);
    expect(list[29].code).toBe('000028');
  });

  test('accounts are listed in id order', async () => {
    const db = await openDb();
    const row = (id: string): Account => ({
      id,
      identifiant: id,
      nom_affiche: id,
      nom_complet: id,
      role: 'lecteur',
      sel_hex: '0'.repeat(32),
      pin_hash_hex: '0'.repeat(64),
      actif: true,
      cree_le: '2026-01-01T00:00:00.000Z',
    });
    for (const id of ['c', 'a', 'b']) await db.put(TABLE_COMPTES, row(id));
    expect((await listAccounts()).map((a) => a.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('toggle active', () => {
  test('revoke then reactivate: two journal entries, ends active', async () => {
    const owner = await createOwner('Patron', '482916', STRUCTURE);
    const r = await createAccount(form({ role: 'lecteur' }), ctx);
    if (!r.ok) throw new Error(r.message);
    const n = (await readJournalInOrder()).length;

    const off = await setAccountActive(r.account.id, false, 'Patron');
    expect(off).toMatchObject({ ok: true, message: 'Accès de jkaya révoqué immédiatement.' });
    expect((await listAccounts()).find((a) => a.id === r.account.id)!.actif).toBe(false);
    const on = await setAccountActive(r.account.id, true, 'Patron');
    expect(on).toMatchObject({ ok: true, message: 'Compte jkaya réactivé.' });

    const added = (await readJournalInOrder()).slice(n);
    expect(added.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['Patron', 'REVOCATION_COLLAB', 'jkaya', 'lecteur'],
      ['Patron', 'REACTIVATION_COLLAB', 'jkaya', 'lecteur'],
    ]);
    const stored = (await listAccounts()).find((a) => a.id === r.account.id)!;
    expect(stored.actif).toBe(true);
    expect(stored.pin_hash_hex).toBe(r.account.pin_hash_hex);
    expect(await verifyJournal()).toMatchObject({ intact: true });

    // The owner is never changed, and nothing is journalled for the attempt.
    expect((await setAccountActive(owner.id, false, 'Patron')).ok).toBe(false);
    expect((await listAccounts()).find((a) => a.id === owner.id)!.actif).toBe(true);
    expect(await readJournalInOrder()).toHaveLength(n + 2);
  });

  test('without a signed-in account the journal user is "proprietaire"; setting the held value changes nothing', async () => {
    const r = await createAccount(form(), { ...ctx, utilisateur: null });
    if (!r.ok) throw new Error(r.message);
    expect((await readJournalInOrder()).at(-1)!.utilisateur).toBe('proprietaire');
    const n = (await readJournalInOrder()).length;
    expect((await setAccountActive(r.account.id, true, null)).ok).toBe(true);
    expect(await readJournalInOrder()).toHaveLength(n);
    await setAccountActive(r.account.id, false, null);
    expect((await readJournalInOrder()).at(-1)).toMatchObject({ utilisateur: 'proprietaire', action: 'REVOCATION_COLLAB' });
  });

  test('the same request twice at once (double click, held key) changes and journals once', async () => {
    await createOwner('Patron', '482916', STRUCTURE);
    const r = await createAccount(form(), ctx);
    if (!r.ok) throw new Error(r.message);
    const n = (await readJournalInOrder()).length;
    const results = await Promise.all([1, 2, 3].map(() => setAccountActive(r.account.id, false, 'Patron')));
    expect(results.map((x) => x.message)).toEqual(Array(3).fill('Accès de jkaya révoqué immédiatement.'));
    expect((await listAccounts()).find((a) => a.id === r.account.id)!.actif).toBe(false);
    expect((await readJournalInOrder()).slice(n).map((e) => e.action)).toEqual(['REVOCATION_COLLAB']);
  });
});
