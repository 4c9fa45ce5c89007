// What every part of the module workspace shares: the screen's inputs, who may do what, the view
// state, the form's values, the one message line and the busy flag.
import { useReducer, useRef, useState, type Dispatch } from 'preact/hooks';
import type { RefObject } from 'preact';
import type { ModuleDefinition } from '../domain/types';
import type { Structure } from '../domain/identity';
import { permissionsFor } from '../access/roles';
import type { FormValues } from './formLogic';
import type { ModuleHooks } from '../kit/moduleHooks';
import type { OpenRequest } from './openRequest';
import { usePhoneMode } from '../kit/usePhoneMode';
import { INITIAL_VIEW_STATE, viewReducer, type ViewAction, type ViewState, type WorkspaceView } from './viewState';

export interface ModuleWorkspaceProps {
  module: ModuleDefinition;
  identifiant: string;
  role: string;
  devise: string;
  structure: Structure;
  training: boolean;
  onDirtyChange?: (dirty: boolean) => void;
  onViewChange?: (view: WorkspaceView, titre: string) => void;
  onStartTraining?: (moduleId: string) => void;
  onDataChanged?: () => void;
  /** Changes when the data behind the lists changed elsewhere (a collaborator's new snapshot): reload. */
  dataVersion?: unknown;
  /** What another feature adds to this module (the front desk's checks and actions). */
  hooks?: ModuleHooks;
  /** A record's sheet or a pre-filled new form asked for on arrival; taken once the records are loaded. */
  openRequest?: OpenRequest | null;
  /** Opens a module on a record or a new form (the front desk's "Transformer en séjour"). */
  onOpenRequest?: (request: OpenRequest) => void;
  /**
   * Gives the shell what to do when its guard leaves the form without saving (a new record's
   * autosave goes with it); null when the workspace goes.
   */
  registerAbandon?: (drop: (() => void) | null) => void;
}

export const MSG_NO_CREATE = "Rôle Lecteur : la création d'enregistrements n'est pas autorisée.";
export const MSG_NO_EDIT = "Rôle Lecteur : la modification n'est pas autorisée.";
export const MSG_NO_SAVE = 'Rôle Lecteur : enregistrement refusé (lecture seule).';
export const MSG_NO_DELETE = "Votre rôle ne permet pas la suppression d'enregistrements.";

export interface WorkspaceCore {
  props: ModuleWorkspaceProps;
  def: ModuleDefinition;
  mid: string;
  canWrite: boolean;
  canDelete: boolean;
  phone: boolean;
  vs: ViewState;
  dispatch: Dispatch<ViewAction>;
  values: FormValues;
  setValues(next: FormValues | ((prev: FormValues) => FormValues)): void;
  message: string;
  setMessage(text: string): void;
  busy: boolean;
  setBusy(busy: boolean): void;
  /** The record the open new form comes from (a reservation turned into a stay), for its save. */
  origin: RefObject<string | null>;
}

export function useWorkspaceCore(props: ModuleWorkspaceProps): WorkspaceCore {
  const def = props.module;
  const perms = permissionsFor(props.role);
  const phone = usePhoneMode();
  const [vs, dispatch] = useReducer(viewReducer, INITIAL_VIEW_STATE);
  const [values, setValues] = useState<FormValues>({});
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const origin = useRef<string | null>(null);
  return {
    props,
    def,
    mid: def.id,
    canWrite: perms.canWrite,
    canDelete: perms.canDelete,
    phone,
    vs,
    dispatch,
    values,
    setValues,
    message,
    setMessage,
    busy,
    setBusy,
    origin,
  };
}
