import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { LANGUAGE_OPTIONS, loadLanguage } from '../i18n/catalog';

// Screens load on demand; on a busy machine that can take more than the
// default second, so waits allow fifteen (a wait ends as soon as its
// condition holds; only a failing one takes that long).
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => {
  cleanup();
});

// The page loads a language when the payload asks for it; tests switch
// languages freely, so every dictionary is there from the start.
await Promise.all(LANGUAGE_OPTIONS.map((option) => loadLanguage(option.value)));
