// The list view: heading with its count line, indicator cards, search / filter / "+", the
// selection bar, the empty states and the table.
import { useMemo } from 'preact/hooks';
import type { ModuleDefinition, ModuleRecord, SortDirection } from '../domain/types';
import { formatMontant } from '../domain/values';
import { ALL_STATUSES, countLine, listIndicators, statusField } from './listLogic';
import { DesktopTable } from './DesktopTable';
import { PhoneTable } from './PhoneTable';
import { ModuleTools } from '../documents/ModuleTools';
import type { ModuleDocuments } from '../documents/useModuleDocuments';

export interface ListViewProps {
  def: ModuleDefinition;
  phone: boolean;
  loading: boolean;
  total: number;
  displayed: readonly ModuleRecord[];
  recherche: string;
  filtre: string;
  tri: { column: string; direction: SortDirection };
  selected: ReadonlySet<string>;
  allSelected: boolean;
  canWrite: boolean;
  canDelete: boolean;
  devise: string;
  onSearch: (q: string) => void;
  onFilter: (s: string) => void;
  onClearFilters: () => void;
  onSort: (column: string) => void;
  onToggle: (id: string) => void;
  onToggleAll: () => void;
  onAdd: () => void;
  onOpen: (r: ModuleRecord) => void;
  onEdit: (r: ModuleRecord) => void;
  onActions: (r: ModuleRecord) => void;
  onDeleteSelection: () => void;
  docs: ModuleDocuments;
}

// Per displayed list: going back to an unchanged list (after a record sheet, or reopening the
// module) does not run the formulas over every record again.
const indicatorMemo = new WeakMap<readonly ModuleRecord[], ReturnType<typeof listIndicators>>();
function indicatorsOf(def: ModuleDefinition, displayed: readonly ModuleRecord[]) {
  let v = indicatorMemo.get(displayed);
  if (!v) indicatorMemo.set(displayed, (v = listIndicators(def, displayed)));
  return v;
}

function formatIndicator(value: number, estMontant: boolean, devise: string): string {
  if (estMontant) return formatMontant(value, devise);
  return String(value);
}

/** Search, status filter and "+". */
function ListToolbar(p: ListViewProps) {
  const { def } = p;
  const mid = def.id;
  const status = statusField(def);
  return (
    <div class="ws-toolbar">
      <input
        type="search"
        class="ws-input ws-search"
        data-testid={`recherche-${mid}`}
        placeholder="Rechercher…"
        aria-label={`Rechercher dans ${def.nom}`}
        value={p.recherche}
        onInput={(e) => p.onSearch((e.currentTarget as HTMLInputElement).value)}
      />
      <select
        class="ws-input ws-filter"
        data-testid={`filtre-${mid}`}
        aria-label="Filtrer par statut"
        value={p.filtre}
        onChange={(e) => p.onFilter((e.currentTarget as HTMLSelectElement).value)}
      >
        <option value={ALL_STATUSES}>Tous</option>
        {(status?.options ?? []).map((o) => (
          <option key={o} value={o}>
            {o}
          </option>
        ))}
      </select>
      {p.canWrite && (
        <button
          type="button"
          class="nv-btn nv-primary nv-square"
          data-testid={`ajouter-${mid}`}
          aria-label={`Ajouter ${def.objetCentral}`}
          title={`Ajouter ${def.objetCentral}`}
          onClick={p.onAdd}
        >
          +
        </button>
      )}
    </div>
  );
}

export function ListView(p: ListViewProps) {
  const { def } = p;
  const indicators = useMemo(() => indicatorsOf(def, p.displayed), [def, p.displayed]);

  const tableProps = {
    def,
    rows: p.displayed,
    selected: p.selected,
    allSelected: p.allSelected,
    sort: p.tri,
    canWrite: p.canWrite,
    devise: p.devise,
    onToggle: p.onToggle,
    onToggleAll: p.onToggleAll,
    onSort: p.onSort,
    onOpen: p.onOpen,
    onEdit: p.onEdit,
    align: p.docs.align,
  };

  return (
    <div class="ws-list">
      <header class="ws-heading">
        <h2>{def.nom}</h2>
        <p class="ws-count">
          {countLine(p.displayed, p.canWrite)}
        </p>
      </header>

      <ModuleTools def={def} docs={p.docs} displayed={p.displayed} canWrite={p.canWrite} phone={p.phone} />

      <div class="ws-cards">
        {indicators.map((ind) => (
          <div class="ws-card" key={ind.libelle}>
            <div class="ws-card-label">{ind.libelle}</div>
            <div class="ws-card-value">{formatIndicator(ind.valeur, ind.estMontant, p.devise)}</div>
          </div>
        ))}
      </div>

      <ListToolbar {...p} />

      {p.selected.size > 0 && (
        <div class="ws-selection-bar">
          {p.canDelete && (
            <button type="button" class="nv-btn nv-danger" onClick={p.onDeleteSelection}>
              {`Supprimer (${p.selected.size})`}
            </button>
          )}
          <button type="button" class="nv-btn" onClick={() => void p.docs.exportSelection(p.displayed.filter((r) => p.selected.has(r.id)))}>
            Exporter PDF sélection
          </button>
        </div>
      )}

      {p.loading ? (
        <p class="ws-empty">Chargement des données locales...</p>
      ) : p.displayed.length === 0 ? (
        p.total === 0 ? (
          <div class="ws-empty">
            <p>{`Aucun élément enregistré dans ${def.nom}.`}</p>
            {p.canWrite && (
              <button type="button" class="nv-btn nv-primary" onClick={p.onAdd}>
                Créer le premier élément
              </button>
            )}
          </div>
        ) : (
          <div class="ws-empty">
            <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
            <button type="button" class="nv-btn" onClick={p.onClearFilters}>
              Effacer les filtres
            </button>
          </div>
        )
      ) : p.phone && !p.docs.align.on ? (
        <PhoneTable {...tableProps} onActions={p.onActions} />
      ) : (
        <DesktopTable {...tableProps} />
      )}
    </div>
  );
}
