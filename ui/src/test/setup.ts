import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Screens load on demand; on a busy machine that can take more than the
// default second, so waits allow fifteen (a wait ends as soon as its
// condition holds; only a failing one takes that long).
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => {
  cleanup();
});
