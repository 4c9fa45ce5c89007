// Writing large exchange files without freezing the window: the text is built and encoded in
// slices, letting input and paint through between them.

/** Gives the page a turn (input, paint, timers) before the next slice. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof MessageChannel === 'function') {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        ch.port1.close();
        resolve();
      };
      ch.port2.postMessage(null);
    } else {
      setTimeout(resolve, 0);
    }
  });
}

const RECORDS_PER_SLICE = 1000;

/** `JSON.stringify(rows, null, 2)` of an array at depth `depth`, sliced. */
export async function indentedRows(rows: readonly unknown[], depth: number): Promise<string> {
  if (rows.length === 0) return '[]';
  const pad = '\n' + '  '.repeat(depth);
  const parts: string[] = [];
  for (let start = 0; start < rows.length; start += RECORDS_PER_SLICE) {
    const chunk = JSON.stringify(rows.slice(start, start + RECORDS_PER_SLICE), null, 2);
    // Drop the chunk's own brackets; JSON strings hold no raw line breaks, so re-indenting by line is exact.
    parts.push(chunk.slice(4, -2).replace(/\n/g, pad));
    if (start + RECORDS_PER_SLICE < rows.length) await yieldToPage();
  }
  return `[${pad}  ${parts.join(`,${pad}  `)}${pad}]`;
}

const TEXT_SLICE = 3 * 400_000;

/** Base64 of the text's UTF-8 bytes, encoded in slices of a multiple of 3 bytes (so slices join exactly). */
export async function utf8Base64(text: string): Promise<string> {
  const bytes = new TextEncoder().encode(text);
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += TEXT_SLICE) {
    const slice = bytes.subarray(start, Math.min(bytes.length, start + TEXT_SLICE));
    let binary = '';
    for (let i = 0; i < slice.length; i += 32_768) binary += String.fromCharCode(...slice.subarray(i, i + 32_768));
    parts.push(btoa(binary));
    if (start + TEXT_SLICE < bytes.length) await yieldToPage();
  }
  return parts.join('');
}

/**
 * `JSON.stringify(object)` (no indentation) of an object whose large members are arrays of
 * records, those arrays written in slices.
 */
export async function compactJson(object: Readonly<Record<string, unknown>>): Promise<string> {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(object)) {
    if (value === undefined || typeof value === 'function') continue;
    if (!Array.isArray(value) || value.length <= RECORDS_PER_SLICE) {
      parts.push(`${JSON.stringify(key)}:${JSON.stringify(value)}`);
      continue;
    }
    const rows: string[] = [];
    for (let start = 0; start < value.length; start += RECORDS_PER_SLICE) {
      rows.push(JSON.stringify(value.slice(start, start + RECORDS_PER_SLICE)).slice(1, -1));
      await yieldToPage();
    }
    parts.push(`${JSON.stringify(key)}:[${rows.join(',')}]`);
  }
  return `{${parts.join(',')}}`;
}
