import type { CommandArgs } from './types';

/**
 * Answers a command from the browser-preview store. The store is loaded on
 * first use, so the page that the program serves, which always talks to the
 * bridge, never downloads it.
 */
export async function answerFromPreview(command: string, args: CommandArgs = {}): Promise<unknown> {
  const { answerInPreview } = await import('./preview/store');
  return answerInPreview(command, args);
}
