// The principal device's side of the collaboration, held by the shell: the server status, the
// invitation list and the current invitation, the start/stop toggle, revocation, code checks,
// snapshot publication and the 2-second pull cycle.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { hasHost, invoke } from '../platform/host';
import { appendJournal } from '../store/journal';
import { upsertRecord, deleteRecords } from '../store/records';
import { joinLink, readInvitations, storeInvitations, type Invitation } from '../access/invitations';
import type { Structure } from '../domain/identity';
import { buildSnapshot } from './snapshot';
import { pullAndApply, type PullMemory } from './pull';
import { storeAccountCopies, storeInvitationCopies } from './storeCopies';
import { checkInvitationCode, codeValidatedMessage } from './invitationText';
import { DEFAULT_PORT, defaultStatus, parseStatus, type ServerStatus, type WifiSession } from './serverStatus';

export const PULL_PERIOD_MS = 2000;

export const OWNER_MESSAGES = {
  sansHote:
    "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.",
  arrete: 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
  echecBascule: 'Impossible de basculer le serveur Wi-Fi local : ',
} as const;

export function startedMessage(urlBase: string): string {
  return `Partage Wi-Fi local actif sur ${urlBase}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`;
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export interface OwnerCollabOptions {
  /** Principal device, start-up done. */
  enabled: boolean;
  /** `identifiant` of the signed-in account (journal user); "proprietaire" when none. */
  identifiant: string | null;
  structure: Structure;
  /** Records changed: recount the dashboard. */
  recount: () => Promise<void> | void;
  /** Accounts changed by a pull: reload the list. */
  reloadAccounts: () => void;
}

export function useOwnerCollab(opts: OwnerCollabOptions) {
  const [status, setStatus] = useState<ServerStatus>(defaultStatus);
  const [invitations, setInvitations] = useState<Invitation[]>([]);
  /** The invitation shown on the screen, with its link rebuilt on the server's address once started. */
  const [current, setCurrent] = useState<Invitation | null>(null);
  const statusRef = useRef(status);
  statusRef.current = status;
  const optsRef = useRef(opts);
  optsRef.current = opts;
  const invitationsRef = useRef(invitations);
  invitationsRef.current = invitations;
  /** Raised each time a pull wrote records: open lists reload. */
  const [pulled, setPulled] = useState(0);
  const pulling = useRef(false);
  /** A local change not yet published. */
  const unpublished = useRef(false);
  const memory = useRef<PullMemory>({ confirmes: [] });

  // Start-up: the invitation list, and the server status when a host runs this page.
  useEffect(() => {
    if (!opts.enabled) return;
    readInvitations().then(setInvitations, () => undefined);
    if (!hasHost()) return;
    invoke('etat_serveur_wifi').then(
      (text) => setStatus(parseStatus(text)),
      () => undefined,
    );
  }, [opts.enabled]);

  const snapshotText = async () =>
    JSON.stringify(await buildSnapshot({ invitations: invitationsRef.current, structure: optsRef.current.structure }));

  const publish = useCallback(async () => {
    if (!statusRef.current.actif || !hasHost()) return;
    try {
      await invoke('maj_snapshot_wifi', { snapshotJson: await snapshotText() });
    } catch {
      // The next change or pull publishes again.
    }
  }, []);

  const pullNow = useCallback(async () => {
    if (pulling.current || !statusRef.current.actif || !hasHost()) return;
    pulling.current = true;
    try {
      const r = await pullAndApply(
        {
          invoke,
          upsert: (table, record, user) => upsertRecord(table, record, user, false),
          remove: (table, id, user) => deleteRecords(table, [id], user),
          storeAccounts: storeAccountCopies,
          storeInvitations: storeInvitationCopies,
        },
        memory.current,
      );
      memory.current = r.next;
      if (r.accountsChanged) optsRef.current.reloadAccounts();
      if (r.invitationsChanged) setInvitations(await readInvitations());
      if (r.written > 0) {
        setPulled((n) => n + 1);
        await optsRef.current.recount();
      }
      setStatus((s) => ({
        ...s,
        sessions: r.doc.sessions ?? s.sessions,
        revision: r.doc.revision ?? s.revision,
      }));
      // An unchanged snapshot is not republished: each publication raises the revision, which
      // makes every phone reload its tables, and building it reads every table.
      if (unpublished.current || r.written > 0 || r.accountsChanged || r.invitationsChanged) {
        unpublished.current = false;
        await publish();
      }
    } catch {
      // Silent: the next cycle retries; what was not written stays unconfirmed on the server.
    } finally {
      pulling.current = false;
    }
  }, [publish]);

  useEffect(() => {
    if (!opts.enabled || !status.actif || !hasHost()) return;
    const timer = setInterval(() => void pullNow(), PULL_PERIOD_MS);
    return () => clearInterval(timer);
  }, [opts.enabled, status.actif, pullNow]);

  const actor = () => optsRef.current.identifiant || 'proprietaire';

  /** Start or stop; returns the outcome text for the screen's message box. */
  const toggle = async (): Promise<string> => {
    if (!hasHost()) return OWNER_MESSAGES.sansHote;
    try {
      if (statusRef.current.actif) {
        await invoke('arreter_serveur_wifi');
        setStatus(defaultStatus());
        statusRef.current = defaultStatus();
        await appendJournal(actor(), 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
        return OWNER_MESSAGES.arrete;
      }
      const next = parseStatus(await invoke('demarrer_serveur_wifi', { port: DEFAULT_PORT, snapshotJson: await snapshotText() }));
      setStatus(next);
      statusRef.current = next;
      if (next.url_base) setCurrent((c) => (c ? { ...c, lien_local: joinLink(next.url_base, c.code) } : c));
      await appendJournal(actor(), 'DEMARRAGE_WIFI_LOCAL', next.url_base, 'actif');
      return startedMessage(next.url_base);
    } catch (e) {
      return OWNER_MESSAGES.echecBascule + errorText(e);
    }
  };

  const revoke = async (session: WifiSession): Promise<string> => {
    const label = `${session.identifiant ?? ''} (${session.device_label ?? ''})`;
    try {
      await invoke('revoquer_session_wifi', { token: session.token });
    } catch (e) {
      return errorText(e);
    }
    setStatus((s) => ({ ...s, sessions: s.sessions.filter((x) => x.token !== session.token) }));
    await appendJournal(actor(), 'REVOCATION_APPAREIL_WIFI', label, session.token.slice(0, 10)).catch(() => undefined);
    return `Appareil « ${label} » déconnecté et révoqué immédiatement.`;
  };

  /** A new invitation was stored: show it, and let the running server know the code at once. */
  const invitationCreated = (invitation: Invitation, list: Invitation[]) => {
    setInvitations(list);
    invitationsRef.current = list;
    setCurrent(invitation);
    void publish();
  };

  const validateCode = async (typed: string): Promise<{ ok: boolean; message: string }> => {
    const list = await readInvitations().catch(() => invitationsRef.current);
    const check = checkInvitationCode(typed, list.length > 0 ? list : invitationsRef.current);
    if (!check.ok) return { ok: false, message: check.message || 'Code refusé.' };
    await storeInvitations(check.list);
    setInvitations(check.list);
    invitationsRef.current = check.list;
    await appendJournal(check.invitation.identifiant, 'INVITATION_VALIDEE', check.code, '15min_ok');
    return { ok: true, message: codeValidatedMessage(check.invitation) };
  };

  /** Local data, accounts or identity changed: pull (which publishes) while the server runs. */
  const changed = useCallback(() => {
    if (!statusRef.current.actif) return;
    unpublished.current = true;
    void pullNow();
  }, [pullNow]);

  return { status, invitations, current, pulled, toggle, revoke, invitationCreated, validateCode, changed, publish, pullNow };
}

export type OwnerCollab = ReturnType<typeof useOwnerCollab>;
