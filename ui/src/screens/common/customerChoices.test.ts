import { afterEach, describe, expect, it, vi } from 'vitest';
import { UnreadableAnswer } from '../../api/answers';
import { customerPage, customerRecord, without } from '../../test/records';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { listCustomerChoices } from './customerChoices';

afterEach(() => {
  setDesktopRuntime(false);
  vi.unstubAllGlobals();
});

describe('the customer choice', () => {
  it('offers each listed contact by the name it is shown with', async () => {
    programAnswers({
      customer_list: customerPage([
        customerRecord({ id: 'cu1', displayName: 'Acme Sdn Bhd' }),
        customerRecord({ id: 'cu2', customerType: 'individual', displayName: '', firstName: 'Siti', lastName: 'Aminah' }),
      ]),
    });
    await expect(listCustomerChoices('co')).resolves.toEqual([
      { id: 'cu1', name: 'Acme Sdn Bhd' },
      { id: 'cu2', name: 'Siti Aminah' },
    ]);
  });

  it('refuses a contact without its shown name instead of offering a blank one', async () => {
    programAnswers({ customer_list: { ...customerPage([customerRecord()]), items: [without(customerRecord(), 'displayName')] } });
    const read = listCustomerChoices('co');
    await expect(read).rejects.toBeInstanceOf(UnreadableAnswer);
    await expect(read).rejects.toMatchObject({ command: 'customer_list', path: '$.items[0].displayName' });
  });
});
