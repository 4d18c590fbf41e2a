import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GlobalSearch } from './GlobalSearch';
import { renderWithApp, testAppContext, testPayload } from './testing';
import { GLOBAL_SEARCH_OPEN_EVENT, type GlobalSearchOpenDetail } from './windowEvents';

const client = vi.hoisted(() => ({
  listDocuments: vi.fn(),
  listCustomers: vi.fn(),
  listItems: vi.fn(),
}));
vi.mock('../api/client', () => client);

const INVOICES = { items: [{ id: 'inv-1', number: 'INV-0007', customerName: 'Siti Rahman' }, { id: 'inv-2', customerName: 'Lim Wei' }] };
const QUOTES = { items: [{ id: 'q-1', number: 'QUO-0003', customerName: 'Siti Rahman' }] };
const CUSTOMERS = {
  items: [
    { id: 'cu-1', displayName: 'Siti Rahman', email: 'siti@example.my' },
    { id: 'cu-2', displayName: '', firstName: 'Aminah', lastName: 'Yusof', email: '' },
  ],
};
const ITEMS = {
  items: [
    { id: 'it-1', name: 'Site visit', itemType: 'service', sku: 'S-100' },
    { id: 'it-2', name: 'Solar panel', itemType: 'product', sku: '' },
  ],
};

function answerAll() {
  client.listDocuments.mockImplementation((_company: string, kind: string) => Promise.resolve(kind === 'invoice' ? INVOICES : QUOTES));
  client.listCustomers.mockResolvedValue(CUSTOMERS);
  client.listItems.mockResolvedValue(ITEMS);
}

const input = () => screen.getByRole<HTMLInputElement>('combobox');
const status = () => screen.getByRole('status');
const options = () => screen.queryAllByRole('option');
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// Events are sent directly (not through user-event, whose pauses wait on real
// timers): the timing of the search is what these tests control.
const user = {
  focus: () => act(() => input().focus()),
  click: (element: HTMLElement) => {
    if (element === input()) act(() => input().focus());
    fireEvent.click(element);
  },
  hover: (element: HTMLElement) => fireEvent.mouseEnter(element),
  /** Types character by character, 40 ms apart. */
  type: async (text: string) => {
    act(() => input().focus());
    for (const [index, character] of Array.from(text).entries()) {
      if (index > 0) await wait(40);
      fireEvent.change(input(), { target: { value: input().value + character } });
    }
  },
  key: (key: string) => fireEvent.keyDown(document.activeElement ?? document.body, { key }),
};

function setup(locale: 'en' | 'ms-MY' = 'en') {
  const onNavigate = vi.fn();
  const context = testAppContext({ bootstrap: testPayload({ locale }) });
  const view = renderWithApp(<GlobalSearch companyId="c1" onNavigate={onNavigate} />, context);
  return { onNavigate, view };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  for (const fn of Object.values(client)) fn.mockReset();
  answerAll();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('GlobalSearch', () => {
  it('shows the hint and sends nothing for fewer than two characters', async () => {
    setup();
    expect(input()).toHaveAccessibleName('Search Tallowen');
    user.click(input());
    expect(input()).toHaveAttribute('aria-expanded', 'true');
    expect(status()).toHaveTextContent('Enter at least 2 characters');
    await user.type(' a ');
    await wait(500);
    expect(client.listDocuments).not.toHaveBeenCalled();
    expect(status()).toHaveTextContent('Enter at least 2 characters');
  });

  it('searches for one Chinese, Japanese or Korean character, never for one other character', async () => {
    const cases: [string, boolean][] = [
      ['林', true],
      ['カ', true],
      ['김', true],
      ['a', false],
      ['é', false],
      ['7', false],
    ];
    for (const [text, searched] of cases) {
      client.listCustomers.mockClear();
      const { view } = setup();
      await user.type(text);
      await wait(200);
      expect(client.listCustomers.mock.calls.length, text).toBe(searched ? 1 : 0);
      if (searched) expect(client.listCustomers).toHaveBeenCalledWith('c1', expect.objectContaining({ search: text }));
      view.unmount();
    }
  });

  it('closes its drop-down and hint when focus leaves the field', async () => {
    const { view } = setup();
    const after = document.createElement('button');
    view.container.append(after);
    user.click(input());
    expect(status()).toHaveTextContent('Enter at least 2 characters');
    act(() => after.focus());
    expect(input()).toHaveAttribute('aria-expanded', 'false');
    expect(screen.getByRole('group', { hidden: true })).not.toBeVisible();
  });

  it('points aria-controls at its list whether the drop-down is closed, open without results or open with them', async () => {
    setup();
    const controlled = () => document.getElementById(input().getAttribute('aria-controls') ?? '');
    expect(controlled()).toHaveAttribute('role', 'listbox');
    user.click(input());
    expect(controlled()).not.toBeNull();
    await user.type('acme');
    await wait(180);
    expect(controlled()).toBeVisible();
    expect(options().length).toBeGreaterThan(0);
  });

  it('sends one set of four requests per pause in typing, for the trimmed final text', async () => {
    setup();
    await user.type(' sit');
    expect(status()).toHaveTextContent('Searching local records…');
    await wait(179);
    expect(client.listDocuments).not.toHaveBeenCalled();
    await wait(1);
    expect(client.listDocuments).toHaveBeenCalledTimes(2);
    const documentInput = { search: 'sit', limit: 4, offset: 0, status: null, archived: false, sortBy: null, sortDirection: 'asc' };
    expect(client.listDocuments).toHaveBeenCalledWith('c1', 'invoice', documentInput);
    expect(client.listDocuments).toHaveBeenCalledWith('c1', 'quote', documentInput);
    expect(client.listCustomers).toHaveBeenCalledWith('c1', {
      search: 'sit',
      limit: 4,
      offset: 0,
      customerType: null,
      currencyCode: null,
      includeArchived: false,
      archivedOnly: false,
      fieldFilters: {},
    });
    expect(client.listItems).toHaveBeenCalledWith('c1', {
      search: 'sit',
      limit: 4,
      offset: 0,
      itemType: null,
      status: 'active',
      categoryId: '',
      sort: 'newest',
    });
  });

  it('lists invoices, quotes, contacts and items in order with their titles and details', async () => {
    setup();
    await user.type('si');
    await wait(200);
    expect(status()).toHaveTextContent('7 search results');
    const lines = options().map((option) => [option.querySelector('strong')?.textContent, option.querySelector('small')?.textContent]);
    expect(lines).toEqual([
      ['INV-0007', 'Invoice · Siti Rahman'],
      ['Draft', 'Invoice · Lim Wei'],
      ['QUO-0003', 'Quote · Siti Rahman'],
      ['Siti Rahman', 'Contact · siti@example.my'],
      ['Aminah Yusof', 'Contact'],
      ['Site visit', 'Service · S-100'],
      ['Solar panel', 'Product'],
    ]);
    expect(options()[0]).toHaveAttribute('aria-selected', 'true');
    expect(input()).toHaveAttribute('aria-activedescendant', 'global-search-result-0');
  });

  it('fails the whole search when one request fails, and searches again on the next change', async () => {
    client.listDocuments.mockImplementation((_company: string, kind: string) =>
      kind === 'quote' ? Promise.reject({ code: 'internal', message: 'boom' }) : Promise.resolve(INVOICES),
    );
    setup();
    await user.type('si');
    await wait(200);
    expect(status()).toHaveTextContent('Search could not load local records.');
    expect(options()).toHaveLength(0);
    answerAll();
    await user.type('t');
    await wait(200);
    expect(options()).toHaveLength(7);
  });

  it('drops the answer of an abandoned search', async () => {
    let release!: (value: unknown) => void;
    client.listItems.mockReturnValueOnce(new Promise((resolve) => (release = resolve)));
    setup();
    await user.type('so');
    await wait(200);
    await user.type('l');
    release({ items: [{ id: 'old', name: 'Stale', itemType: 'product' }] });
    await wait(0);
    expect(status()).toHaveTextContent('Searching local records…');
    await wait(200);
    expect(screen.queryByText('Stale')).not.toBeInTheDocument();
    expect(options()).toHaveLength(7);
  });

  it.each([
    ['ArrowUp from the first line highlights the last', ['ArrowUp'], 6],
    ['ArrowDown twice moves by two', ['ArrowDown', 'ArrowDown'], 2],
    ['ArrowDown on the last line wraps to the first', ['ArrowUp', 'ArrowDown'], 0],
  ])('%s', async (_name, keys, expected) => {
    setup();
    await user.type('si');
    await wait(200);
    for (const key of keys) user.key(key);
    expect(options()[expected]).toHaveAttribute('aria-selected', 'true');
    expect(options()[expected]).toHaveClass('is-active');
    expect(input()).toHaveAttribute('aria-activedescendant', `global-search-result-${expected}`);
  });

  it('opens the highlighted result with Enter: navigates, then hands the record over', async () => {
    const received: GlobalSearchOpenDetail[] = [];
    const listener = (event: Event) => received.push((event as CustomEvent<GlobalSearchOpenDetail>).detail);
    window.addEventListener(GLOBAL_SEARCH_OPEN_EVENT, listener);
    const { onNavigate } = setup();
    await user.type(' siti ');
    await wait(200);
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) user.key(key);
    expect(onNavigate).toHaveBeenCalledWith('customers');
    expect(received).toEqual([]);
    expect(input()).toHaveValue('');
    expect(input()).toHaveAttribute('aria-expanded', 'false');
    expect(input()).toHaveFocus();
    await wait(0);
    expect(received).toEqual([{ route: 'customers', entity: 'customer', customer: CUSTOMERS.items[0], query: 'siti' }]);
    window.removeEventListener(GLOBAL_SEARCH_OPEN_EVENT, listener);
  });

  it('opens a document by click with its id', async () => {
    const received: GlobalSearchOpenDetail[] = [];
    const listener = (event: Event) => received.push((event as CustomEvent<GlobalSearchOpenDetail>).detail);
    window.addEventListener(GLOBAL_SEARCH_OPEN_EVENT, listener);
    const { onNavigate } = setup();
    await user.type('quo');
    await wait(200);
    user.hover(options()[2]!);
    expect(options()[2]).toHaveAttribute('aria-selected', 'true');
    user.click(options()[2]!);
    await wait(0);
    expect(onNavigate).toHaveBeenCalledWith('quotes');
    expect(received).toEqual([{ route: 'quotes', entity: 'document', id: 'q-1', query: 'quo' }]);
    window.removeEventListener(GLOBAL_SEARCH_OPEN_EVENT, listener);
  });

  it('closes on Escape keeping the text, and on a pointer press outside', async () => {
    setup();
    await user.type('si');
    user.key('Escape');
    expect(input()).toHaveValue('si');
    expect(input()).not.toHaveFocus();
    expect(input()).toHaveAttribute('aria-expanded', 'false');
    user.click(input());
    expect(input()).toHaveAttribute('aria-expanded', 'true');
    fireEvent.pointerDown(document.body);
    expect(input()).toHaveAttribute('aria-expanded', 'false');
  });

  it('searches again in the new company when the company changes', async () => {
    const { view } = setup();
    await user.type('si');
    await wait(200);
    view.rerender(<GlobalSearch companyId="c2" onNavigate={vi.fn()} />);
    await wait(200);
    expect(client.listItems).toHaveBeenLastCalledWith('c2', expect.objectContaining({ search: 'si' }));
  });

  it('counts one result in the singular', async () => {
    client.listDocuments.mockResolvedValue({ items: [] });
    client.listCustomers.mockResolvedValue({ items: [CUSTOMERS.items[0]] });
    client.listItems.mockResolvedValue({ items: [] });
    setup();
    await user.type('si');
    await wait(200);
    expect(status()).toHaveTextContent(/^1 search result$/);
  });

  it('counts results in the user’s language', async () => {
    client.listDocuments.mockResolvedValue({ items: [] });
    client.listItems.mockResolvedValue({ items: [ITEMS.items[0]] });
    setup('ms-MY');
    await user.type('si');
    await wait(200);
    expect(status()).toHaveTextContent('3 hasil carian');
    expect(options()[2]).toHaveTextContent('Perkhidmatan · S-100');
  });
});
