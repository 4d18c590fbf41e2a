// Fails when a function in src/ is longer than MAX_LINES lines, counted from
// its first line to its last with the TypeScript compiler's own parse (arrow
// functions, methods and callbacks included). A longer function is split into
// components, hooks or pure modules instead.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const MAX_LINES = 300;
const root = fileURLToPath(new URL('..', import.meta.url));
const sourceRoot = join(root, 'src');

function* sourceFiles(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* sourceFiles(path);
    else if (/\.(ts|tsx)$/.test(entry.name) && !entry.name.endsWith('.d.ts')) yield path;
  }
}

/** The name a function is known by: its own, or that of what it is assigned to or passed to. */
function nameOf(node) {
  if (node.name !== undefined) return node.name.getText();
  const parent = node.parent;
  if (ts.isVariableDeclaration(parent) || ts.isPropertyAssignment(parent)) return parent.name.getText();
  if (ts.isCallExpression(parent)) return `callback of ${parent.expression.getText().slice(0, 40)}`;
  return 'anonymous function';
}

const found = [];
for (const path of sourceFiles(sourceRoot)) {
  const text = readFileSync(path, 'utf8');
  const kind = path.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, kind);
  const visit = (node) => {
    if (ts.isFunctionLike(node) && 'body' in node && node.body !== undefined) {
      const first = source.getLineAndCharacterOfPosition(node.getStart(source)).line;
      const last = source.getLineAndCharacterOfPosition(node.getEnd()).line;
      const lines = last - first + 1;
      if (lines > MAX_LINES) found.push(`${relative(root, path)}:${first + 1}: ${nameOf(node)} is ${lines} lines long (at most ${MAX_LINES})`);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
}

if (found.length > 0) {
  console.error(found.join('\n'));
  console.error(`${found.length} function(s) longer than ${MAX_LINES} lines: split them into components, hooks or pure modules.`);
  process.exit(1);
}
console.log(`check-function-length: no function in src/ is longer than ${MAX_LINES} lines`);
