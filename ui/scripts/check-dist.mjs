// Checks the built page: the content-security policy allows no inline code, so
// every script must come from a file, every asset name carries a hash, and the
// start-up reads script runs before the application.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dist = new URL('../dist/', import.meta.url).pathname;
const problems = [];

for (const name of readdirSync(dist).filter((file) => file.endsWith('.html'))) {
  const html = readFileSync(join(dist, name), 'utf8');
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    const [, attributes, body] = match;
    if (!/\bsrc\s*=/.test(attributes) || body.trim() !== '') problems.push(`${name}: inline script`);
  }
  if (/\son[a-z]+\s*=/i.test(html)) problems.push(`${name}: inline event handler`);
  if (/javascript:/i.test(html)) problems.push(`${name}: javascript: URL`);
  if (/<style\b/i.test(html)) problems.push(`${name}: inline style element`);
}

// The first script (the start-up reads) comes before the application's, so that it runs first.
const scripts = [...readFileSync(join(dist, 'index.html'), 'utf8').matchAll(/<script\b[^>]*\bsrc="\/assets\/([^"]+)"/g)].map((match) => match[1]);
if (!/^startup-/.test(scripts[0] ?? '') || !scripts.slice(1).some((name) => /^index-/.test(name))) {
  problems.push(`index.html: the start-up script does not come before the application's (${scripts.join(', ')})`);
}

const hashed = /-[A-Za-z0-9_-]{8,}\.[a-z0-9]+$/;
for (const file of readdirSync(join(dist, 'assets'))) {
  if (!hashed.test(file)) problems.push(`assets/${file}: name carries no hash`);
}

if (problems.length > 0) {
  console.error(`The built page breaks its rules:\n  ${problems.join('\n  ')}`);
  process.exit(1);
}
console.log('dist: no inline code; every asset name is hashed; the start-up script runs first.');
