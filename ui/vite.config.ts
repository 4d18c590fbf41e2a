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

const repositoryRoot = fileURLToPath(new URL('..', import.meta.url));

export default defineConfig({
  plugins: [react(), desktopRuntimeMarker(), preloadStylesheets()],
  server: {
    // services.json lives in the repository's config folder, shared with the back end.
    fs: { allow: [repositoryRoot] },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The content-security policy forbids inline code: never inline assets as data URLs into scripts.
    assetsInlineLimit: 0,
    sourcemap: false,
    rollupOptions: {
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
    testTimeout: 30000,
  },
});
