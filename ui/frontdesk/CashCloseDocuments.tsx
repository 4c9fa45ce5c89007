// The cash close's A4 preview with its print, PDF, share and open actions, over the documents
// subsystem's own viewer, print flow and PDF export.
import { useMemo, useState } from 'preact/hooks';
import type { Structure } from '../domain/identity';
import { todayText } from '../domain/records';
import { saveFile } from '../platform/fileSaver';
import { A4Preview } from '../documents/A4Preview';
import { longLabel, preferredOrientation, storeOrientation, type Orientation } from '../documents/orientation';
import { exportWithStatus, renderTableDocument } from '../documents/pdfExport';
import { printTableDocument } from '../documents/printFlow';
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
  const fileName = closeFileName(p.jour);
  const exportDoc = async (openAfter: boolean) => p.setMessage((await exportWithStatus(doc, fileName, openAfter)).message);
  const print = () => {
    const r = printTableDocument(doc);
    p.setMessage(r.ok ? `${r.message} (${longLabel(doc.orientation)})` : 'Impression impossible.');
  };
  return (
    <A4Preview
      document={doc}
      typeDocument="liste"
      nomFichierPdf={fileName}
      genererPdfBase64={async () => {
        const r = await renderTableDocument(doc);
        if (!r.ok) throw new Error('rendu');
        return r.base64;
      }}
      onChangerOrientation={(o) => {
        storeOrientation('liste', o);
        setOrientation(o);
      }}
      onImprimer={print}
      onTelechargerPdf={() => exportDoc(false)}
      onOuvrirExterne={() => exportDoc(true)}
      onPartagerPdf={async (base64, name) => {
        const r = await saveFile(name, 'application/pdf', base64, false);
        return r.ok ? `Fichier prêt à partager : ${r.chemin}` : r.message;
      }}
      onFermer={p.onClose}
      statutOperation={p.message}
    />
  );
}
