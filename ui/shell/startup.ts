// Which device this page is: the principal device, or a collaborator served over the local
// network. A page without host marker, join path or invite makes no request at all.

export interface NetworkInfo {
  estSecondaire: boolean;
  structure_nom?: string;
  inviteParam: string;
}

export interface PageFacts {
  /** The query string, e.g. "?invite=123456". */
  search: string;
  pathname: string;
  /** The collaboration server injected its meta marker into the page. */
  hostMarker: boolean;
  /** The desktop window's bridge is present. */
  inDesktopWindow: boolean;
}

export const HOST_MARKER_META = 'orvela-wifi-host';
export const JOIN_PATH = '/rejoindre-equipe';

export function pageFacts(): PageFacts {
  const loc = globalThis.location;
  const doc = globalThis.document;
  return {
    search: loc?.search ?? '',
    pathname: loc?.pathname ?? '/',
    hostMarker: !!doc?.querySelector(`meta[name="${HOST_MARKER_META}"]`),
    inDesktopWindow: false,
  };
}

type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

export async function detectNetwork(facts: PageFacts, fetcher: Fetcher): Promise<NetworkInfo> {
  let invite = '';
  try {
    invite = (new URLSearchParams(facts.search).get('invite') ?? '').trim();
  } catch {
    invite = '';
  }
  const joinPath = facts.pathname.includes(JOIN_PATH);
  const addressSays = joinPath || invite !== '';
  const principal: NetworkInfo = { estSecondaire: false, inviteParam: invite };
  const byAddress: NetworkInfo = { estSecondaire: addressSays, inviteParam: invite };

  if (facts.inDesktopWindow && !addressSays) return principal;
  if (!facts.hostMarker && !addressSays) return principal;

  try {
    const res = await fetcher('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
    if (!res.ok) return byAddress;
    if (!(res.headers.get('content-type') ?? '').includes('application/json')) return principal;
    const body = (await res.json()) as { mode_principal?: unknown; structure_nom?: unknown };
    if (body && body.mode_principal === true) {
      return {
        estSecondaire: true,
        inviteParam: invite,
        structure_nom: typeof body.structure_nom === 'string' ? body.structure_nom : undefined,
      };
    }
    return byAddress;
  } catch {
    return byAddress;
  }
}
