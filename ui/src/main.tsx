// The page's first script: small, so that it runs as soon as it arrives. It
// sends the reads the first screen waits for, then loads the application,
// whose script the document already asked for (see vite.config.ts), while
// the program answers.
import '@fontsource-variable/inter';
import './styles/index.css';
import { sendStartupReads } from './app/startupReads';

sendStartupReads();
void import('./app/startPage').then(({ startPage }) => startPage());
