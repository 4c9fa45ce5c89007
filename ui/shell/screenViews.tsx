// What the main area shows for each screen of the signed-in shell.
import type { JSX } from 'preact';
import type { ModuleDefinition } from '../domain/types';
import { loadExamples } from '../store/examples';
import type { Account } from '../access/accounts';
import type { Permissions } from '../access/roles';
import { EquipeScreen } from '../access/EquipeScreen';
import { ModuleWorkspace, type WorkspaceView } from '../workspace/ModuleWorkspace';
import { AboutScreen, TitleOnlyScreen } from './AboutScreen';
import { TodayPanel } from '../frontdesk/TodayPanel';
import { RoomBoard } from '../frontdesk/RoomBoard';
import { CashCloseScreen } from '../frontdesk/CashCloseScreen';
import { PeriodScreen } from '../frontdesk/PeriodScreen';
import { requestOpen } from '../workspace/openRequest';
import { Dashboard } from './Dashboard';
import { deviceShortId } from './deviceId';
import { JournalScreen } from './JournalScreen';
import type { ScreenId } from './navigation';
import { SettingsScreen, type FormPrefs } from './SettingsScreen';
import { lookupCountry, type Structure } from './structure';
import type { Counts } from './useStartup';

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
  formation: boolean;
  startTraining: (moduleId: string) => void;
  setDirty: (dirty: boolean) => void;
  setModuleView: (view: WorkspaceView) => void;
  openModule: (id: string) => void;
  goTo: (target: ScreenId) => void;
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
      online={false}
      deviceId={c.collaborator ? '' : deviceShortId()}
      canWrite={c.perms.peutEcrire}
      onLoadExamples={async () => {
        await loadExamples(c.identifiant || 'proprietaire');
        await c.recount();
      }}
      onOpenModule={c.openModule}
      onOpenHelp={() => c.goTo('aide')}
      aujourdhui={
        c.collaborator ? undefined : (
          <TodayPanel
            devise={c.structure.devise}
            version={c.counts}
            canWrite={c.perms.peutEcrire}
            onOpenRecord={(moduleId, recordId) => {
              requestOpen({ moduleId, recordId });
              c.openModule(moduleId);
            }}
            onNewRecord={(moduleId, values) => {
              requestOpen({ moduleId, values });
              c.openModule(moduleId);
            }}
            onOpenBoard={() => c.goTo('planning')}
            onOpenClose={() => c.goTo('cloture')}
          />
        )
      }
    />
  ),
  module: (c) => (
    <ModuleWorkspace
      key={`${c.module.id}-${c.arrival}`}
      module={c.module}
      identifiant={c.identifiant}
      role={String(c.account.role)}
      devise={c.structure.devise}
      structure={c.structure}
      formation={c.formation}
      onDirtyChange={c.setDirty}
      onViewChange={(view) => c.setModuleView(view)}
      onStartTraining={c.startTraining}
      onDataChanged={() => void c.recount()}
      onOpenModule={c.openModule}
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
      onDataChanged={() => void c.recount()}
    />
  ),
  equipe: (c) => (
    <EquipeScreen
      key={c.arrival}
      identifiant={c.identifiant}
      role={String(c.account.role)}
      telephoneParDefaut={`${lookupCountry(c.structure.paysCode).indicatif} `}
      serveur={null}
      onAccountsChanged={c.setAccounts}
    />
  ),
  journal: (c) => <JournalScreen key={c.arrival} />,
  formation: (c) => <TitleOnlyScreen key={c.arrival} title="Formation hors ligne" testId="ecran-formation" />,
  aide: (c) => <TitleOnlyScreen key={c.arrival} title="Aide interactive" testId="ecran-aide" />,
  apropos: (c) => <AboutScreen key={c.arrival} />,
  chiffres: (c) => <PeriodScreen key={c.arrival} devise={c.structure.devise} version={c.counts} />,
  cloture: (c) => (
    <CashCloseScreen
      key={c.arrival}
      devise={c.structure.devise}
      canWrite={c.perms.peutEcrire && !c.collaborator}
      identifiant={c.identifiant}
      version={c.counts}
      onDataChanged={() => void c.recount()}
    />
  ),
  planning: (c) => (
    <RoomBoard
      key={c.arrival}
      version={c.counts}
      canWrite={c.perms.peutEcrire && !c.collaborator}
      onOpenRecord={(moduleId, recordId) => {
        requestOpen({ moduleId, recordId });
        c.openModule(moduleId);
      }}
      onNewRecord={(moduleId, values) => {
        requestOpen({ moduleId, values });
        c.openModule(moduleId);
      }}
    />
  ),
};
