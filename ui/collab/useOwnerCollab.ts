// The principal device's side of the collaboration, held by the shell: the server status, the
// invitation list and the current invitation, the start/stop toggle, revocation, code checks,
// publication to the server and the 2-second pull cycle (usePullCycle). Record changes reach the
// server by themselves (the store's feed); `changed` is for accounts, invitations and the identity.
import { useEffect, useRef, useState } from 'preact/hooks';
import { hasHost, invoke } from '../platform/host';
import { appendJournal } from '../store/journal';
import { joinLink, readInvitations, storeInvitations, type Invitation } from '../access/invitations';
import type { Structure } from '../domain/identity';
import { buildPatchParts, buildSnapshot } from './snapshot';
import { checkInvitationCode, codeValidatedMessage } from './invitationText';
import { DEFAULT_PORT, defaultStatus, parseStatus, type ServerStatus, type WifiSession } from './serverStatus';
import { usePullCycle } from './usePullCycle';

export { PULL_PERIOD_MS } from './usePullCycle';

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
  /** The hotel day's settings as published, and news of their changes (the front desk's; the shell passes them in). */
  hotelDay?: { read: () => Promise<unknown>; onChange: (listener: () => void) => () => void };
}

export function useOwnerCollab(opts: OwnerCollabOptions) {
  const [status, setStatus] = useState<ServerStatus>(defaultStatus);
  const statusRef = useRef(status);
  statusRef.current = status;
  const optsRef = useRef(opts);
  optsRef.current = opts;
  const inv = useInvitationList(opts.enabled);

  // Start-up: the server status when a host runs this page.
  useEffect(() => {
    if (!opts.enabled || !hasHost()) return;
    invoke('etat_serveur_wifi').then(
      (text) => {
        const found = parseStatus(text);
        if (found.actif) cycle.foundRunning();
        setStatus(found);
      },
      () => undefined,
    );
  }, [opts.enabled]);

  const fallbacks = () => ({ invitations: inv.ref.current, structure: optsRef.current.structure, hotelDay: optsRef.current.hotelDay?.read });
  const snapshotText = async () => JSON.stringify(await buildSnapshot(fallbacks()));

  const cycle = usePullCycle({
    enabled: opts.enabled,
    actif: status.actif,
    statusRef,
    setStatus,
    setInvitations: inv.setInvitations,
    snapshotText,
    patchParts: (members, deleted) => buildPatchParts(fallbacks(), members, deleted),
    recount: () => optsRef.current.recount(),
    reloadAccounts: () => optsRef.current.reloadAccounts(),
  });

  // A new day change hour or a day close: phones date their screens by it.
  useEffect(() => {
    if (!opts.enabled) return;
    return opts.hotelDay?.onChange(() => cycle.changed('journee_hotel'));
  }, [opts.enabled, opts.hotelDay]);

  const server: ServerControl = {
    statusRef,
    setStatus,
    snapshotText,
    setCurrent: inv.setCurrent,
    actor: () => optsRef.current.identifiant || 'proprietaire',
    lastPull: cycle.lastPull,
    starting: cycle.starting,
  };

  /** A new invitation was stored: show it, and let the running server know the code at once. */
  const invitationCreated = (invitation: Invitation, list: Invitation[]) => {
    inv.adopt(list);
    inv.setCurrent(invitation);
    void cycle.publish();
  };

  return {
    status,
    invitations: inv.invitations,
    current: inv.current,
    /** Start or stop; returns the outcome text for the screen's message box. */
    toggle: () => toggleServer(server),
    revoke: (session: WifiSession) => revokeSession(server, session),
    invitationCreated,
    validateCode: inv.validateCode,
    changed: cycle.changed,
    publish: cycle.publish,
    pullNow: cycle.pullNow,
  };
}

export type OwnerCollab = ReturnType<typeof useOwnerCollab>;

/** The stored invitations, the one on screen, and the owner's check of a code. */
function useInvitationList(enabled: boolean) {
  const [invitations, setInvitations] = useState<Invitation[]>([]);
  /** The invitation shown on the screen, with its link rebuilt on the server's address once started. */
  const [current, setCurrent] = useState<Invitation | null>(null);
  const ref = useRef(invitations);
  ref.current = invitations;

  useEffect(() => {
    if (!enabled) return;
    readInvitations().then(setInvitations, () => undefined);
  }, [enabled]);

  /** Shows a list at once, and uses it before the next render. */
  const adopt = (list: Invitation[]) => {
    setInvitations(list);
    ref.current = list;
  };

  const validateCode = async (typed: string): Promise<{ ok: boolean; message: string }> => {
    const list = await readInvitations().catch(() => ref.current);
    const check = checkInvitationCode(typed, list.length > 0 ? list : ref.current);
    if (!check.ok) return { ok: false, message: check.message || 'Code refusé.' };
    await storeInvitations(check.list);
    adopt(check.list);
    await appendJournal(check.invitation.identifiant, 'INVITATION_VALIDEE', check.code, '15min_ok');
    return { ok: true, message: codeValidatedMessage(check.invitation) };
  };

  return { invitations, setInvitations, ref, current, setCurrent, adopt, validateCode };
}

interface ServerControl {
  statusRef: { current: ServerStatus };
  setStatus: (s: ServerStatus | ((s: ServerStatus) => ServerStatus)) => void;
  snapshotText: () => Promise<string>;
  setCurrent: (update: (c: Invitation | null) => Invitation | null) => void;
  /** The journal's user. */
  actor: () => string;
  /** Applies and confirms what the phones sent, before the server stops. */
  lastPull: () => Promise<unknown>;
  /** The start hands the server a fresh snapshot. */
  starting: () => void;
}

async function toggleServer(c: ServerControl): Promise<string> {
  if (!hasHost()) return OWNER_MESSAGES.sansHote;
  try {
    if (c.statusRef.current.actif) {
      // What the phones sent last is written and confirmed first. Should that fail, it stays in
      // the server's state file and comes with the first pull after the next start.
      await c.lastPull().catch(() => undefined);
      await invoke('arreter_serveur_wifi');
      c.setStatus(defaultStatus());
      c.statusRef.current = defaultStatus();
      await appendJournal(c.actor(), 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
      return OWNER_MESSAGES.arrete;
    }
    c.starting();
    const next = parseStatus(await invoke('demarrer_serveur_wifi', { port: DEFAULT_PORT, snapshotJson: await c.snapshotText() }));
    c.setStatus(next);
    c.statusRef.current = next;
    if (next.url_base) c.setCurrent((cur) => (cur ? { ...cur, lien_local: joinLink(next.url_base, cur.code) } : cur));
    await appendJournal(c.actor(), 'DEMARRAGE_WIFI_LOCAL', next.url_base, 'actif');
    return startedMessage(next.url_base);
  } catch (e) {
    return OWNER_MESSAGES.echecBascule + errorText(e);
  }
}

async function revokeSession(c: ServerControl, session: WifiSession): Promise<string> {
  const label = `${session.identifiant ?? ''} (${session.device_label ?? ''})`;
  try {
    await invoke('revoquer_session_wifi', { token: session.token });
  } catch (e) {
    return errorText(e);
  }
  c.setStatus((s) => ({ ...s, sessions: s.sessions.filter((x) => x.token !== session.token) }));
  await appendJournal(c.actor(), 'REVOCATION_APPAREIL_WIFI', label, session.token.slice(0, 10)).catch(() => undefined);
  return `Appareil « ${label} » déconnecté et révoqué immédiatement.`;
}
