// The answers of the reads the first screen waits for, sent by the page's
// first script (startupSend.ts), handed out read strictly against the
// contract, as a later read of the same command would be: an answer that does
// not fit fails the part that takes it and never counts as arrived.
import { readAnswer } from '../api/answers';
import type { AnswerOf } from '../api/generated/contract';
import { arrivedAnswer, takeAnswer, type StartupRead } from './startupSend';

export { STARTUP_READS, sendStartupReads, startupReadsSettled, type StartupRead } from './startupSend';

/**
 * The answer of `name` when it has arrived, fits the contract and was not
 * taken yet, without taking it: a part's first state can start from it, and
 * the part still takes the read (the same answer) when it mounts. Undefined
 * otherwise.
 */
export function arrivedStartupRead<N extends StartupRead>(name: N): AnswerOf<N> | undefined {
  const value = arrivedAnswer(name);
  if (value === undefined) return undefined;
  try {
    return readAnswer(name, value);
  } catch {
    return undefined;
  }
}

/** The early answer of `name`, once, read against the contract; undefined when none was sent or it was already taken. */
export function takeStartupRead<N extends StartupRead>(name: N): Promise<AnswerOf<N>> | undefined {
  return takeAnswer(name)?.then((value) => readAnswer(name, value));
}
