// What the main area shows for each screen of the signed-in shell.
import type { JSX } from 'preact';
import type { ModuleDefinition } from '../domain/types';
import { MODULE_ID, MODULES } from '../domain/catalogue';
import { eraseExamples, loadExamples } from '../store/source';
import type { Account } from '../access/accounts';
import type { Permissions } from '../access/roles';
import { ModuleWorkspace, type OpenRequest, type WorkspaceView } from '../workspace/ModuleWorkspace';
import { TodayPanel } from '../frontdesk/TodayPanel';
import { mayCloseDayRole } from '../frontdesk/dayClose';
import { FRONT_DESK_HOOKS } from '../frontdesk/moduleHooks';
import { Dashboard } from './Dashboard';
import { deviceShortId } from '../platform/deviceId';
import { screenAllowed, type ScreenId } from './navigation';
import type { FormPrefs } from './SettingsScreen';
import { lookupCountry, type Structure } from '../domain/identity';
import type { Counts } from './useStartup';
import type { OwnerCollab } from '../collab/useOwnerCollab';
import type { Collaborator } from '../collab/useCollaborator';
import { lazyView } from '../platform/lazyView';

// The first screens (dashboard, module workspace) are in the start-up bundle; the others are
// loaded on first use, with their libraries (QR codes, backup, documents of the cash close...).
const SettingsScreen = lazyView(() => import('./SettingsScreen').then((m) => m.SettingsScreen));
const EquipeScreen = lazyView(() => import('./EquipeScreen').then((m) => m.EquipeScreen));
const JournalScreen = lazyView(() => import('./JournalScreen').then((m) => m.JournalScreen));
const TrainingScreen = lazyView(() => import('../training/TrainingScreen').then((m) => m.TrainingScreen));
const HelpScreen = lazyView(() => import('../training/HelpScreen').then((m) => m.HelpScreen));
const AboutScreen = lazyView(() => import('./AboutScreen').then((m) => m.AboutScreen));
const PeriodScreen = lazyView(() => import('../frontdesk/PeriodScreen').then((m) => m.PeriodScreen));
const CashCloseScreen = lazyView(() => import('../frontdesk/CashCloseScreen').then((m) => m.CashCloseScreen));
const RoomBoard = lazyView(() => import('../frontdesk/RoomBoard').then((m) => m.RoomBoard));

/** Everything a screen may need from the shell. */
export interface ScreenContext {
  account: Account;
  identifiant: string;
  perms: Permissions;
  collaborator: boolean;
  structure: Structure;
  setStructure: (s: Structure) => void;
  setAccounts: (list: Account[]) => void;
  counts: Counts;
  recount: () => Promise<void>;
  /** Bumped on every arrival: a screen arrived at again starts afresh. */
  arrival: number;
  phone: boolean;
  formPrefs: FormPrefs;
  changeFormPrefs: (p: FormPrefs) => void;
  resetFormPrefs: () => void;
  module: ModuleDefinition;
  training: boolean;
  startTraining: (moduleId: string) => void;
  setDirty: (dirty: boolean) => void;
  setModuleView: (view: WorkspaceView) => void;
  openModule: (id: string) => void;
  /** Opens a module on a record's sheet or a pre-filled new form. */
  openRecord: (request: OpenRequest) => void;
  /** What the module just opened is asked to show. */
  openRequest: OpenRequest | null;
  registerAbandon: (drop: (() => void) | null) => void;
  goTo: (target: ScreenId) => void;
  /** Principal device: the collaboration server side (publish and pull after changes). */
  ownerCollab?: OwnerCollab;
  /** Collaborator device: the client (snapshot tables, connection). */
  collab?: Collaborator;
}

/** The front desk's links into a module: an existing record's sheet, or a new record with values. */
function recordOpeners(c: ScreenContext) {
  return {
    onOpenRecord: (moduleId: string, recordId: string) => c.openRecord({ moduleId, recordId }),
    onNewRecord: (moduleId: string, values: Record<string, unknown>) => c.openRecord({ moduleId, values }),
  };
}

export const SCREEN_VIEWS: Readonly<Record<ScreenId, (c: ScreenContext) => JSX.Element>> = {
  accueil: (c) => (
    <Dashboard
      structure={c.structure}
      nomComplet={c.account.nom_complet}
      role={String(c.account.role)}
      phone={c.phone}
      counts={c.counts}
      collaborator={c.collaborator}
      online={c.collab?.state.online ?? false}
      deviceId={c.collaborator ? '' : deviceShortId()}
      canWrite={c.perms.canWrite}
      onLoadExamples={async () => {
        await loadExamples(c.identifiant || 'proprietaire');
        await c.recount();
      }}
      onEraseExamples={
        // Where the settings offer it: the principal device, an account that manages the settings.
        !screenAllowed('parametres', c.perms, c.collaborator)
          ? undefined
          : async () => {
              const n = await eraseExamples(c.identifiant || 'proprietaire');
              await c.recount();
              c.ownerCollab?.changed();
              return n;
            }
      }
      onOpenModule={c.openModule}
      onOpenHelp={() => c.goTo('aide')}
      onOpenSettings={!screenAllowed('parametres', c.perms, c.collaborator) ? undefined : () => c.goTo('parametres')}
      aujourdhui={
        // A phone reads the hotel's tables through the same record source: the receptionist's
        // home is the day's front desk there too. Closing the cash or the day stays with the
        // principal device, which keeps the books. Not during a phone's first load: its figures
        // would be read again over every table as it lands, and a tap on a module would wait.
        c.collab?.state.loading ? undefined : (
          <TodayPanel
            devise={c.structure.devise}
            version={c.counts}
            canWrite={c.perms.canWrite}
            identifiant={c.identifiant}
            role={String(c.account.role)}
            canCloseDay={!c.collaborator && mayCloseDayRole(c.account.role)}
            {...recordOpeners(c)}
            onTransform={(values, reservationId) => c.openRecord({ moduleId: MODULE_ID.stays, values, origin: reservationId })}
            onOpenBoard={() => c.goTo('planning')}
            onOpenClose={c.collaborator ? undefined : () => c.goTo('cloture')}
          />
        )
      }
    />
  ),
  module: (c) => (
    <ModuleWorkspace
      key={`${c.module.id}-${c.arrival}-${c.training}`}
      module={c.module}
      identifiant={c.identifiant}
      role={String(c.account.role)}
      devise={c.structure.devise}
      structure={c.structure}
      training={c.training}
      onDirtyChange={c.setDirty}
      onViewChange={(view) => c.setModuleView(view)}
      onStartTraining={c.startTraining}
      onDataChanged={() => void c.recount()}
      hooks={FRONT_DESK_HOOKS}
      openRequest={c.openRequest}
      onOpenRequest={c.openRecord}
      registerAbandon={c.registerAbandon}
    />
  ),
  parametres: (c) => (
    <SettingsScreen
      key={c.arrival}
      structure={c.structure}
      onStructure={c.setStructure}
      identifiant={c.identifiant}
      phone={c.phone}
      formPrefs={c.formPrefs}
      onFormPrefs={c.changeFormPrefs}
      onResetFormPrefs={c.resetFormPrefs}
      onDataChanged={() => {
        void c.recount();
        c.ownerCollab?.changed();
      }}
      onSaved={() => c.ownerCollab?.changed()}
    />
  ),
  equipe: (c) => (
    <EquipeScreen
      key={c.arrival}
      identifiant={c.identifiant}
      role={String(c.account.role)}
      telephoneParDefaut={`${lookupCountry(c.structure.paysCode).indicatif} `}
      serveur={c.ownerCollab?.status ?? null}
      onAccountsChanged={(list) => {
        c.setAccounts(list);
        c.ownerCollab?.changed();
      }}
      onInvitation={c.ownerCollab?.invitationCreated}
      collab={c.ownerCollab && { collab: c.ownerCollab, ownerName: c.account.nom_complet }}
      onDataChanged={() => void c.recount()}
    />
  ),
  journal: (c) => <JournalScreen key={c.arrival} />,
  formation: (c) => (
    <TrainingScreen
      key={c.arrival}
      identifiant={c.identifiant}
      modules={MODULES}
      apprenant={c.account.nom_complet || c.identifiant}
      onTrain={(id) => {
        c.startTraining(id);
        c.openModule(id);
      }}
    />
  ),
  aide: (c) => <HelpScreen key={c.arrival} modules={MODULES} onOpenModule={c.openModule} onOpenTraining={() => c.goTo('formation')} />,
  apropos: (c) => <AboutScreen key={c.arrival} />,
  chiffres: (c) => <PeriodScreen key={c.arrival} devise={c.structure.devise} version={c.counts} />,
  cloture: (c) => (
    <CashCloseScreen
      key={c.arrival}
      devise={c.structure.devise}
      structure={c.structure}
      canWrite={c.perms.canWrite && !c.collaborator}
      identifiant={c.identifiant}
      role={String(c.account.role)}
      training={c.training}
      version={c.counts}
      onDataChanged={() => void c.recount()}
    />
  ),
  planning: (c) => (
    <RoomBoard
      key={c.arrival}
      version={c.counts}
      canWrite={c.perms.canWrite && !c.collaborator}
      {...recordOpeners(c)}
    />
  ),
};
