/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

/**
 * Marks the built page as the one the Tallowen program serves: the command
 * client then talks to the program's bridge. `vite dev` leaves the marker out,
 * so a page opened from the development server answers from its preview store.
 */
function desktopRuntimeMarker(): Plugin {
  return {
    name: 'tallowen-desktop-runtime-marker',
    apply: 'build',
    transformIndexHtml() {
      return [{ tag: 'meta', attrs: { name: 'tallowen-runtime', content: 'desktop' }, injectTo: 'head' }];
    },
  };
}

/**
 * Turns the built document's stylesheets into preloads: they load beside the
 * script without holding back the parser, the script or the first paint, and
 * the script applies them before it renders (src/app/pageStyles.ts).
 */
function preloadStylesheets(): Plugin {
  return {
    name: 'tallowen-preload-stylesheets',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const stylesheet = /<link rel="stylesheet"([^>]*)>/g;
        if (!stylesheet.test(html)) throw new Error('the built document links no stylesheet');
        return html.replace(stylesheet, '<link rel="preload" as="style"$1>');
      },
    },
  };
}

/** The module that sends the first screen's reads, built as an entry of its own. */
const FIRST_SCRIPT = 'src/app/sendStartupReads.ts';
const FIRST_SCRIPT_NAME = 'startup';

/**
 * Puts the first script's file in front of the application's: a few
 * kilobytes that the browser fetches, compiles and runs while it still
 * compiles the application's script, so that the reads the first screen
 * waits for leave before the application runs. The application imports the
 * same module, which therefore runs once.
 */
function firstScript(): Plugin {
  return {
    name: 'tallowen-first-script',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        const chunk = Object.values(context.bundle ?? {}).find(
          (output) => output.type === 'chunk' && output.isEntry && output.name === FIRST_SCRIPT_NAME,
        );
        if (chunk === undefined) throw new Error('the first script was not built');
        return [{ tag: 'script', attrs: { type: 'module', crossorigin: true, src: `/${chunk.fileName}` }, injectTo: 'head-prepend' }];
      },
    },
  };
}

const repositoryRoot = fileURLToPath(new URL('..', import.meta.url));

export default defineConfig({
  plugins: [react(), desktopRuntimeMarker(), preloadStylesheets(), firstScript()],
  server: {
    // services.json lives in the repository's config folder, shared with the back end.
    fs: { allow: [repositoryRoot] },
  },
  // Workers (the PDF's page pictures) are modules, like the page's own scripts.
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The content-security policy forbids inline code: never inline assets as data URLs into scripts.
    assetsInlineLimit: 0,
    sourcemap: false,
    rollupOptions: {
      input: { index: fileURLToPath(new URL('index.html', import.meta.url)), [FIRST_SCRIPT_NAME]: fileURLToPath(new URL(FIRST_SCRIPT, import.meta.url)) },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    css: false,
    // Only a guard against a test that hangs: every wait inside a test is for
    // a state, and a test takes a few seconds at most on a quiet machine.
    testTimeout: 60_000,
  },
});
