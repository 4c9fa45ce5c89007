export async function openMessagingLink(text: string, phone?: string): Promise<void> {
  const digits = (phone ?? '').replace(/\D/g, '') || '242000000000';
  window.open(`https://wa.me/${digits}?text=${encodeURIComponent(text)}`, '_blank', 'noopener,noreferrer');
}
