// A table document in the A4 viewer with its print, PDF, share and open actions: the one wiring
// of the viewer to the print flow, the PDF export and the file saver, for documents built outside
// a module's list (the cash close, the guest's bill).
import { A4Preview } from './A4Preview';
import { longLabel, type Orientation } from './orientation';
import { exportWithStatus, renderTableDocument } from './pdfExport';
import { printTableDocument } from './printFlow';
import type { TableDocument } from './tableDocument';
import { saveFile } from '../platform/fileSaver';

export interface TableDocumentPreviewProps {
  document: TableDocument;
  fileName: string;
  message: string;
  setMessage(text: string): void;
  onOrientation(o: Orientation): void;
  onClose(): void;
}

export function TableDocumentPreview(p: TableDocumentPreviewProps) {
  const doc = p.document;
  const exportDoc = async (openAfter: boolean) => p.setMessage((await exportWithStatus(doc, p.fileName, openAfter)).message);
  return (
    <A4Preview
      document={doc}
      typeDocument="liste"
      nomFichierPdf={p.fileName}
      genererPdfBase64={async () => {
        const r = await renderTableDocument(doc);
        if (!r.ok) throw new Error('rendu');
        return r.base64;
      }}
      onChangerOrientation={p.onOrientation}
      onImprimer={() => {
        const r = printTableDocument(doc);
        p.setMessage(r.ok ? `${r.message} (${longLabel(doc.orientation)})` : 'Impression impossible.');
      }}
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
