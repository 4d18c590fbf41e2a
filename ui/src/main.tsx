// The application's script. Its first import is the page's first script,
// which the document has already run before this one (it sends the reads
// the first screen waits for); the page renders once its stylesheet, which
// the document loads beside this script without waiting on it (see
// vite.config.ts), is applied, and once the start-up reads have answered or
// a short while has passed: their answers most often arrive while this script
// is compiled, and the first screen is then drawn from them at once instead
// of after a start-up screen.
import './app/sendStartupReads';
import '@fontsource-variable/inter';
import './styles/index.css';
import { applyPreloadedStyles } from './app/pageStyles';
import { startPage } from './app/startPage';
import { startupReadsSettled } from './app/startupReads';

/** How long the first render waits for start-up reads still on their way. */
const STARTUP_READS_WAIT_MS = 150;

void Promise.all([applyPreloadedStyles(), startupReadsSettled(STARTUP_READS_WAIT_MS)]).then(() => startPage());
