// The page's first script: built as an entry of its own (vite.config.ts) and
// run by the document before the application's script, so that the reads the
// first screen waits for leave while the browser still compiles the
// application; the program answers them meanwhile. The application imports
// this module first as well (the same module, run once), which is how the
// reads leave under the development server.
import { sendStartupReads } from './startupReads';

sendStartupReads();

// The first number or date formatter of a page loads the browser's locale
// data, which takes tens of milliseconds: done here, it overlaps the
// compiling of the application instead of delaying the first screen, which
// formats money and months.
new Intl.NumberFormat(undefined, { style: 'currency', currency: 'USD' }).format(0);
new Intl.DateTimeFormat(undefined, { month: 'short' }).format(0);
