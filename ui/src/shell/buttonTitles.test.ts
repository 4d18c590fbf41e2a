import { afterEach, describe, expect, it } from 'vitest';
import { installButtonTitles } from './buttonTitles';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  document.body.innerHTML = '';
});

describe('button titles', () => {
  it('titles labelled buttons present at start and added later, keeping titles of their own', async () => {
    document.body.innerHTML = `
      <button id="a" aria-label="Close"></button>
      <button id="b" aria-label="Delete" title="Delete this contact"></button>
      <button id="c">Save</button>`;
    const stop = installButtonTitles(document);
    expect(document.getElementById('a')).toHaveAttribute('title', 'Close');
    expect(document.getElementById('b')).toHaveAttribute('title', 'Delete this contact');
    expect(document.getElementById('c')).not.toHaveAttribute('title');

    const panel = document.createElement('div');
    panel.innerHTML = '<span><button id="d" aria-label="Archive"></button></span>';
    const direct = document.createElement('button');
    direct.setAttribute('aria-label', 'More');
    document.body.append(panel, direct);
    await flush();
    expect(document.getElementById('d')).toHaveAttribute('title', 'Archive');
    expect(direct).toHaveAttribute('title', 'More');

    // A title given here follows the label; one of the button's own does not.
    direct.setAttribute('aria-label', 'Less');
    document.getElementById('b')!.setAttribute('aria-label', 'Remove');
    await flush();
    expect(direct).toHaveAttribute('title', 'Less');
    expect(document.getElementById('b')).toHaveAttribute('title', 'Delete this contact');

    stop();
    const late = document.createElement('button');
    late.setAttribute('aria-label', 'Late');
    document.body.append(late);
    await flush();
    expect(late).not.toHaveAttribute('title');
  });
});
