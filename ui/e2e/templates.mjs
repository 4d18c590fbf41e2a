/* global document, window */
// Templates in the browser, on a fresh program: first-time setup picks a
// receipt design from its previews; in the template library the user
// customizes the default invoice design, sees a template with a script
// refused beside its HTML, saves a clean one, makes its heading bold in the
// design editor, leaves the editor with an
// unsaved change and finds it kept on return, sees the template in the
// library, and picks it as the company's default invoice template in the
// settings screen. What the page shows is checked against what the program
// stored. Screenshots go to test-results/.
import { join } from 'node:path';
import { command, openFreshProgram } from './company.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`templates: ${message}`);
}

const REFUSAL = 'Scripts, embedded pages, forms, and event handlers are not allowed.';

const CLEAN_HTML = `<div class="studio">
  <h1 class="studio-company">{{company.name}}</h1>
  <p class="studio-number">{{invoice.number}}</p>
  <div data-tallowen="lines"></div>
  <p class="studio-total">Total {{invoice.total}}</p>
</div>`;

const goTo = (page, route) => page.evaluate((hash) => (window.location.hash = hash), `#${route}`);

/** First-time setup with the Modern Receipt as the receipt default, chosen in its picker. */
async function onboardWithReceiptDesign(page, resultsDir) {
  await page.fill('input[name="name"]', 'Template Works');
  await page.getByRole('button', { name: /Continue/ }).click();
  await page.getByRole('button', { name: 'Choose the default receipt template' }).click();
  const picker = page.getByRole('dialog', { name: 'Select receipt template' });
  await picker.getByText('10 templates').waitFor();
  // The search field has the focus; typing narrows the grid.
  await page.keyboard.type('modern');
  await picker.getByText('1 template').waitFor();
  const option = picker.getByRole('button', { name: /Modern Receipt/ });
  await option.locator('iframe').waitFor();
  const previewCompany = await option.frameLocator('iframe').locator('.sheet-company').textContent();
  check(previewCompany === 'Template Works', `the receipt preview shows "${previewCompany}" for the company`);
  await page.screenshot({ path: join(resultsDir, 'templates-onboarding-picker.png') });
  await option.click();
  await picker.waitFor({ state: 'detached' });
  const card = await page.getByRole('button', { name: 'Choose the default receipt template' }).textContent();
  check(card.includes('Modern Receipt'), 'the receipt card does not name the chosen design');
  await page.getByRole('button', { name: 'Create company' }).click();
  await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
  const payload = await command(page, 'bootstrap_get');
  const profile = await command(page, 'company_profile_get', { companyId: payload.activeCompanyId });
  check(profile.defaultReceiptTemplateId === 'receipt:modern', 'the chosen receipt design was not stored');
  return payload.activeCompanyId;
}

/** Customizes the default invoice design into a stored template; answers the stored record. */
async function createTemplate(page, companyId, resultsDir) {
  await goTo(page, 'templates');
  await page.getByRole('heading', { level: 1, name: 'Template' }).waitFor();
  await page.getByRole('tab', { name: 'Invoice' }).click();
  const stage = page.getByRole('region', { name: 'Default' });
  await stage.getByRole('button', { name: 'Customize design' }).click();

  await page.getByRole('heading', { level: 1, name: 'Create Template' }).waitFor();
  const name = page.getByLabel('Template name');
  check((await name.inputValue()) === 'Default Custom', 'a customized design is not named after it');
  await name.fill('Studio Letterhead');
  const html = page.getByLabel('Template HTML');

  // A script is refused by the program; the refusal stands beside the field and the text stays.
  await html.fill(`${CLEAN_HTML}<script>window.parent.hacked = true</script>`);
  await page.getByRole('button', { name: 'Save template' }).click();
  await page.locator('.field-error').getByText(REFUSAL).waitFor();
  check((await html.getAttribute('aria-invalid')) === 'true', 'the refused HTML field is not marked');
  check((await html.inputValue()).includes('<script>'), 'the refused text was lost');
  check((await command(page, 'invoice_template_list', { companyId, documentType: 'invoice' })).length === 0, 'a refused template was stored');
  check((await page.evaluate(() => window.hacked)) === undefined, 'the preview ran a script');

  await html.fill(CLEAN_HTML);
  const preview = page.frameLocator('iframe[title="Live invoice preview"]');
  await preview.locator('.studio-company', { hasText: 'Template Works' }).waitFor();
  await page.screenshot({ path: join(resultsDir, 'templates-editor.png'), fullPage: true });
  await page.keyboard.press('Control+s');
  await page.getByRole('heading', { level: 1, name: 'Edit Template' }).waitFor();
  await page.locator('.app-toast-region').getByText('Template saved.').waitFor();
  const [record] = await command(page, 'invoice_template_list', { companyId, documentType: 'invoice' });
  check(record?.name === 'Studio Letterhead' && record.revision === 1, 'the saved template is not stored');

  // The design editor styles the clicked heading, and the source follows without the selection mark.
  await page.frameLocator('iframe.design-editor__frame').locator('.studio-company').click();
  await page.getByText('Selected: H1').waitFor();
  await page.getByRole('toolbar', { name: 'Template design tools' }).getByRole('button', { name: 'Bold' }).click();
  await page.waitForFunction(() => document.querySelector('textarea[name="htmlContent"]')?.value.includes('font-weight: 700'));
  check(!(await html.inputValue()).includes('data-tallowen-selected'), 'the selection mark reached the source');

  // An unsaved change survives leaving the editor and coming back.
  await page.getByLabel('Description').fill('Letterhead for studio work');
  await page.getByText('Unsaved changes').waitFor();
  await goTo(page, 'dashboard');
  await page.getByLabel('Template name').waitFor({ state: 'detached' });
  await goTo(page, 'template-editor');
  await page.getByText('Your unsaved changes to this template were kept.').waitFor();
  check((await page.getByLabel('Description').inputValue()) === 'Letterhead for studio work', 'the unsaved description was lost');
  await page.getByRole('button', { name: 'Save template' }).click();
  await page.getByText('All changes saved').waitFor();
  const [updated] = await command(page, 'invoice_template_list', { companyId, documentType: 'invoice' });
  check(updated?.id === record.id && updated.revision === 2, 'the second save did not update the same template');
  check(updated.description === 'Letterhead for studio work', 'the description was not stored');
  check(updated.htmlContent.includes('font-weight: 700'), 'the design change was not stored');
  return updated;
}

/** The stored template in the library, then chosen as the default invoice template in settings. */
async function chooseAsDefault(page, companyId, record, resultsDir) {
  await page.getByRole('button', { name: 'Back to templates' }).click();
  await page.getByRole('tab', { name: 'Invoice', selected: true }).waitFor();
  const item = page.getByRole('list', { name: 'Templates' }).getByRole('button', { name: /Studio Letterhead/ });
  check((await item.textContent()).includes('Custom'), 'the stored template is not marked custom');
  await item.click();
  const stage = page.getByRole('region', { name: 'Studio Letterhead' });
  await stage.getByText('Letterhead for studio work').waitFor();
  await stage.frameLocator('iframe').locator('.studio-company', { hasText: 'Template Works' }).waitFor();
  await page.screenshot({ path: join(resultsDir, 'templates-library.png'), fullPage: true });

  await goTo(page, 'settings');
  await page.getByRole('tab', { name: 'Document Preference' }).click();
  await page.getByRole('button', { name: 'Choose the default invoice template' }).click();
  const picker = page.getByRole('dialog', { name: 'Select invoice template' });
  await picker.getByText('32 templates').waitFor();
  await page.keyboard.type('studio');
  await picker.getByRole('button', { name: /Studio Letterhead/ }).click();
  await picker.waitFor({ state: 'detached' });
  await page.getByText('Saved automatically').waitFor();
  const profile = await command(page, 'company_profile_get', { companyId });
  check(profile.defaultInvoiceTemplateId === record.id, 'the default invoice template was not stored');

  // Back in the library, the template carries the Default mark and cannot be chosen again.
  await goTo(page, 'templates');
  await page.getByRole('tab', { name: 'Invoice' }).click();
  const defaultItem = page.getByRole('list', { name: 'Templates' }).getByRole('button', { name: /Studio Letterhead/ });
  await defaultItem.getByText('Default').waitFor();
  const chosen = page.getByRole('region', { name: 'Studio Letterhead' }).getByRole('button', { name: 'Default template' });
  check(await chosen.isDisabled(), 'the default template can be chosen again');
}

/**
 * Runs the checks. `startProgram` starts `tallowen --headless` on a fresh
 * data folder and answers { address, stop }.
 */
export async function runTemplateChecks({ browser, startProgram, resultsDir }) {
  const problems = [];
  const { program, context, page } = await openFreshProgram(browser, startProgram, problems);
  try {
    const companyId = await onboardWithReceiptDesign(page, resultsDir);
    const record = await createTemplate(page, companyId, resultsDir);
    await chooseAsDefault(page, companyId, record, resultsDir);
    // The refused save is the program's 4xx answer, which the browser logs;
    // the design frame refusing to run the refused script is logged too.
    const expected = ['the server responded with a status of 4', "Blocked script execution in 'about:srcdoc'"];
    const unexpected = problems.filter((problem) => !expected.some((text) => problem.includes(text)));
    if (unexpected.length > 0) throw new Error(unexpected.join('\n'));
    console.log('browser test: a receipt design picked in setup; a template customized, refused, saved, kept unsaved, listed and made the default');
  } finally {
    await context.close();
    await program.stop();
  }
}
