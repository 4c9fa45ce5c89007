// The messaging service's click-to-chat link: invitations and record summaries are handed to
// WhatsApp with the text ready to send. Without a number the link names no recipient and the user
// picks one in WhatsApp: hotel data never goes to a number the user did not choose.
import { hasHost, invoke } from './host';

export const CLICK_TO_CHAT_PREFIX = 'https://wa.me/';
export const MESSAGING_OPENED =
  "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";

export interface MessagingResult {
  ok: boolean;
  url: string;
  message: string;
}

export function messagingUrl(text: string, phone?: string): string {
  const digits = (phone ?? '').replace(/\D/g, '');
  return `${CLICK_TO_CHAT_PREFIX}${digits}?text=${encodeURIComponent(text)}`;
}

export async function openMessagingLink(text: string, phone?: string): Promise<MessagingResult> {
  const url = messagingUrl(text, phone);
  let opened = false;
  if (hasHost()) {
    try {
      await invoke('ouvrir_url_externe', { url });
      opened = true;
    } catch {
      opened = false;
    }
  }
  if (!opened) window.open(url, '_blank', 'noopener,noreferrer');
  return { ok: true, url, message: MESSAGING_OPENED };
}
