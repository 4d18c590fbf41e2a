// The one typed way to call a command: its arguments and answer come from the
// generated contract, and every answer (of the program or of the preview
// store) passes the strict reader before a screen sees it.
import { readAnswer } from './answers';
import type { ArgumentsOf, AnswerOf, CommandName } from './generated/contract';
import { invokeCommand, isDesktopRuntime, type InvokeOptions } from './invoke';
import { answerFromPreview } from './previewAnswer';

/** Invokes the command in the program, or answers from the preview store; the answer read strictly. */
export async function callCommand<C extends CommandName>(command: C, args: ArgumentsOf<C>): Promise<AnswerOf<C>> {
  const sent = args as Record<string, unknown>;
  const value = isDesktopRuntime() ? await invokeCommand(command, sent) : await answerFromPreview(command, sent);
  return readAnswer(command, value, sent);
}

/** As callCommand, cancellable by the signal (the preview store answers at once). */
export async function callCommandWith<C extends CommandName>(
  options: InvokeOptions,
  command: C,
  args: ArgumentsOf<C>
): Promise<AnswerOf<C>> {
  const sent = args as Record<string, unknown>;
  const value = isDesktopRuntime() ? await invokeCommand(command, sent, options) : await answerFromPreview(command, sent);
  return readAnswer(command, value, sent);
}

/** Invokes a command that the program alone answers (the preview store has no answer for it), read strictly. */
export async function invokeInProgram<C extends CommandName>(command: C, args: ArgumentsOf<C>): Promise<AnswerOf<C>> {
  const sent = args as Record<string, unknown>;
  return readAnswer(command, await invokeCommand(command, sent), sent);
}
