// The lock changes only through its commands here, which announce every
// change to the lock screen: no other module of the page sends the lock's
// changing commands itself, or the lock screen would not follow.
import { describe, expect, it } from 'vitest';

const sources = import.meta.glob(['../../**/*.{ts,tsx}', '!../../**/*.test.{ts,tsx}', '!../../api/**'], { query: '?raw', import: 'default', eager: true }) as Record<string, string>;

describe('the way the lock changes', () => {
  it('is the lock commands of this folder, for every screen that sets, replaces or removes it', () => {
    const senders = Object.entries(sources)
      .filter(([, text]) => /\b(configureSecurity|disableSecurity|updateSecurity)\b|security_(configure|update|disable)/.test(text))
      .map(([path]) => path);
    expect(Object.keys(sources).length).toBeGreaterThan(100);
    expect(senders).toEqual(['./securityCommands.ts']);
  });
});
