import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as workspace from '../../api/productWorkspace';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { fieldRules } from '../common/fieldRules';
import { ProductVariablesDialog } from './ProductVariablesDialog';

vi.mock('../../api/productWorkspace', async (original) => ({
  ...(await original<typeof import('../../api/productWorkspace')>()),
  productWorkspace: vi.fn(),
}));

const call = vi.mocked(workspace.productWorkspace);
const warranty = {
  key: 'warranty',
  variable: { archived: false, label: 'Warranty', variableType: 'single_select', required: false, searchable: true, options: ['1 year', '2 years'], value: '' },
  revision: 3,
};
let onVariable: (request: Record<string, unknown>) => unknown = () => ({ saved: true });

beforeEach(() => {
  vi.clearAllMocks();
  onVariable = () => ({ saved: true });
  call.mockImplementation(async (_company, request) => (request.action === 'variables' ? [warranty] : onVariable(request)) as never);
});

const open = () => {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <ProductVariablesDialog companyId="c1" onClose={vi.fn()} />
    </AppContextHarness>,
  );
  return userEvent.setup();
};
const sent = () => call.mock.calls.map(([, request]) => request).filter((request) => request.action === 'variable');

describe('ProductVariablesDialog', () => {
  it('saves a new select variable with only the non-empty option lines and no revision', async () => {
    const user = open();
    await screen.findByText('Warranty');
    await user.type(screen.getByRole('textbox', { name: /Variable label/ }), 'Origin');
    await user.type(screen.getByRole('textbox', { name: /Variable key/ }), 'origin');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Variable type' }), 'multi_select');
    await user.type(screen.getByRole('textbox', { name: 'Options (one per line)' }), 'Japan{Enter}{Enter}  {Enter}China{Enter}');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(sent()).toHaveLength(1));
    expect(sent()[0]).toEqual({
      action: 'variable',
      key: 'origin',
      delete: false,
      expectedRevision: null,
      variable: { archived: false, label: 'Origin', variableType: 'multi_select', required: false, searchable: true, options: ['Japan', 'China'], value: '' },
    });
    await waitFor(() => expect(screen.getByRole('textbox', { name: /Variable label/ })).toHaveValue(''));
  });

  it('takes the label’s and the key’s limits from the rules the program declares for them', async () => {
    open();
    await screen.findByText('Warranty');
    expect(screen.getByRole('textbox', { name: /Variable label/ })).toHaveAttribute('maxLength', String(fieldRules.ProductVariable.label.max));
    expect(screen.getByRole('textbox', { name: /Variable key/ })).toHaveAttribute('maxLength', String(fieldRules.ProductVariableAction.key.max));
  });

  it.each(['Origin', 'origin-country'])('cannot submit the key %s', async (key) => {
    const user = open();
    await user.type(screen.getByRole('textbox', { name: /Variable label/ }), 'Origin');
    await user.type(screen.getByRole('textbox', { name: /Variable key/ }), key);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(sent()).toHaveLength(0);
  });

  it('deletes only after the confirmation dialog, and keeps a variable in use listed with the in-use message', async () => {
    onVariable = () => {
      throw { code: 'product_sync', message: 'productSync.variableUsed' };
    };
    const user = open();
    await user.click(await screen.findByRole('button', { name: 'Edit Warranty' }));
    expect(screen.getByRole('textbox', { name: /Variable key/ })).toHaveAttribute('readonly');
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete Warranty?' });
    await user.click(within(confirm).getByRole('button', { name: 'Cancel' }));
    expect(sent()).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await user.click(within(screen.getByRole('dialog', { name: 'Delete Warranty?' })).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(sent()).toHaveLength(1));
    expect(sent()[0]).toMatchObject({ key: 'warranty', delete: true, expectedRevision: 3 });
    expect(await screen.findByRole('alert')).toHaveTextContent('This Variable is used by a product or variant.');
    expect(screen.getByText('Warranty')).toBeInTheDocument();
  });
});
