import { afterEach, describe, expect, it } from 'vitest';
import { tabStopBeside } from './focus';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the stop Tab reaches beside a field', () => {
  it.each<[string, string, boolean, string | null]>([
    ['the next control, past disabled, hidden and unfocusable ones', '<input id="from"><button disabled></button><span hidden><input></span><div tabindex="-1"></div><select id="to"></select>', false, 'to'],
    ['the previous control going back', '<textarea id="to"></textarea><input id="from">', true, 'to'],
    ['a control of the open dialog, never one behind it', '<button id="behind"></button><div role="dialog" aria-modal="true"><input id="from"></div>', false, null],
    ['a focusable region', '<input id="from"><div id="to" tabindex="0"></div>', false, 'to'],
  ])('is %s', (_case, html, backwards, expected) => {
    document.body.innerHTML = html;
    const next = tabStopBeside(document.getElementById('from')!, backwards);
    expect(next?.id ?? null).toBe(expected);
  });
});
