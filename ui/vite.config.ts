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
 * Asks, from the document, for the application's script and the scripts it
 * imports, which the small first script loads on demand: they arrive while
 * the first script runs instead of after it.
 */
function preloadApplication(entry: string): Plugin {
  return {
    name: 'tallowen-preload-application',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        const bundle = context.bundle;
        if (bundle === undefined) return [];
        const chunks = Object.values(bundle).flatMap((output) => (output.type === 'chunk' ? [output] : []));
        const application = chunks.find((chunk) => chunk.facadeModuleId?.endsWith(entry));
        if (application === undefined) throw new Error(`no chunk for ${entry}`);
        const files = new Set<string>();
        const styles = new Set<string>();
        const visit = (fileName: string) => {
          if (files.has(fileName)) return;
          files.add(fileName);
          const chunk = chunks.find((candidate) => candidate.fileName === fileName);
          chunk?.viteMetadata?.importedCss.forEach((style) => styles.add(style));
          chunk?.imports.forEach(visit);
        };
        visit(application.fileName);
        const entries = chunks.filter((chunk) => chunk.isEntry);
        const entryFiles = new Set(
          entries.flatMap((chunk) => [chunk.fileName, ...chunk.imports, ...(chunk.viteMetadata?.importedCss ?? [])]),
        );
        // Its styles too, so that loading the application waits for no further request.
        const links = (rel: string, names: Iterable<string>) =>
          [...names]
            .filter((fileName) => !entryFiles.has(fileName))
            .map((fileName) => ({ tag: 'link', attrs: { rel, crossorigin: true, href: `/${fileName}` }, injectTo: 'head' as const }));
        return [...links('stylesheet', styles), ...links('modulepreload', files)];
      },
    },
  };
}

const repositoryRoot = fileURLToPath(new URL('..', import.meta.url));

export default defineConfig({
  plugins: [react(), desktopRuntimeMarker(), preloadApplication('/src/app/startPage.tsx')],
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
