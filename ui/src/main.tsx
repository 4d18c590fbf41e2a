// The application's script. Its first import is the page's first script,
// which the document has already run before this one (it sends the reads
// the first screen waits for); the page renders once its stylesheet, which
// the document loads beside this script without waiting on it (see
// vite.config.ts), is applied.
import './app/sendStartupReads';
import '@fontsource-variable/inter';
import './styles/index.css';
import { applyPreloadedStyles } from './app/pageStyles';
import { startPage } from './app/startPage';

void applyPreloadedStyles().then(() => startPage());
