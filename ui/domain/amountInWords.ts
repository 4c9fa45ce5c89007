// An amount written out in French words, as a bill states it ("arrêtée à la somme de …"). The
// rules are those of the traditional spelling: "et" before "un" in the tens up to seventy-one
// (vingt et un, soixante et onze, but quatre-vingt-un), "quatre-vingts" and "deux cents" take an
// s only at the end of the number, "mille" never does, "million" and "milliard" are nouns and do.

const UNITS = ['zéro', 'un', 'deux', 'trois', 'quatre', 'cinq', 'six', 'sept', 'huit', 'neuf', 'dix', 'onze', 'douze', 'treize', 'quatorze', 'quinze', 'seize'];
const TENS = ['', 'dix', 'vingt', 'trente', 'quarante', 'cinquante', 'soixante'];

/** 0–99; `last`: nothing follows (quatre-vingts keeps its s). */
function belowHundred(n: number, last: boolean): string {
  if (n <= 16) return UNITS[n];
  if (n < 20) return `dix-${UNITS[n - 10]}`;
  if (n < 70) {
    const t = Math.floor(n / 10);
    const u = n % 10;
    if (u === 0) return TENS[t];
    return u === 1 ? `${TENS[t]} et un` : `${TENS[t]}-${UNITS[u]}`;
  }
  if (n < 80) return n === 71 ? 'soixante et onze' : `soixante-${belowHundred(n - 60, last)}`;
  if (n === 80) return last ? 'quatre-vingts' : 'quatre-vingt';
  return `quatre-vingt-${belowHundred(n - 80, last)}`;
}

/** 0–999 (0 gives ""). */
function belowThousand(n: number, last: boolean): string {
  const h = Math.floor(n / 100);
  const rest = n % 100;
  const parts: string[] = [];
  if (h === 1) parts.push('cent');
  else if (h > 1) parts.push(rest === 0 && last ? `${UNITS[h]} cents` : `${UNITS[h]} cent`);
  if (rest > 0) parts.push(belowHundred(rest, last));
  return parts.join(' ');
}

/** A whole number of 0 and above in words ("cent vingt-quatre mille cinq cents"). */
export function numberInWords(value: number): string {
  let n = Math.floor(Math.abs(value));
  if (!Number.isFinite(n)) return '';
  if (n === 0) return 'zéro';
  const groups: { size: number; one: string; many: string }[] = [
    { size: 1e9, one: 'un milliard', many: 'milliards' },
    { size: 1e6, one: 'un million', many: 'millions' },
  ];
  const parts: string[] = [];
  // Above a thousand milliards the count of milliards is itself written out.
  for (const g of groups) {
    const q = Math.floor(n / g.size);
    n -= q * g.size;
    if (q === 0) continue;
    parts.push(q === 1 ? g.one : `${numberInWords(q)} ${g.many}`);
  }
  const thousands = Math.floor(n / 1000);
  const rest = n % 1000;
  if (thousands > 0) parts.push(thousands === 1 ? 'mille' : `${belowThousand(thousands, false)} mille`);
  if (rest > 0) parts.push(belowThousand(rest, true));
  return parts.join(' ');
}

/** An amount in words with its currency: "cent vingt-quatre mille cinq cents francs CFA". */
export function amountInWords(value: number, devise = 'FCFA'): string {
  const n = Math.round(Math.abs(value));
  const cfa = devise.trim().toUpperCase() === 'FCFA' || devise.trim() === '';
  const unit = cfa ? (n <= 1 ? 'franc CFA' : 'francs CFA') : devise.trim();
  // "un million de francs": a round count of millions or milliards takes "de".
  const words = numberInWords(n);
  const de = n > 0 && (n % 1e6 === 0) ? 'de ' : '';
  return `${words} ${de}${unit}`;
}
