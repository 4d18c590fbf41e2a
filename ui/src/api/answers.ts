// The strict answer reader: every answer of the program (and of the preview
// store) is checked against the contract written from the command table
// (generated/contract.ts). A missing or ill-typed field throws an
// UnreadableAnswer naming the command and the JSON path, never turning into
// 0 or ''. The value itself is answered as read (no copy): keys beyond the
// contract are left as they are.
import { actionAnswerShapes, answerShapes, enumTexts, recordShapes, type AnswerOf, type CommandName, type Shape } from './generated/contract';

/** An answer that does not have the shape the contract gives it. */
export class UnreadableAnswer extends Error {
  readonly command: string;
  readonly path: string;

  constructor(command: string, path: string, problem: string) {
    super(`The answer of ${command} is unreadable at ${path}: ${problem}`);
    this.name = 'UnreadableAnswer';
    this.command = command;
    this.path = path;
  }
}

function describe(value: unknown): string {
  if (value === null) return 'null';
  if (value === undefined) return 'nothing';
  if (Array.isArray(value)) return 'a list';
  if (typeof value === 'number') return Number.isInteger(value) ? 'an integer' : 'a fraction';
  if (typeof value === 'string') return 'text';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;
const child = (path: string, key: string) => (IDENTIFIER.test(key) ? `${path}.${key}` : `${path}[${JSON.stringify(key)}]`);

function check(command: string, shape: Shape, value: unknown, path: string): void {
  const fail = (expected: string): never => {
    throw new UnreadableAnswer(command, path, `expected ${expected}, found ${describe(value)}`);
  };
  if (typeof shape === 'string') {
    switch (shape) {
      case 'text':
        if (typeof value !== 'string') fail('text');
        return;
      case 'integer':
        if (typeof value !== 'number' || !Number.isSafeInteger(value)) fail('an integer');
        return;
      case 'boolean':
        if (typeof value !== 'boolean') fail('true or false');
        return;
      case 'null':
        if (value !== null) fail('null');
        return;
      case 'unknown':
        if (value === undefined) fail('a value');
        return;
    }
  }
  if ('optional' in shape) {
    if (value !== null) check(command, shape.optional, value, path);
    return;
  }
  if ('oneOf' in shape) {
    const refusals: UnreadableAnswer[] = [];
    for (const alternative of shape.oneOf) {
      try {
        check(command, alternative, value, path);
        return;
      } catch (refusal) {
        if (!(refusal instanceof UnreadableAnswer)) throw refusal;
        refusals.push(refusal);
      }
    }
    // The refusal of the alternative read furthest (the longest path), else the first.
    throw refusals.reduce((furthest, refusal) => (refusal.path.length > furthest.path.length ? refusal : furthest), refusals[0] ?? new UnreadableAnswer(command, path, 'no alternative'));
  }
  if ('byAction' in shape) throw new UnreadableAnswer(command, path, 'an answer that depends on the action is read with its arguments');
  if ('enum' in shape) {
    const texts: readonly string[] = (enumTexts as Readonly<Record<string, readonly string[]>>)[shape.enum] ?? [];
    if (typeof value !== 'string' || !texts.includes(value)) fail(`one of ${texts.map((t) => `'${t}'`).join(', ')}`);
    return;
  }
  if ('list' in shape) {
    if (!Array.isArray(value)) return fail('a list');
    value.forEach((element, index) => check(command, shape.list, element, `${path}[${index}]`));
    return;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return fail('map' in shape ? 'a map' : `a ${shape.record} record`);
  }
  const object = value as Record<string, unknown>;
  if ('map' in shape) {
    for (const [key, element] of Object.entries(object)) check(command, shape.map, element, child(path, key));
    return;
  }
  const fields = recordShapes[shape.record];
  if (!fields) throw new UnreadableAnswer(command, path, `the contract has no record ${shape.record}`);
  for (const [key, field] of Object.entries(fields)) {
    if (!(key in object)) throw new UnreadableAnswer(command, child(path, key), 'missing');
    check(command, field, object[key], child(path, key));
  }
}

/** The shape of the answer to the action that the arguments name, for a command whose answer depends on it. */
function actionAnswerShape(command: string, shape: { byAction: string; argument: string }, args: Record<string, unknown> | undefined): Shape {
  const actions = actionAnswerShapes[shape.byAction];
  const request = args?.[shape.argument];
  const action = typeof request === 'object' && request !== null ? (request as Record<string, unknown>)[actions?.key ?? ''] : undefined;
  const found = typeof action === 'string' ? actions?.answers[action] : undefined;
  if (found === undefined) throw new UnreadableAnswer(command, '$', `the contract has no answer for the action ${String(action)}`);
  return found;
}

/**
 * The answer of `command`, checked against the contract; throws UnreadableAnswer when it does not fit. A command
 * whose answer depends on the action its arguments name is read against that action's answer.
 */
export function readAnswer<C extends CommandName>(command: C, value: unknown, args?: Record<string, unknown>): AnswerOf<C> {
  let shape: Shape | undefined = answerShapes[command];
  if (shape === undefined) throw new UnreadableAnswer(command, '$', 'the contract has no such command');
  if (typeof shape === 'object' && 'byAction' in shape) shape = actionAnswerShape(command, shape, args);
  check(command, shape, value, '$');
  return value as AnswerOf<C>;
}

/**
 * A text field that the contract answers as plain text but the page takes as
 * one of `texts` (a document's kind, a template's document type): any other
 * text throws an UnreadableAnswer naming the record and the field.
 */
export function oneOf<T extends string>(texts: readonly T[], value: string, record: string, field: string): T {
  if ((texts as readonly string[]).includes(value)) return value as T;
  throw new UnreadableAnswer(record, `$.${field}`, `expected one of ${texts.map((text) => `'${text}'`).join(', ')}, found '${value}'`);
}

