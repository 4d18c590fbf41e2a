// Imported first by the page's script, so that the reads the first screen
// waits for leave as soon as the script starts to run: the program answers
// them while the rest of the script is evaluated and the first screen built.
import { sendStartupReads } from './startupReads';

sendStartupReads();
