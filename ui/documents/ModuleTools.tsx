// The document tools of a module list: CSV import and export, the list orientation, the
// alignment editor, the A4 preview and the blank form. On phones they sit in the "Outils" drawer.
import { useRef } from 'preact/hooks';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { OrientationSwitch } from './OrientationSwitch';
import { AlignmentToolbar } from './AlignmentToolbar';
import type { ModuleDocuments } from './useModuleDocuments';
import './documents.css';

export function ModuleTools(p: { def: ModuleDefinition; docs: ModuleDocuments; displayed: readonly ModuleRecord[]; canWrite: boolean; phone: boolean }) {
  const { def, docs } = p;
  const mid = def.id;
  const fileRef = useRef<HTMLInputElement>(null);
  const empty = p.displayed.length === 0;
  const a = docs.align;

  const tools = (
    <div class={p.phone ? 'doc-drawer' : 'doc-tools'} data-testid={p.phone ? 'tiroir-outils-mobile' : undefined}>
      {p.canWrite && (
        <button
          type="button"
          class="nv-btn nv-small"
          data-testid={`csv-import-${mid}`}
          onClick={() => {
            fileRef.current?.click();
            docs.setToolsOpen(false);
          }}
        >
          Importer CSV
        </button>
      )}
      <button type="button" class="nv-btn nv-small" data-testid={`csv-export-${mid}`} disabled={empty} onClick={() => void docs.exportCsv(p.displayed)}>
        CSV
      </button>
      <OrientationSwitch
        value={docs.listOrientation}
        type="liste"
        prefix="orientation-liste"
        onChange={(o) => {
          docs.changeListOrientation(o);
          docs.setToolsOpen(false);
        }}
      />
      <button
        type="button"
        class={`nv-btn nv-small${a.on ? ' nv-primary' : ''}`}
        data-testid={`alignement-cellules-${mid}`}
        aria-pressed={a.on}
        title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
        onClick={() => a.toggle(p.displayed[0])}
      >
        {a.count > 0 ? `Alignement (${a.count})` : 'Alignement'}
      </button>
      <button type="button" class="nv-btn nv-small" data-testid={`apercu-${mid}`} disabled={empty} onClick={() => docs.openListPreview(p.displayed)}>
        Aperçu
      </button>
      <button type="button" class="nv-btn nv-small" data-testid={`fiche-vierge-${mid}`} onClick={() => void docs.blankForm()}>
        Fiche vierge
      </button>
    </div>
  );

  return (
    <>
      {/* Outside the drawer: the chooser answers after the drawer has closed. */}
      {p.canWrite && (
        <input
          ref={fileRef}
          type="file"
          accept=".csv,text/csv"
          hidden
          aria-label="Fichier CSV à importer"
          data-testid={`csv-fichier-${mid}`}
          onChange={(e) => {
            const input = e.currentTarget as HTMLInputElement;
            const file = input.files?.[0];
            // Cleared at once so that the same file can be chosen again.
            input.value = '';
            void docs.importCsv(file);
          }}
        />
      )}
      {p.phone ? (
        <>
          <button
            type="button"
            class="nv-btn"
            data-testid="btn-outils-mobile"
            aria-expanded={docs.toolsOpen}
            onClick={() => docs.setToolsOpen(!docs.toolsOpen)}
          >
            {` Outils ${docs.toolsOpen ? '▴' : '▾'}`}
          </button>
          {docs.toolsOpen && tools}
        </>
      ) : (
        tools
      )}
      {a.on && (
        <AlignmentToolbar
          target={a.target}
          scope={a.scope}
          active={a.active}
          onScope={a.setScope}
          onH={a.onH}
          onV={a.onV}
          onPad={a.onPad}
          onReset={a.onReset}
        />
      )}
    </>
  );
}
