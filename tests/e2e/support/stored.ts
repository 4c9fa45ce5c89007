// What a page's own store holds, read straight from IndexedDB without the application's code.
import type { Page } from 'playwright-core';
import { DB_NAME } from '../../../ui/store/db';

/** Every row of one table of the page's store. */
export function storedRows(page: Page, table: string): Promise<Record<string, unknown>[]> {
  return page.evaluate(
    ([db, t]) =>
      new Promise<Record<string, unknown>[]>((resolve, reject) => {
        const open = indexedDB.open(db);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const req = open.result.transaction(t, 'readonly').objectStore(t).getAll();
          req.onsuccess = () => {
            resolve(req.result);
            open.result.close();
          };
          req.onerror = () => reject(req.error);
        };
      }),
    [DB_NAME, table] as const,
  );
}
