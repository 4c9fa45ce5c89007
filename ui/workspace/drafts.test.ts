import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { draftKey, readDraft, setDraftOwner, writeDraft } from './drafts';

beforeEach(() => {
  const m = new Map<string, string>();
  Object.assign(globalThis, {
    localStorage: { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) },
  });
});

afterEach(() => setDraftOwner(null));

describe('drafts per account', () => {
  it('a draft is read back only by the account that typed it', () => {
    setDraftOwner('c1');
    writeDraft('sejours', false, { client_nom: 'Awa' });
    expect(draftKey('sejours', false)).toBe('orvela-draft-sejours-op-c1');
    setDraftOwner('c2');
    expect([readDraft('sejours', false), readDraft('sejours', true)]).toEqual([null, null]);
    setDraftOwner('c1');
    expect(readDraft('sejours', false)).toEqual({ client_nom: 'Awa' });
  });

  it('a draft saved before drafts had an owner goes to the first account that reads it', () => {
    localStorage.setItem('orvela-draft-sejours-form', JSON.stringify({ chambre: '12' }));
    setDraftOwner('c2');
    expect(readDraft('sejours', true)).toEqual({ chambre: '12' });
    expect([localStorage.getItem('orvela-draft-sejours-form'), localStorage.getItem('orvela-draft-sejours-form-c2')]).toEqual([null, '{"chambre":"12"}']);
    setDraftOwner('c3');
    expect(readDraft('sejours', true)).toBeNull();
  });
});
