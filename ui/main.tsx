import { render } from 'preact';
import './shell/theme.css';
import './shell/shell.css';
import { App } from './shell/App';

render(<App />, document.getElementById('root')!);
