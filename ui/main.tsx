import { render } from 'preact';

function Accueil() {
  return <main data-testid="app-racine">ORVELA Norvane</main>;
}

render(<Accueil />, document.getElementById('app')!);
