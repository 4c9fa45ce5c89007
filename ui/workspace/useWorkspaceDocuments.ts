// The workspace's side of the documents (previews, PDF, print, CSV) and of the summary message
// sent from a record sheet.
import type { ModuleRecord } from '../domain/types';
import { openMessagingLink } from '../platform/messaging';
import { useModuleDocuments, type ModuleDocuments } from '../documents/useModuleDocuments';
import { recordSummary } from './summary';
import type { ModuleRecords } from './useModuleRecords';
import type { WorkspaceCore } from './workspaceCore';

export interface WorkspaceDocuments {
  docs: ModuleDocuments;
  /** Opens the messaging app with the record's summary (the sheet's record by default). */
  sendSummary(record?: ModuleRecord | null): Promise<void>;
}

export function useWorkspaceDocuments(core: WorkspaceCore, recs: ModuleRecords): WorkspaceDocuments {
  const { def, props, setMessage } = core;
  const sendSummary = async (record: ModuleRecord | null = core.vs.sheet) => {
    if (!record) return;
    const text = recordSummary(def, record, props.structure.nomOrganisme, props.devise);
    try {
      await openMessagingLink(text);
      setMessage('WhatsApp ouvert avec le récapitulatif de la fiche.');
    } catch (e) {
      setMessage(e instanceof Error ? e.message : String(e));
    }
  };

  const docs = useModuleDocuments({
    def,
    structure: props.structure,
    devise: props.devise,
    canWrite: core.canWrite,
    identifiant: props.identifiant,
    training: props.training,
    message: core.message,
    setMessage,
    existingRows: () => recs.data?.allRows[def.table] ?? recs.records,
    // The imported rows are written in one transaction through the record source and reach the
    // list through its change feed.
    afterImport: async () => {
      props.onDataChanged?.();
    },
    shareSummary: (r) => sendSummary(r),
  });
  return { docs, sendSummary };
}
