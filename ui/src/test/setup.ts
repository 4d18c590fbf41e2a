import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Screens load on demand; on a busy machine that can take more than the
// default second, so waits allow five.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
});
