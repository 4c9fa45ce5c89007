// The dashboard: organisation facts, the example loader, indicator cards and quick access.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { MODULES } from '../domain/catalogue';
import { roleLabel } from '../access/roles';
import { Icon } from './Icon';
import { lookupCountry, type Structure } from '../domain/identity';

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
  onOpenModule(id: string): void;
  onOpenHelp(): void;
  /** The front desk's "Aujourd'hui" block, shown above the cards. */
  aujourdhui?: ComponentChildren;
}

export function totalCount(counts: Readonly<Record<string, number>>): number {
  return MODULES.reduce((sum, m) => sum + (counts[m.id] ?? 0), 0);
}

export function Dashboard(p: DashboardProps) {
  const [loading, setLoading] = useState(false);
  const total = totalCount(p.counts);
  const pays = lookupCountry(p.structure.paysCode).nom;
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
        Tableau de bord — {p.structure.nomOrganisme}
      </h2>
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
      </div>
      {p.aujourdhui}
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
