// The dashboard: organisation facts, the example loader, indicator cards and quick access.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { MODULES } from '../domain/catalogue';
import { roleLabel } from '../access/roles';
import { Icon } from '../kit/Icon';
import { lookupCountry, type Structure } from '../domain/identity';
import { formatMontant } from '../domain/amounts';
import { readRows } from '../store/source';
import { drawerOfDay, readCloses } from '../frontdesk/cashClose';
import { useHotelDay } from '../frontdesk/useHotelDay';
import { CAISSE } from '../frontdesk/occupancy';
import { useTablesRead } from '../frontdesk/useFrontDeskTables';
import { lazyView } from '../platform/lazyView';

export interface DashboardProps {
  structure: Structure;
  nomComplet: string;
  role: string;
  phone: boolean;
  counts: Readonly<Record<string, number>>;
  collaborator: boolean;
  online: boolean;
  deviceId: string;
  canWrite: boolean;
  onLoadExamples(): Promise<void>;
  /** Erases the example records (journaled) and gives how many went; absent when the account may not. */
  onEraseExamples?(): Promise<number>;
  onOpenModule(id: string): void;
  onOpenHelp(): void;
  /** The settings, where the hotel's name is given; absent when the account may not open them. */
  onOpenSettings?(): void;
  /** The front desk's "Aujourd'hui" block, shown above the cards. */
  aujourdhui?: ComponentChildren;
  /** The clock of "Caisse du jour" (tests fix it). */
  now?: () => Date;
}

export function totalCount(counts: Readonly<Record<string, number>>): number {
  return MODULES.reduce((sum, m) => sum + (counts[m.id] ?? 0), 0);
}

// Offered to the few accounts that manage the settings: kept out of the start-up bundle.
const ExamplesEraser = lazyView(() => import('./ExamplesEraser').then((m) => m.ExamplesEraser), { quiet: true });

export function Dashboard(p: DashboardProps) {
  const [loading, setLoading] = useState(false);
  const total = totalCount(p.counts);
  const pays = lookupCountry(p.structure.paysCode).nom;
  const nom = p.structure.nomOrganisme.trim();
  // Until every module is counted (start-up counts in the background) an empty base is not known.
  const counted = MODULES.every((m) => p.counts[m.id] !== undefined);
  const showExamples = counted && total === 0 && !p.collaborator && p.canWrite;

  const load = async () => {
    setLoading(true);
    try {
      await p.onLoadExamples();
    } catch {
      // The counts stay as they were; the button remains for another try.
    } finally {
      setLoading(false);
    }
  };

  return (
    <section data-testid="ecran-accueil">
      <h2 class="nv-screen-title" data-testid="titre-tableau-de-bord">
        {nom ? `Tableau de bord — ${nom}` : 'Tableau de bord'}
      </h2>
      {!nom && (
        <p class="nv-message" data-testid="nom-hotel-absent">
          <span>Le nom de votre hôtel n'est pas encore renseigné : vos documents l'imprimeront en tête une fois saisi.</span>
          {p.onOpenSettings && (
            <button type="button" class="nv-btn" onClick={p.onOpenSettings}>
              Renseigner le nom
            </button>
          )}
        </p>
      )}
      {p.phone ? (
        <div class="nv-chips">
          <span class="nv-chip">
            {pays} · {p.structure.devise}
          </span>
          <span class="nv-chip">
            {p.nomComplet} ({roleLabel(p.role)})
          </span>
        </div>
      ) : (
        <p class="nv-muted" style={{ margin: '0 0 8px' }}>
          {pays} · {p.structure.devise} · Session : <strong>{p.nomComplet}</strong> ({roleLabel(p.role)})
        </p>
      )}
      <div class="nv-row" style={{ marginTop: '10px' }}>
        {showExamples && (
          <button type="button" class="nv-btn nv-primary" disabled={loading} onClick={load}>
            Charger des exemples (5 modules)
          </button>
        )}
        <button type="button" class="nv-btn" onClick={p.onOpenHelp}>
          <Icon name="aide" size={16} />
          Guide interactif
        </button>
        {p.onEraseExamples && <ExamplesEraser onErase={p.onEraseExamples} version={p.counts} />}
      </div>
      {p.aujourdhui}
      {!p.collaborator && <CashOfDay devise={p.structure.devise} version={p.counts} now={p.now} />}
      <div class="nv-kpis">
        <div class="nv-kpi">
          <div class="nv-kpi-label">Total enregistrements</div>
          <div class="nv-kpi-value" data-testid="total-enregistrements">
            {total}
          </div>
        </div>
        <div class="nv-kpi">
          <div class="nv-kpi-label">Modules intégrés</div>
          <div class="nv-kpi-value">{MODULES.length}</div>
        </div>
        {p.collaborator ? (
          <div class="nv-kpi">
            <div class="nv-kpi-label">Mode collaborateur</div>
            <div class="nv-kpi-value">{p.online ? 'Wi-Fi synchronisé' : 'Hors ligne'}</div>
          </div>
        ) : (
          <div class="nv-kpi">
            <div class="nv-kpi-label">ID court appareil</div>
            <div class="nv-kpi-value" data-testid="id-court-appareil">
              {p.deviceId}
            </div>
          </div>
        )}
      </div>
      <h3>Accès rapide aux cinq modules</h3>
      <div class="nv-quick">
        {MODULES.map((m) => (
          <button type="button" key={m.id} data-testid={`acces-${m.id}`} onClick={() => p.onOpenModule(m.id)}>
            <Icon name={m.icone} size={16} />
            <span class="nv-name">{p.phone ? m.nomCourt || m.nom : m.nom}</span>
            <span class="nv-badge" data-testid={`compte-${m.id}`}>
              {p.counts[m.id] ?? 0}
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}

async function readDrawer(): Promise<{ caisse: Awaited<ReturnType<typeof readRows>>; closes: Awaited<ReturnType<typeof readCloses>> }> {
  const [caisse, closes] = await Promise.all([readRows(CAISSE, false), readCloses()]);
  return { caisse, closes };
}

/**
 * "Caisse du jour": the cash that should be in the drawer (the day's float included) apart from
 * the money held in mobile-money wallets and transfers, which no drawer count will find.
 */
export function CashOfDay(p: { devise: string; version: unknown; now?: () => Date }) {
  const state = useTablesRead([CAISSE], readDrawer, p.version);
  const hotel = useHotelDay(p.now);
  if (!state.tables) return null;
  const d = drawerOfDay(state.tables.caisse, state.tables.closes, hotel.today);
  const card = (label: string, value: number, testId: string, note?: string) => (
    <div class="nv-kpi" data-testid={testId}>
      <div class="nv-kpi-label">{label}</div>
      <div class="nv-kpi-value">{formatMontant(value, p.devise)}</div>
      {note && <div class="nv-kpi-label">{note}</div>}
    </div>
  );
  return (
    <section aria-labelledby="caisse-du-jour-titre" data-testid="caisse-du-jour">
      <h3 id="caisse-du-jour-titre">Caisse du jour</h3>
      <div class="nv-kpis">
        {card('Espèces en caisse', d.especes, 'caisse-du-jour-especes', `fond de caisse ${formatMontant(d.fond, p.devise)} inclus`)}
        {card('Mobile money', d.mobileMoney, 'caisse-du-jour-mobile')}
        {card('Virements', d.virements, 'caisse-du-jour-virements')}
        {d.autres !== 0 && card('Autres modes', d.autres, 'caisse-du-jour-autres')}
      </div>
      {d.enAttente > 0 && (
        <p class="nv-muted" data-testid="caisse-du-jour-attente">
          {d.enAttente} mouvement(s) en attente ou à vérifier, hors totaux.
        </p>
      )}
    </section>
  );
}
