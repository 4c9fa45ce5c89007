// The guest's bill in the documents subsystem's A4 viewer, with its print, PDF, share and open
// actions (the same as every other document).
import { useMemo, useState } from 'preact/hooks';
import { A4Preview } from '../../documents/A4Preview';
import { billFileName, buildBillDocument, type BillInput } from '../../documents/bill';
import { longLabel, type Orientation } from '../../documents/orientation';
import { exportWithStatus, renderTableDocument } from '../../documents/pdfExport';
import { printTableDocument } from '../../documents/printFlow';
import { saveFile } from '../../platform/fileSaver';

export function BillPreview(p: { input: BillInput; onClose(): void }) {
  const [message, setMessage] = useState('');
  const [orientation, setOrientation] = useState<Orientation>('portrait');
  const doc = useMemo(() => ({ ...buildBillDocument(p.input), orientation }), [p.input, orientation]);
  const fileName = billFileName(p.input.numero);
  const exportDoc = async (openAfter: boolean) => setMessage((await exportWithStatus(doc, fileName, openAfter)).message);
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
      onChangerOrientation={setOrientation}
      onImprimer={() => {
        const r = printTableDocument(doc);
        setMessage(r.ok ? `${r.message} (${longLabel(orientation)})` : 'Impression impossible.');
      }}
      onTelechargerPdf={() => exportDoc(false)}
      onOuvrirExterne={() => exportDoc(true)}
      onPartagerPdf={async (base64, name) => {
        const r = await saveFile(name, 'application/pdf', base64, false);
        return r.ok ? `Fichier prêt à partager : ${r.chemin}` : r.message;
      }}
      onFermer={p.onClose}
      statutOperation={message}
    />
  );
}
