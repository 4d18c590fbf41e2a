import { describe, expect, it } from 'vitest';
import { allowedStyle, sanitizeUserHtml } from './userHtml';

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

describe('the user HTML sanitiser', () => {
  it.each([
    [
      'a pasted full-window overlay: its position and size go, its text and colour stay',
      '<p style="position:fixed;top:0;left:0;width:100%;height:100%;background:red">x</p>',
      '<p style="background-color: red">x</p>',
    ],
    ['a picture with an address goes', '<p>a<img src="x">b</p>', '<p>ab</p>'],
    ['a picture from another site goes', '<img src="https://example.com/pixel.png">', ''],
    ['GIF and SVG pictures go', '<img src="data:image/gif;base64,R0lGOD"><img src="data:image/svg+xml;base64,PHN2Zz4=">', ''],
    ['scripts and handlers go', '<p onclick="steal()">Hi</p><script>steal()</script>', '<p>Hi</p>'],
    ['links, frames and forms keep only their text', '<a href="https://example.com">site</a><iframe src="/"></iframe><form>f</form>', 'sitef'],
    ['classes, ids and data attributes go', '<p class="app-shell" id="main-content" data-x="1">t</p>', '<p>t</p>'],
    ['a style sheet goes', '<style>body{display:none}</style><p>t</p>', '<p>t</p>'],
    ['a background picture in a style goes', '<span style="background-color: url(https://e.x/a.png); color: red">t</span>', '<span style="color: red">t</span>'],
    ['a heading the editor does not offer keeps only its text', '<h1>Big</h1><h3>Small</h3>', 'Big<h3>Small</h3>'],
  ])('%s', (_what, html, shown) => {
    expect(sanitizeUserHtml(html)).toBe(shown);
  });

  it('keeps the editor’s own formatting', () => {
    const html =
      '<h2>Terms</h2><p style="text-align: center"><b>Bold</b> <i>it</i> <u>under</u></p>' +
      '<ul><li><span style="font-family: Georgia; font-size: x-large; color: rgb(23, 27, 36); background-color: rgb(255, 255, 0)">x</span></li></ul>' +
      '<blockquote><span style="font-weight: bold; font-style: italic; text-decoration: underline">q</span></blockquote>';
    expect(sanitizeUserHtml(html)).toBe(html);
  });

  it('keeps pictures of the accepted types as inline data', () => {
    expect(sanitizeUserHtml(`<p><img src="${PNG}" alt="Logo" width="40"></p>`)).toBe(`<p><img src="${PNG}" alt="Logo" width="40"></p>`);
    expect(sanitizeUserHtml(`<img src="${PNG}" width="100%">`)).toBe(`<img src="${PNG}">`);
  });

  it('reads style attributes with the browser’s parser and keeps only text properties', () => {
    expect(allowedStyle('position: absolute; z-index: 9; color: blue; margin: -999px; font-weight: 700')).toBe(
      'color: blue; font-weight: 700',
    );
    expect(allowedStyle('color: expression(alert(1))')).toBe('');
    expect(allowedStyle('not css at all')).toBe('');
  });
});
