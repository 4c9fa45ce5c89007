// The offline help: a getting-started tab and one tab per module, generated from the catalogue.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { ModuleDefinition } from '../domain/types';
import { Icon } from '../kit/Icon';
import { APPLICATION } from './issuer';
import { GETTING_STARTED, helpTabLabel, moduleHelp, type Run } from './help';
import './training.css';

export interface HelpScreenProps {
  modules: readonly ModuleDefinition[];
  onOpenModule: (moduleId: string) => void;
  onOpenTraining: () => void;
}

const START_TAB = 'prise-en-main';

function Runs({ runs }: { runs: readonly Run[] }) {
  return <>{runs.map((r, i) => (r.gras ? <strong key={i}>{r.texte}</strong> : r.texte))}</>;
}

export function HelpScreen(p: HelpScreenProps) {
  const [tab, setTab] = useState(START_TAB);
  const current = p.modules.find((m) => m.id === tab);
  return (
    <section class="tr-screen" data-testid="ecran-aide">
      <div class="tr-help-head">
        <div>
          <h2 class="nv-screen-title">Aide interactive hors ligne — {APPLICATION.nom}</h2>
          <p class="nv-muted tr-help-sub">Guide pas-à-pas disponible sans Internet</p>
        </div>
        <button type="button" class="nv-btn nv-primary" data-testid="aide-ouvrir-formation" onClick={p.onOpenTraining}>
          <Icon name="formation" size={16} />
          Ouvrir la Formation
        </button>
      </div>
      <div class="tr-tabs" role="group" aria-label="Rubriques de l'aide">
        <TabButton selected={tab === START_TAB} testId="aide-onglet-prise-en-main" onClick={() => setTab(START_TAB)}>
          Prise en main
        </TabButton>
        {p.modules.map((m) => (
          <TabButton key={m.id} selected={tab === m.id} testId={`aide-onglet-${m.id}`} onClick={() => setTab(m.id)}>
            <Icon name={m.icone} size={15} />
            {helpTabLabel(m)}
          </TabButton>
        ))}
      </div>
      {current ? (
        <ModulePage def={current} onOpen={() => p.onOpenModule(current.id)} />
      ) : (
        GETTING_STARTED.map((card, i) => (
          <article key={card.titre} class="nv-card tr-help-card">
            <h3>{`${i + 1}. ${card.titre}`}</h3>
            <p>
              <Runs runs={card.corps} />
            </p>
          </article>
        ))
      )}
    </section>
  );
}

function TabButton(p: { selected: boolean; testId: string; onClick: () => void; children: ComponentChildren }) {
  return (
    <button type="button" class={`nv-btn${p.selected ? ' nv-primary' : ''}`} aria-pressed={p.selected} data-testid={p.testId} onClick={p.onClick}>
      {p.children}
    </button>
  );
}

function ModulePage({ def, onOpen }: { def: ModuleDefinition; onOpen: () => void }) {
  const h = moduleHelp(def);
  return (
    <article class="nv-card tr-help-card" data-testid={`aide-module-${def.id}`}>
      <h3>{h.titre}</h3>
      <p>
        Objet géré : <strong>{h.objet}</strong> · Document associé : <strong>{h.document}</strong>.
      </p>
      <ol class="tr-steps">
        {h.etapes.map((runs, i) => (
          <li key={i}>
            <Runs runs={runs} />
          </li>
        ))}
      </ol>
      <button type="button" class="nv-btn nv-primary" data-testid={`aide-ouvrir-${def.id}`} onClick={onOpen}>
        <Icon name={def.icone} size={16} />
        {`Ouvrir ${def.nom}`}
      </button>
    </article>
  );
}
