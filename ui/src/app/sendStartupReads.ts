// The page's first script: built as an entry of its own (vite.config.ts) and
// run by the document before the application's script, so that the reads the
// first screen waits for leave while the browser still compiles the
// application; the program answers them meanwhile. The application imports
// this module first as well (the same module, run once), which is how the
// reads leave under the development server.
import { sendStartupReads } from './startupSend';

sendStartupReads();

// The browser's locale data loads beside the page's thread (see the worker).
if (typeof Worker !== 'undefined') new Worker(new URL('./localeWarmup.worker.ts', import.meta.url), { type: 'module' });
