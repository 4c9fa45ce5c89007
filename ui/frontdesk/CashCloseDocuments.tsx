// The cash close's A4 preview with its print, PDF, share and open actions, through the documents
// subsystem's preview of a table document.
import { useMemo, useState } from 'preact/hooks';
import type { Structure } from '../domain/identity';
import { todayText } from '../domain/records';
import { preferredOrientation, storeOrientation, type Orientation } from '../documents/orientation';
import { TableDocumentPreview } from '../documents/TableDocumentPreview';
import type { CashClose, CloseFigures } from './cashClose';
import { buildCashCloseDocument, closeFileName } from './cashCloseDocument';

export interface CashCloseDocumentsProps {
  jour: string;
  figures: CloseFigures;
  cloture?: CashClose;
  especesComptees?: number;
  comptes?: Readonly<Record<string, number>>;
  structure: Structure;
  training?: boolean;
  message: string;
  setMessage(text: string): void;
  onClose(): void;
}

export function CashCloseDocuments(p: CashCloseDocumentsProps) {
  const [orientation, setOrientation] = useState<Orientation>(() => preferredOrientation('liste'));
  const doc = useMemo(
    () =>
      buildCashCloseDocument({
        jour: p.jour,
        figures: p.figures,
        cloture: p.cloture,
        especesComptees: p.especesComptees,
        comptes: p.comptes,
        structure: p.structure,
        dateDocument: todayText(),
        orientation,
        training: p.training,
      }),
    [p.jour, p.figures, p.cloture, p.especesComptees, p.comptes, p.structure, orientation, p.training],
  );
  return (
    <TableDocumentPreview
      document={doc}
      fileName={closeFileName(p.jour)}
      message={p.message}
      setMessage={p.setMessage}
      onOrientation={(o) => {
        storeOrientation('liste', o);
        setOrientation(o);
      }}
      onClose={p.onClose}
    />
  );
}
