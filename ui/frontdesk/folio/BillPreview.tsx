// The guest's bill in the documents subsystem's A4 viewer, with its print, PDF, share and open
// actions (the same as every other document).
import { useMemo, useState } from 'preact/hooks';
import { billFileName, buildBillDocument, type BillInput } from '../../documents/bill';
import type { Orientation } from '../../documents/orientation';
import { TableDocumentPreview } from '../../documents/TableDocumentPreview';

export function BillPreview(p: { input: BillInput; onClose(): void }) {
  const [message, setMessage] = useState('');
  const [orientation, setOrientation] = useState<Orientation>('portrait');
  const doc = useMemo(() => ({ ...buildBillDocument(p.input), orientation }), [p.input, orientation]);
  return (
    <TableDocumentPreview
      document={doc}
      fileName={billFileName(p.input.numero)}
      message={message}
      setMessage={setMessage}
      onOrientation={setOrientation}
      onClose={p.onClose}
    />
  );
}
