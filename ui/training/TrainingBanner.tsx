// Shown at the top of every screen while training mode is on, with the only way out of it.
export function TrainingBanner(props: { onLeave: () => void }) {
  return (
    <div class="tr-banner" role="status" data-testid="bandeau-formation">
      <span>Mode formation — Données fictives isolées</span>
      <button type="button" onClick={props.onLeave}>
        Revenir au mode opérationnel
      </button>
    </div>
  );
}
