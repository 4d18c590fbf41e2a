import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dropSearchOpenUnless, installSearchOpenInbox, useGlobalSearchOpen } from './searchOpenInbox';
import { GLOBAL_SEARCH_OPEN_EVENT, type GlobalSearchOpenDetail } from './windowEvents';
import { customerRecord } from '../test/records';

const CONTACT: GlobalSearchOpenDetail = { route: 'customers', entity: 'customer', query: 'ai', customer: customerRecord({ id: 'k1' }) };
const send = (detail: GlobalSearchOpenDetail) => window.dispatchEvent(new CustomEvent(GLOBAL_SEARCH_OPEN_EVENT, { detail }));

function Receiver({ onOpen }: { onOpen: (detail: GlobalSearchOpenDetail) => void }) {
  useGlobalSearchOpen('customers', 'customer', onOpen);
  return null;
}

let uninstall: () => void = () => undefined;
afterEach(() => uninstall());

describe('the search-open inbox', () => {
  it('hands a record to the mounted screen once', () => {
    uninstall = installSearchOpenInbox();
    const onOpen = vi.fn();
    const { unmount } = render(<Receiver onOpen={onOpen} />);
    send(CONTACT);
    send({ ...CONTACT, route: 'products', entity: 'item' });
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(onOpen).toHaveBeenCalledWith(CONTACT);
    unmount();
    const later = vi.fn();
    render(<Receiver onOpen={later} />);
    expect(later).not.toHaveBeenCalled();
  });

  it('keeps a record chosen before its screen mounted, unless the user went elsewhere first', () => {
    uninstall = installSearchOpenInbox();
    send(CONTACT);
    const onOpen = vi.fn();
    const { unmount } = render(<Receiver onOpen={onOpen} />);
    expect(onOpen).toHaveBeenCalledWith(CONTACT);
    unmount();

    send(CONTACT);
    dropSearchOpenUnless('dashboard');
    const late = vi.fn();
    render(<Receiver onOpen={late} />);
    expect(late).not.toHaveBeenCalled();
  });
});
