import { describe, expect, it } from 'vitest';
import { editorValue, initialEditorHtml, plainTextOf } from './richText';

const element = (html: string) => {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
};

describe('formatted texts', () => {
  it.each([
    ['<p>12 Jalan Ampang</p><p>50450 Kuala Lumpur</p>', '12 Jalan Ampang\n50450 Kuala Lumpur'],
    ['Level 3<br>Menara One', 'Level 3\nMenara One'],
    ['<h2>Terms</h2><ul><li>Net 30</li><li>No refunds</li></ul>', 'Terms\nNet 30\nNo refunds'],
    ['<p>Pay to <b>Acme</b> <i>Bank</i></p>', 'Pay to Acme Bank'],
    ['  <p>  padded  </p>  ', 'padded'],
    ['<p><br></p>', null],
    ['', null],
  ])('reads %j as the plain text %j', (html, text) => {
    expect(plainTextOf(element(html))).toBe(text);
  });

  it('reports no HTML and no text for an emptied editor, and safe HTML otherwise', () => {
    expect(editorValue(element('<p><br></p>'))).toEqual({ html: null, text: null });
    expect(editorValue(element('<p onclick="steal()">Hello</p><img src="x" onerror="steal()">'))).toEqual({
      html: '<p>Hello</p>',
      text: 'Hello',
    });
  });

  it('starts from the stored HTML made safe, or from the plain text as one paragraph', () => {
    expect(initialEditorHtml('<p>Hi</p><script>steal()</script>', 'ignored')).toBe('<p>Hi</p>');
    expect(initialEditorHtml(null, 'A & B <Ltd>\nLine 2')).toBe('<p>A &amp; B &lt;Ltd&gt;<br>Line 2</p>');
    expect(initialEditorHtml('   ', null)).toBe('');
    expect(initialEditorHtml(null, null)).toBe('');
  });
});
