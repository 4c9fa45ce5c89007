import { describe, expect, test } from 'vitest';
import { fittedZoom, pageCount, pageRows, zoomIn, zoomOut, zoomPercent } from './previewLogic';

describe('preview pagination', () => {
  test.each([
    [17, 'portrait', 2],
    [16, 'portrait', 1],
    [10, 'landscape', 1],
    [11, 'landscape', 2],
    [0, 'portrait', 1],
  ] as const)('%i rows in %s: %i page(s)', (n, o, pages) => {
    expect(pageCount(n, o)).toBe(pages);
  });
  test('slices, and the page index clamped to the last', () => {
    const rows = Array.from({ length: 17 }, (_, i) => i);
    expect(pageRows(rows, 'portrait', 1)).toEqual({ rows: [16], first: 16 });
    expect(pageRows(rows, 'portrait', 5)).toEqual({ rows: [16], first: 16 });
    expect(pageRows(rows, 'portrait', 0).rows).toHaveLength(16);
  });
});

describe('preview zoom', () => {
  const portrait = { sheetWidth: 794, sheetHeight: 1123, stageHeight: 900 };
  test('a 1000 px stage shows a portrait sheet at 100 % (the fit is capped); 420 px gives 400 / 794', () => {
    expect(fittedZoom({ ...portrait, mode: 'width', current: 1, stageWidth: 1000 })).toBe(1);
    expect(fittedZoom({ ...portrait, mode: 'width', current: 1, stageWidth: 420 })).toBe(0.5038);
  });
  test('page mode fits the height too; manual keeps the zoom whatever the stage', () => {
    expect(fittedZoom({ ...portrait, mode: 'page', current: 1, stageWidth: 1000 })).toBe(0.7836);
    expect(fittedZoom({ ...portrait, mode: 'manual', current: 1.12, stageWidth: 300 })).toBe(1.12);
  });
  test('fitting modes ignore changes of 0.004 or less', () => {
    expect(fittedZoom({ ...portrait, mode: 'width', current: 0.505, stageWidth: 420 })).toBe(0.505);
    expect(fittedZoom({ ...portrait, mode: 'width', current: 0.51, stageWidth: 420 })).toBe(0.5038);
  });
  test('"+" from 100 % gives 112 %; "−" stops at 20 %, "+" at 200 %', () => {
    expect(zoomPercent(zoomIn(1))).toBe('112 %');
    let z = 1;
    for (let i = 0; i < 20; i++) z = zoomOut(z);
    expect(z).toBe(0.2);
    for (let i = 0; i < 30; i++) z = zoomIn(z);
    expect(z).toBe(2);
    expect(zoomPercent(0.5038)).toBe('50 %');
  });
});
