// "Chiffres de la période": occupancy, ADR and RevPAR of a chosen period, passages apart, and a
// small chart of the rooms occupied night by night.
import { useMemo, useState } from 'preact/hooks';
import { formatMontant } from '../domain/amounts';
import { dayOf, dayText, localToday } from './days';
import { periodFigures } from './periodFigures';
import { useFrontDeskTables } from './useFrontDeskTables';
import './frontdesk.css';

export interface PeriodScreenProps {
  devise: string;
  version: unknown;
  now?: () => Date;
}

const pct = (x: number) => `${(Math.round(x * 1000) / 10).toLocaleString('fr-FR')} %`;

export function PeriodScreen(p: PeriodScreenProps) {
  const state = useFrontDeskTables(p.version);
  const today = localToday(p.now ? p.now() : new Date());
  const [du, setDu] = useState(() => dayText(today - 29));
  const [au, setAu] = useState(() => dayText(today));
  const from = dayOf(du);
  const to = dayOf(au);
  const f = useMemo(
    () => (state.tables && from !== null && to !== null && to >= from && to - from < 366 ? periodFigures(state.tables.chambres, state.tables.sejours, from, to) : null),
    [state.tables, from, to],
  );
  const cards: [string, string, string][] = f
    ? [
        ["Taux d'occupation", pct(f.occupation), `${f.nuitsVendues} nuitées vendues sur ${f.nuitsDisponibles}`],
        ['Prix moyen par nuitée (ADR)', formatMontant(f.adr, p.devise), `recette nuitées ${formatMontant(f.recetteNuitees, p.devise)}`],
        ['Revenu par chambre disponible (RevPAR)', formatMontant(f.revpar, p.devise), `${f.chambres} chambres × ${f.jours} nuits`],
        ['Passages (à part)', formatMontant(f.recettePassages, p.devise), `${f.passages} passage${f.passages > 1 ? 's' : ''}`],
      ]
    : [];
  return (
    <section class="fd-period" data-testid="ecran-chiffres">
      <h2 class="nv-screen-title">Chiffres de la période</h2>
      <div class="fd-period-dates">
        <label class="fd-field">
          Du (JJ/MM/AAAA)
          <input type="text" inputMode="numeric" value={du} data-testid="chiffres-du" onInput={(e) => setDu((e.target as HTMLInputElement).value)} />
        </label>
        <label class="fd-field">
          Au (JJ/MM/AAAA)
          <input type="text" inputMode="numeric" value={au} data-testid="chiffres-au" onInput={(e) => setAu((e.target as HTMLInputElement).value)} />
        </label>
      </div>
      {(from === null || to === null) && <p class="fd-error">Format attendu : JJ/MM/AAAA (ex. 20/11/2026).</p>}
      {from !== null && to !== null && (to < from || to - from >= 366) && <p class="fd-error">La période doit aller d'une date à une date postérieure, sur un an au plus.</p>}
      {f && (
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
          <OccupancyChart parNuit={f.parNuit} chambres={f.chambres} from={from!} />
        </>
      )}
    </section>
  );
}

function OccupancyChart(props: { parNuit: number[]; chambres: number; from: number }) {
  const n = props.parNuit.length;
  if (n === 0 || props.chambres === 0) return null;
  const w = 600;
  const h = 120;
  const bw = w / n;
  const label = `Chambres occupées par nuit, du ${dayText(props.from)} au ${dayText(props.from + n - 1)} : ${props.parNuit.join(', ')} sur ${props.chambres}.`;
  return (
    <figure class="fd-chart">
      <svg viewBox={`0 0 ${w} ${h}`} role="img" aria-label={label} preserveAspectRatio="none">
        {props.parNuit.map((v, i) => {
          const bh = (Math.min(v, props.chambres) / props.chambres) * (h - 4);
          return <rect key={i} x={i * bw + 1} y={h - bh} width={Math.max(1, bw - 2)} height={bh} class="fd-chart-bar" />;
        })}
      </svg>
      <figcaption class="nv-muted">Chambres occupées chaque nuit (hauteur pleine : {props.chambres} chambres).</figcaption>
    </figure>
  );
}
