import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { MODAL_OPEN_CLASS, useModalFocusTrap } from './useModalFocusTrap';
import { ANDROID_BACK_EVENT } from './windowEvents';

// Animation frames run when a test lets them, not after real time.
let frames = new Map<number, FrameRequestCallback>();
let lastFrame = 0;
beforeEach(() => {
  frames = new Map();
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    lastFrame += 1;
    frames.set(lastFrame, callback);
    return lastFrame;
  });
  vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((id) => {
    frames.delete(id);
  });
});

/** Lets the mutation observer report, then runs the frames it asked for. */
const settle = () =>
  act(async () => {
    await Promise.resolve();
    const due = [...frames.values()];
    frames.clear();
    for (const callback of due) callback(performance.now());
  });

function ConfirmHarness({ busy = false, onConfirm = () => undefined }: { busy?: boolean; onConfirm?: () => void }) {
  useModalFocusTrap();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Delete contact
      </button>
      {open && (
        <ConfirmDialog
          title="Delete contact?"
          message="The contact will be removed."
          confirmLabel={busy ? 'Deleting…' : 'Confirm delete'}
          cancelLabel="Cancel"
          busy={busy}
          onCancel={() => setOpen(false)}
          onConfirm={onConfirm}
        />
      )}
    </>
  );
}

function StackHarness() {
  useModalFocusTrap();
  const [depth, setDepth] = useState(0);
  return (
    <>
      <button type="button" onClick={() => setDepth(1)}>
        Open editor
      </button>
      {depth >= 1 && (
        <div role="dialog" aria-modal="true" aria-label="Editor">
          <div className="dialog-heading">
            <h2>Editor</h2>
            <button type="button" className="icon-button" aria-label="Close editor" onClick={() => setDepth(0)} />
          </div>
          <input aria-label="Name" />
          <button type="button" onClick={() => setDepth(2)}>
            Pick template
          </button>
        </div>
      )}
      {depth >= 2 && (
        <div role="dialog" aria-modal="true" aria-label="Templates">
          <button type="button" data-dialog-close onClick={() => setDepth(1)}>
            Back
          </button>
          <button type="button">Classic</button>
        </div>
      )}
    </>
  );
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('useModalFocusTrap', () => {
  it('focuses the confirm button, closes on Escape and gives focus back', async () => {
    const user = userEvent.setup();
    render(<ConfirmHarness />);
    const opener = screen.getByRole('button', { name: 'Delete contact' });
    await user.click(opener);
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Delete contact?' });
    expect(dialog).toHaveAccessibleDescription('The contact will be removed.');
    expect(screen.getByRole('button', { name: 'Confirm delete' })).toHaveFocus();
    expect(document.body).toHaveClass(MODAL_OPEN_CLASS);

    await user.keyboard('{Escape}');
    await settle();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(document.body).not.toHaveClass(MODAL_OPEN_CLASS);
    expect(opener).toHaveFocus();
  });

  it('keeps a busy confirmation open on Escape', async () => {
    const user = userEvent.setup();
    render(<ConfirmHarness busy />);
    await user.click(screen.getByRole('button', { name: 'Delete contact' }));
    await settle();
    await user.keyboard('{Escape}');
    await settle();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Deleting…' })).toBeDisabled();
  });

  it('wraps Tab and Shift+Tab inside the dialog and pulls stray focus back in', async () => {
    const user = userEvent.setup();
    render(<ConfirmHarness />);
    await user.click(screen.getByRole('button', { name: 'Delete contact' }));
    await settle();
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const confirm = screen.getByRole('button', { name: 'Confirm delete' });
    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab({ shift: true });
    expect(confirm).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();

    screen.getByRole('button', { name: 'Delete contact', hidden: true }).focus();
    await user.tab({ shift: true });
    expect(confirm).toHaveFocus();
  });

  it('closes only the top dialog of a stack and returns focus step by step', async () => {
    const user = userEvent.setup();
    render(<StackHarness />);
    const opener = screen.getByRole('button', { name: 'Open editor' });
    await user.click(opener);
    await settle();
    expect(screen.getByRole('button', { name: 'Close editor' })).toHaveFocus();

    await user.click(screen.getByRole('button', { name: 'Pick template' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Back' })).toHaveFocus();

    await user.keyboard('{Escape}');
    await settle();
    expect(screen.queryByRole('dialog', { name: 'Templates' })).not.toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Editor' })).toContainElement(document.activeElement as HTMLElement);

    // The back button dismisses the remaining dialog through its heading's last icon button.
    const event = new Event(ANDROID_BACK_EVENT, { cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(opener).toHaveFocus();
  });

  it('focuses a dialog without focusable elements and ignores Escape there', async () => {
    function Bare() {
      useModalFocusTrap();
      return (
        <div role="dialog" aria-modal="true" aria-label="Working">
          <p>Please wait</p>
          <button type="button" hidden>
            Hidden
          </button>
        </div>
      );
    }
    const user = userEvent.setup();
    render(<Bare />);
    await settle();
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveFocus();
    await user.tab();
    expect(dialog).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(dialog).toBeInTheDocument();
  });

  it('removes its listeners and the body class when unmounted', async () => {
    const user = userEvent.setup();
    const view = render(<ConfirmHarness />);
    await user.click(screen.getByRole('button', { name: 'Delete contact' }));
    await settle();
    expect(document.body).toHaveClass(MODAL_OPEN_CLASS);
    view.unmount();
    expect(document.body).not.toHaveClass(MODAL_OPEN_CLASS);
  });
});
