import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { CatalogSettingsDialog } from './CatalogSettingsDialog';
import { categoryRecord, unitRecord } from '../../test/records';
import type { CatalogLookups } from './productRecords';

vi.mock('../../api/client', () => ({
  saveUnit: vi.fn(),
  saveCategory: vi.fn(),
  deleteCatalogEntry: vi.fn(),
}));

const mocked = vi.mocked(api);

const STORED: CatalogLookups = {
  units: [unitRecord({ id: 'u1', name: 'Piece', symbol: 'pcs', isSystem: true }), unitRecord({ id: 'u2', name: 'Box', symbol: 'box' })],
  categories: [categoryRecord({ id: 'k1', name: 'Hardware' })],
  taxes: [],
};

const changes: CatalogLookups[] = [];

/** The opener: holds the lookups and replaces them with each answer. */
function Opener() {
  const [lookups, setLookups] = useState(STORED);
  return (
    <CatalogSettingsDialog
      lookups={lookups}
      onClose={() => undefined}
      onChange={(next) => {
        changes.push(next);
        setLookups(next);
      }}
    />
  );
}

function renderDialog() {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <Opener />
    </AppContextHarness>,
  );
  return userEvent.setup({ delay: null });
}

const units = () => within(screen.getByRole('region', { name: 'Units' }));
const categories = () => within(screen.getByRole('region', { name: 'Categories' }));
/** The button of a list row, found by its label and the entry that describes it. */
const rowButton = (section: ReturnType<typeof units>, label: 'Edit' | 'Delete', entry: string) => {
  const found = section.getAllByRole('button', { name: label, description: entry });
  expect(found).toHaveLength(1);
  return found[0]!;
};

beforeEach(() => {
  vi.clearAllMocks();
  changes.length = 0;
});

describe('the catalogue settings dialog', () => {
  it('adds a unit as typed, shows the answered list and empties the form', async () => {
    mocked.saveUnit.mockResolvedValue({ ...STORED, units: [...STORED.units, unitRecord({ id: 'u3', name: 'Kilogram', symbol: 'kg' })] });
    const user = renderDialog();
    expect(screen.getByRole('dialog', { name: 'Catalog settings' })).toBeInTheDocument();
    await user.type(units().getByRole('textbox', { name: 'Name' }), ' Kilogram ');
    await user.type(units().getByRole('textbox', { name: 'Symbol' }), 'kg');
    await user.click(units().getByRole('button', { name: 'Add' }));
    expect(mocked.saveUnit).toHaveBeenCalledWith({ companyId: 'c1', name: ' Kilogram ', symbol: 'kg' });
    expect(await units().findByText('Kilogram')).toBeInTheDocument();
    expect(changes).toHaveLength(1);
    expect(units().getByRole('textbox', { name: 'Name' })).toHaveValue('');
    expect(units().getByRole('textbox', { name: 'Symbol' })).toHaveValue('');
  });

  it('edits a category with its prefilled form and returns to adding after the save', async () => {
    mocked.saveCategory.mockResolvedValue({ ...STORED, categories: [categoryRecord({ id: 'k1', name: 'Tools' })] });
    const user = renderDialog();
    await user.click(rowButton(categories(), 'Edit', 'Hardware'));
    const name = categories().getByRole('textbox', { name: 'Name' });
    expect(name).toHaveValue('Hardware');
    await user.clear(name);
    await user.type(name, 'Tools');
    await user.click(categories().getByRole('button', { name: 'Save' }));
    expect(mocked.saveCategory).toHaveBeenCalledWith({ id: 'k1', companyId: 'c1', name: 'Tools' });
    expect(await categories().findByText('Tools')).toBeInTheDocument();
    expect(categories().getByRole('button', { name: 'Add' })).toBeInTheDocument();
    expect(categories().getByRole('textbox', { name: 'Name' })).toHaveValue('');
  });

  it.each([
    ['the command’s message', { code: 'conflict', message: 'That change conflicts with the current record state.' }, 'That change conflicts with the current record state.'],
    ['the fallback for a plain-text refusal', 'invalid args `input` for command `unit_save`', 'The catalog entry could not be saved.'],
  ])('a refused save shows %s, keeps the typed values and the list', async (_name, failure, shown) => {
    mocked.saveUnit.mockRejectedValue(failure);
    const user = renderDialog();
    await user.type(units().getByRole('textbox', { name: 'Name' }), 'Box');
    await user.type(units().getByRole('textbox', { name: 'Symbol' }), 'bx');
    await user.click(units().getByRole('button', { name: 'Add' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(units().getByRole('textbox', { name: 'Name' })).toHaveValue('Box');
    expect(units().getByRole('button', { name: 'Add' })).toBeEnabled();
    expect(changes).toEqual([]);
  });

  it('never deletes a system unit', () => {
    renderDialog();
    expect(rowButton(units(), 'Delete', 'Piece')).toBeDisabled();
    expect(rowButton(units(), 'Edit', 'Piece')).toBeEnabled();
    expect(rowButton(units(), 'Delete', 'Box')).toBeEnabled();
  });

  it('deletes after the page’s own confirmation, from the keyboard; cancelling deletes nothing', async () => {
    const browserConfirm = vi.spyOn(window, 'confirm');
    mocked.deleteCatalogEntry.mockResolvedValue({ ...STORED, categories: [] });
    const user = renderDialog();
    await user.click(rowButton(categories(), 'Delete', 'Hardware'));
    let confirmation = screen.getByRole('dialog', { name: 'Delete Hardware?' });
    expect(confirmation).toHaveAccessibleDescription('Delete Hardware? Existing items and documents will keep their historical references.');
    await user.click(within(confirmation).getByRole('button', { name: 'Cancel' }));
    expect(mocked.deleteCatalogEntry).not.toHaveBeenCalled();

    rowButton(categories(), 'Delete', 'Hardware').focus();
    await user.keyboard('{Enter}');
    confirmation = screen.getByRole('dialog', { name: 'Delete Hardware?' });
    expect(within(confirmation).getByRole('button', { name: 'Delete' })).toHaveFocus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Delete Hardware?' })).toBeNull());
    expect(mocked.deleteCatalogEntry).toHaveBeenCalledWith('c1', 'category', 'k1');
    expect(categories().queryByText('Hardware')).toBeNull();
    expect(browserConfirm).not.toHaveBeenCalled();
  });

  it('labels each row’s buttons Edit and Delete and offers no way out of editing but saving or closing', async () => {
    const user = renderDialog();
    expect(categories().getByRole('button', { name: 'Edit', description: 'Hardware' })).toHaveClass('icon-button');
    expect(categories().getByRole('button', { name: 'Delete', description: 'Hardware' })).toHaveClass('icon-button', 'delete-button');
    await user.click(rowButton(units(), 'Edit', 'Box'));
    expect(units().getByRole('textbox', { name: 'Symbol' })).toHaveValue('box');
    expect(units().getAllByRole('button').map((button) => button.textContent || button.getAttribute('aria-label'))).toEqual([
      'Save',
      'Edit',
      'Delete',
      'Edit',
      'Delete',
    ]);
  });

  it('while a save runs waits only with the submit buttons; editing and deleting stay usable', async () => {
    let answer: (lookups: CatalogLookups) => void = () => undefined;
    mocked.saveUnit.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const user = renderDialog();
    await user.type(units().getByRole('textbox', { name: 'Name' }), 'Kilogram');
    await user.type(units().getByRole('textbox', { name: 'Symbol' }), 'kg');
    await user.click(units().getByRole('button', { name: 'Add' }));
    expect(units().getByRole('button', { name: 'Add' })).toBeDisabled();
    expect(categories().getByRole('button', { name: 'Add' })).toBeDisabled();
    for (const [section, entry] of [[units(), 'Box'], [categories(), 'Hardware']] as const) {
      expect(rowButton(section, 'Edit', entry)).toBeEnabled();
      expect(rowButton(section, 'Delete', entry)).toBeEnabled();
    }
    await user.click(rowButton(categories(), 'Edit', 'Hardware'));
    expect(categories().getByRole('textbox', { name: 'Name' })).toHaveValue('Hardware');
    answer(STORED);
    await waitFor(() => expect(units().getByRole('button', { name: 'Add' })).toBeEnabled());
    // The unit's save returns the units to adding and leaves the category being edited.
    expect(categories().getByRole('button', { name: 'Save' })).toBeEnabled();
  });
});
