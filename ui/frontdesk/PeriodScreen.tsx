// "Chiffres de la période": occupancy, ADR and RevPAR of a chosen period, passages apart, the
// rooms occupied night by night as a chart (passages as their own series, the rooms for sale as
// the ceiling), and beside it the nights already booked for the next 30 days. The charts are
// uPlot's, loaded with this screen; each has its values as a table for screen readers, and the
// value under the cursor is read out on hover and when the chart has the focus (arrow keys).
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { formatMontant } from '../domain/amounts';
import { readRows } from '../store/source';
import { dayHeading, dayOf, dayText, type DayNumber } from './days';
import { CHAMBRES, RESERVATIONS, SEJOURS } from './occupancy';
import { forecast, periodFigures } from './periodFigures';
import { useTablesRead } from './useFrontDeskTables';
import { useHotelDay } from './useHotelDay';
import './frontdesk.css';

export interface PeriodScreenProps {
  devise: string;
  version: unknown;
  now?: () => Date;
}

const MENAGE = 'menage_chambres';
const TABLES = [CHAMBRES, SEJOURS, RESERVATIONS, MENAGE];

async function readPeriodTables() {
  const [chambres, sejours, reservations, menage] = await Promise.all(TABLES.map((t) => readRows(t, false)));
  return { chambres, sejours, reservations, menage };
}

const pct = (x: number) => `${(Math.round(x * 1000) / 10).toLocaleString('fr-FR')} %`;

export function PeriodScreen(p: PeriodScreenProps) {
  const state = useTablesRead(TABLES, readPeriodTables, p.version);
  const hotel = useHotelDay(p.now);
  const today = hotel.today;
  const [du, setDu] = useState(() => dayText(today - 29));
  const [au, setAu] = useState(() => dayText(today));
  // A ref, not state: the effect below may run after a keystroke from a render that came before it.
  const typed = useRef(false);
  // The last 30 days up to the hotel date, once its settings are read (unless dates were typed).
  useEffect(() => {
    if (!hotel.ready || typed.current) return;
    setDu(dayText(today - 29));
    setAu(dayText(today));
  }, [hotel.ready, today]);
  const from = dayOf(du);
  const to = dayOf(au);
  const t = state.tables;
  const f = useMemo(
    () => (t && from !== null && to !== null && to >= from && to - from < 366 ? periodFigures(t.chambres, t.sejours, from, to, { menage: t.menage, reservations: t.reservations, today }) : null),
    [t, from, to, today],
  );
  const ahead = useMemo(() => (t ? forecast(t.chambres, t.sejours, t.reservations, today, 30, { menage: t.menage }) : null), [t, today]);
  const cards: [string, string, string][] = f
    ? [
        ["Taux d'occupation", pct(f.occupation), `${f.nuitsVendues} nuitées vendues sur ${f.nuitsDisponibles}`],
        ['Prix moyen par nuitée (ADR)', formatMontant(f.adr, p.devise), `recette nuitées ${formatMontant(f.recetteNuitees, p.devise)}`],
        ['Revenu par chambre disponible (RevPAR)', formatMontant(f.revpar, p.devise), `${f.nuitsDisponibles} nuitées disponibles (${f.chambres} chambres)`],
        ['Passages (à part)', formatMontant(f.recettePassages, p.devise), `${f.passages} passage${f.passages > 1 ? 's' : ''}`],
      ]
    : [];
  const booked = ahead ? ahead.parNuit.reduce((s, n) => s + n, 0) : 0;
  const bookable = ahead ? ahead.disponiblesParNuit.reduce((s, n) => s + n, 0) : 0;
  return (
    <section class="fd-period" data-testid="ecran-chiffres">
      <h2 class="nv-screen-title">Chiffres de la période</h2>
      <div class="fd-period-dates">
        <label class="fd-field">
          Du (JJ/MM/AAAA)
          <input type="text" inputMode="numeric" value={du} data-testid="chiffres-du" onInput={(e) => ((typed.current = true), setDu((e.target as HTMLInputElement).value))} />
        </label>
        <label class="fd-field">
          Au (JJ/MM/AAAA)
          <input type="text" inputMode="numeric" value={au} data-testid="chiffres-au" onInput={(e) => ((typed.current = true), setAu((e.target as HTMLInputElement).value))} />
        </label>
      </div>
      {state.error && (
        <p class="fd-error" role="alert">
          {state.error}
        </p>
      )}
      {(from === null || to === null) && <p class="fd-error">Format attendu : JJ/MM/AAAA (ex. 20/11/2026).</p>}
      {from !== null && to !== null && (to < from || to - from >= 366) && <p class="fd-error">La période doit aller d'une date à une date postérieure, sur un an au plus.</p>}
      {f && from !== null && (
        <>
          <div class="fd-period-cards">
            {cards.map(([label, value, note]) => (
              <div class="nv-kpi" key={label} data-testid="chiffres-carte">
                <div class="nv-kpi-label">{label}</div>
                <div class="nv-kpi-value">{value}</div>
                <div class="nv-kpi-label">{note}</div>
              </div>
            ))}
          </div>
          {f.doublesReservations.length > 0 && (
            <div class="fd-error" role="note" data-testid="chiffres-doubles">
              <p style={{ margin: '0 0 4px' }}>Doubles occupations, comptées une seule fois :</p>
              <ul style={{ margin: 0 }}>
                {f.doublesReservations.map((d) => (
                  <li key={`${d.chambre}-${d.nuit}`}>
                    Chambre {d.chambre}, nuit du {dayText(d.nuit)} : {d.refs.join(', ')}
                  </li>
                ))}
              </ul>
            </div>
          )}
        </>
      )}
      {/* One panel, the past period and the nights ahead side by side (stacked when narrow). */}
      {ahead && (
        <div class="fd-chart" style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(min(100%, 420px), 1fr))', gap: '16px', marginTop: '8px' }}>
          {f && from !== null && f.jours > 0 && (
            <NightsChart
              testId="chiffres-graphique"
              titre={`Chambres occupées chaque nuit, du ${dayText(from)} au ${dayText(from + f.jours - 1)}`}
              from={from}
              series={[
                { label: 'Chambres occupées', values: f.parNuit, kind: 'bars', color: 'accent' },
                { label: 'Passages', values: f.passagesParJour, kind: 'bars', color: 'gold' },
                { label: 'Chambres à la vente', values: f.disponiblesParNuit, kind: 'line', color: 'muted' },
              ]}
            />
          )}
          <NightsChart
            testId="chiffres-prevision"
            titre={`Prévision des 30 prochains jours : ${booked} nuitées réservées sur ${bookable}${bookable > 0 ? ` (${pct(booked / bookable)})` : ''}`}
            from={ahead.from}
            series={[
              { label: 'Chambres réservées', values: ahead.parNuit, kind: 'bars', color: 'accent' },
              { label: 'Chambres à la vente', values: ahead.disponiblesParNuit, kind: 'line', color: 'muted' },
            ]}
          />
        </div>
      )}
    </section>
  );
}

interface ChartSeries {
  label: string;
  values: readonly number[];
  kind: 'bars' | 'line';
  color: 'accent' | 'gold' | 'muted';
}

interface NightsChartProps {
  testId: string;
  titre: string;
  from: DayNumber;
  series: readonly ChartSeries[];
}

const shortDay = (d: DayNumber) => {
  const h = dayHeading(d);
  return `${h.jour} ${h.date}`;
};

/** What the cursor points at, in words. */
export function readout(series: readonly Pick<ChartSeries, 'label' | 'values'>[], from: DayNumber, idx: number): string {
  const parts = series.map((s) => `${s.label.toLowerCase()} : ${s.values[idx] ?? 0}`);
  return `${dayText(from + idx)} — ${parts.join(', ')}`;
}

function colours(el: Element): Record<ChartSeries['color'], string> {
  const css = getComputedStyle(el);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  return { accent: v('--orvela-accent', '#1d3f91'), gold: v('--orvela-gold', '#e8a808'), muted: v('--orvela-text-muted', '#5a6070') };
}

/** A bar per night with its day under it, a scale on the left, the value under the cursor read out. */
function NightsChart(p: NightsChartProps) {
  const box = useRef<HTMLDivElement>(null);
  const plot = useRef<uPlot | null>(null);
  const [idx, setIdx] = useState<number | null>(null);
  const n = p.series[0]?.values.length ?? 0;
  const xs = useMemo(() => Array.from({ length: n }, (_, i) => p.from + i), [p.from, n]);
  // The parent builds its series on every render: the chart is drawn again only when they change.
  const seriesKey = JSON.stringify(p.series);

  useEffect(() => {
    const el = box.current;
    if (!el || n === 0) return;
    const c = colours(el);
    const bars = p.series.filter((s) => s.kind === 'bars').length;
    let barAt = 0;
    const max = Math.max(1, ...p.series.flatMap((s) => s.values));
    const opts: uPlot.Options = {
      width: Math.max(280, el.clientWidth),
      height: 240,
      padding: [10, 12, 0, 0],
      legend: { show: true, live: false },
      cursor: { drag: { x: false, y: false }, points: { show: false } },
      scales: { x: { time: false, range: (_u, lo, hi) => [lo - 0.5, hi + 0.5] }, y: { range: [0, Math.ceil(max * 1.1)] } },
      axes: [
        {
          stroke: c.muted,
          values: (_u, splits) => splits.map((d) => (Number.isInteger(d) ? shortDay(d) : '')),
          // Every night under its bar: vertical labels need little room across.
          incrs: [1, 2, 7, 14, 28],
          space: 11,
          rotate: -90,
          size: 84,
          font: '11px system-ui, sans-serif',
          grid: { show: false },
        },
        { stroke: c.muted, incrs: [1, 2, 5, 10, 20, 50, 100], values: (_u, splits) => splits.map((v) => (Number.isInteger(v) ? String(v) : '')) },
      ],
      series: [
        { label: 'Nuit', value: (_u, v) => (v === null ? '' : dayText(v)) },
        ...p.series.map((s): uPlot.Series => {
          if (s.kind === 'line') return { label: s.label, stroke: c[s.color], width: 2, dash: [6, 4], points: { show: true, size: 6, fill: c[s.color] } };
          const align = bars === 1 ? 0 : barAt++ === 0 ? -1 : 1;
          return { label: s.label, stroke: c[s.color], fill: c[s.color], width: 0, paths: uPlot.paths.bars!({ size: [bars === 1 ? 0.7 : 0.4, 60], align: align as -1 | 0 | 1 }), points: { show: false } };
        }),
      ],
      hooks: { setCursor: [(u) => setIdx(u.cursor.idx ?? null)] },
    };
    const data = [xs, ...p.series.map((s) => [...s.values])] as uPlot.AlignedData;
    const u = new uPlot(opts, data, el);
    plot.current = u;
    const resize = new ResizeObserver(() => u.setSize({ width: Math.max(280, el.clientWidth), height: 240 }));
    resize.observe(el);
    return () => {
      resize.disconnect();
      u.destroy();
      plot.current = null;
    };
  }, [xs, seriesKey]);

  /** Keyboard: the arrows move the cursor night by night. */
  const onKey = (e: KeyboardEvent) => {
    const u = plot.current;
    if (!u || n === 0) return;
    const at = idx ?? -1;
    const next = e.key === 'ArrowRight' ? Math.min(n - 1, at + 1) : e.key === 'ArrowLeft' ? Math.max(0, at - 1) : e.key === 'Home' ? 0 : e.key === 'End' ? n - 1 : null;
    if (next === null) return;
    e.preventDefault();
    u.setCursor({ left: u.valToPos(xs[next], 'x'), top: u.valToPos(p.series[0].values[next] ?? 0, 'y') });
    setIdx(next);
  };

  const summary = `${p.titre}. ${p.series.map((s) => `${s.label} : ${s.values.join(', ')}`).join('. ')}.`;
  return (
    <figure style={{ margin: 0, minWidth: 0 }} data-testid={p.testId}>
      <figcaption style={{ fontWeight: 600, marginBottom: '6px' }}>{p.titre}</figcaption>
      <div
        ref={box}
        tabIndex={0}
        role="img"
        aria-label={summary}
        aria-describedby={`${p.testId}-valeur`}
        onKeyDown={onKey}
        onFocus={() => idx === null && onKey(new KeyboardEvent('keydown', { key: 'Home' }))}
        data-testid={`${p.testId}-zone`}
      />
      <p class="nv-muted" id={`${p.testId}-valeur`} aria-live="polite" data-testid={`${p.testId}-valeur`} style={{ minHeight: '1.4em', margin: '6px 0 0' }}>
        {idx !== null && idx >= 0 && idx < n ? readout(p.series, p.from, idx) : 'Survolez une barre, ou donnez le focus au graphique et utilisez les flèches.'}
      </p>
      <details>
        <summary>Valeurs du graphique</summary>
        <table class="fd-table" data-testid={`${p.testId}-table`}>
          <thead>
            <tr>
              <th scope="col">Nuit</th>
              {p.series.map((s) => (
                <th scope="col" class="fd-num" key={s.label}>
                  {s.label}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {xs.map((d, i) => (
              <tr key={d}>
                <th scope="row">{dayText(d)}</th>
                {p.series.map((s) => (
                  <td class="fd-num" key={s.label}>
                    {s.values[i] ?? 0}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </details>
    </figure>
  );
}
