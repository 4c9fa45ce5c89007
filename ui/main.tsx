import { render } from 'preact';
import './shell/theme.css';
import './shell/shell.css';
import { App } from './shell/App';
import { beginStartup } from './shell/useStartup';

// Start-up steps are marked for the start-up bench (bench/startup.sh).
performance.mark?.('orvela-bundle');
beginStartup();
render(<App />, document.getElementById('root')!);
