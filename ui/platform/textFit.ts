// Shrinks a one-line title until it fits its box: first the font size down to 11.2 px (or the
// minimum when larger), then the letter spacing, then the size again down to the minimum.

const MAX_STEPS = 60;
const NARROWEST_BOX_PX = 40;
const SIZE_STEP_PX = 0.4;
const SMALL_SIZE_STEP_PX = 0.3;
const SPACING_STEP_EM = 0.005;
const TIGHTEST_SPACING_EM = -0.04;
const COMFORT_FLOOR_PX = 11.2;

const round2 = (n: number) => Math.round(n * 100) / 100;
const round3 = (n: number) => Math.round(n * 1000) / 1000;

/** Fits the element's text to one line between `minPx` and `maxPx`; returns the size and spacing used. */
export function fitText(el: HTMLElement, minPx: number, maxPx: number): { sizePx: number; spacingEm: number } {
  let size = maxPx;
  let spacing = 0;
  el.style.fontSize = `${size}px`;
  el.style.letterSpacing = 'normal';
  if (el.clientWidth < NARROWEST_BOX_PX) return { sizePx: size, spacingEm: spacing };
  const floor = Math.max(minPx, COMFORT_FLOOR_PX);
  const overflows = () => el.scrollWidth - el.clientWidth > 0.5;
  for (let step = 0; step < MAX_STEPS && overflows(); step++) {
    if (size > floor) {
      size = round2(Math.max(floor, size - SIZE_STEP_PX));
      el.style.fontSize = `${size}px`;
    } else if (spacing > TIGHTEST_SPACING_EM) {
      spacing = round3(Math.max(TIGHTEST_SPACING_EM, spacing - SPACING_STEP_EM));
      el.style.letterSpacing = `${spacing}em`;
    } else if (size > minPx) {
      size = round2(Math.max(minPx, size - SMALL_SIZE_STEP_PX));
      el.style.fontSize = `${size}px`;
    } else {
      break;
    }
  }
  return { sizePx: size, spacingEm: spacing };
}

/** Removes any fitted size and spacing (outside phone mode the stylesheet decides again). */
export function clearFittedText(el: HTMLElement): void {
  el.style.removeProperty('font-size');
  el.style.removeProperty('letter-spacing');
}
