// Which rows of a long table are near the viewport. Rows have a fixed height so the table can
// draw only those, with spacer rows above and below standing in for the rest: thousands of stays
// then cost a few dozen DOM rows whatever the scroll position.
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import type { RefObject } from 'preact';

export interface RowWindow {
  start: number;
  end: number;
}

const OVERSCAN = 12;

export function computeWindow(
  count: number,
  rowHeight: number,
  bodyTop: number,
  viewportHeight: number,
  overscan = OVERSCAN,
): RowWindow {
  if (count <= 0) return { start: 0, end: 0 };
  const first = Math.floor(-bodyTop / rowHeight);
  const visible = Math.ceil(viewportHeight / rowHeight);
  const start = Math.min(count, Math.max(0, first - overscan));
  const end = Math.min(count, Math.max(start, first + visible + overscan));
  return { start, end };
}

export function useRowWindow(bodyRef: RefObject<HTMLElement | null>, count: number, rowHeight: number): RowWindow {
  const [win, setWin] = useState<RowWindow>(() => ({ start: 0, end: Math.min(count, 40) }));

  const measure = () => {
    const el = bodyRef.current;
    if (!el) return;
    const top = el.getBoundingClientRect().top;
    const next = computeWindow(count, rowHeight, top, window.innerHeight || 800);
    setWin((w) => (w.start === next.start && w.end === next.end ? w : next));
  };

  useLayoutEffect(measure, [count, rowHeight]);

  useEffect(() => {
    let frame = 0;
    const onScroll = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    };
    // Capture catches scrolling of any ancestor, not only the window.
    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    window.addEventListener('resize', onScroll);
    return () => {
      document.removeEventListener('scroll', onScroll, { capture: true });
      window.removeEventListener('resize', onScroll);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [count, rowHeight]);

  return win;
}
