// What a feature may add to the module workspace, as data: checks around a save, actions under a
// record's sheet, values a form suggests, and records a role may not open for editing. The front
// desk builds one such object; the shell hands it to the workspace, which knows no feature.
import type { ComponentChildren, JSX } from 'preact';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';

type Row = Readonly<Record<string, unknown>>;

/** A save about to happen, as the module's checks see it. */
export interface SaveRequest {
  table: string;
  role: string;
  user: string;
  training: boolean;
  record: Row;
  /** The record as stored before an edit; none for a creation. */
  stored?: Row;
  /** The record a new one comes from (a reservation turned into a stay), null for none. */
  origin: string | null;
}

/** What the buttons of a confirmation over a save do. */
export interface ConfirmProps {
  busy: boolean;
  /** Back to the form. */
  onEdit(): void;
  /** Save anyway. */
  onSaveAnyway(): void;
}

/** The outcome of the checks before a save. */
export type SaveCheck =
  /** Refused, with the reason (said under `field` too when it is about one field). */
  | { stop: 'refus'; message: string; field?: string }
  /** Held until the user confirms in this dialog. */
  | { stop: 'confirmer'; dialog(props: ConfirmProps): JSX.Element }
  /** Go ahead; `after` runs once the record is saved and returns what to add to the message. */
  | { stop: null; after?(savedId: string): Promise<string> };

/** What the actions under a record's sheet may use. */
export interface SheetActionContext {
  def: ModuleDefinition;
  record: ModuleRecord;
  canWrite: boolean;
  identifiant: string;
  /** The account's role (what a closed cash day still allows). */
  role?: string;
  training: boolean;
  devise: string;
  onMessage(text: string): void;
  /** Records were written: reload. */
  onChanged(): void;
  /** Opens a module on a new record with these values; `origin` goes into that record's save. */
  openNew(moduleId: string, values: Record<string, unknown>, origin?: string): void;
}

/** What a form may show under its fields (the guests a typed phone number matches…). */
export interface FormAsideContext {
  def: ModuleDefinition;
  values: Row;
  training: boolean;
  devise: string;
  isNew: boolean;
  /** Puts these values into the form, as if typed. */
  apply(values: Record<string, unknown>): void;
}

/** Why a record may not be opened for editing. */
export interface EditLock {
  message: string;
}

export interface ModuleHooks {
  /** `passOver`: the user chose to save anyway after a confirmation. */
  beforeSave?(request: SaveRequest, passOver: boolean): Promise<SaveCheck>;
  sheetActions?(context: SheetActionContext): ComponentChildren;
  /** The form's values after `key` changed, with what the feature fills in from it. */
  suggestValues?<T extends Record<string, unknown>>(
    def: ModuleDefinition,
    key: string,
    values: T,
    refs: Readonly<Record<string, readonly ModuleRecord[]>>,
  ): T;
  formAside?(context: FormAsideContext): ComponentChildren;
  /** The day a new record's dates default to (the hotel's date, not always the calendar's). */
  today?(): Date;
  /** Null when this role may open the record for editing. */
  editLock?(table: string, role: string, record: Row): EditLock | null;
}
