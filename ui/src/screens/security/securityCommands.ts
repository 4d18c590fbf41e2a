// The application lock's commands, answering complete records. Every change
// of the lock goes through here and is announced at once with the
// "tallowen:security-changed" event, which the lock screen and its idle timer
// follow: wherever the lock is set, replaced or removed, it holds from that
// moment. The page also tells the program when it covers itself with the lock
// screen ("shell:lock"), so that the program holds back every other command
// until the next unlock.
import { invokeCommand, isDesktopRuntime } from '../../api/invoke';
import type { BiometricStatus, SecurityStatus } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import { SECURITY_CHANGED_EVENT } from '../../shell/windowEvents';

export type { BiometricStatus, SecurityStatus } from '../../api/generated/contract';

/** Window event sent after the lock was set, replaced or removed; its detail is the new SecurityStatus. */
export { SECURITY_CHANGED_EVENT };

/** Tells the lock screen the lock's new state and answers it. */
function announced(status: SecurityStatus): SecurityStatus {
  window.dispatchEvent(new CustomEvent(SECURITY_CHANGED_EVENT, { detail: status }));
  return status;
}

export async function loadSecurityStatus(): Promise<SecurityStatus> {
  return operationsApi.getSecurityStatus();
}

export async function loadBiometricStatus(): Promise<BiometricStatus> {
  return operationsApi.getBiometricStatus();
}

/** Sets the lock, or replaces its secret and minutes, announces the new status and answers it. */
export async function configureLock(secret: string, autoLockMinutes: number, biometricEnabled: boolean): Promise<SecurityStatus> {
  return announced(await operationsApi.configureSecurity(secret, autoLockMinutes, biometricEnabled));
}

/** Removes the lock (the right secret is needed), announces the new status and answers it. */
export async function disableLock(secret: string): Promise<SecurityStatus> {
  return announced(await operationsApi.disableSecurity(secret));
}

export async function unlockWithSecret(secret: string): Promise<void> {
  await operationsApi.unlock(secret);
}

export async function unlockWithBiometrics(): Promise<void> {
  await operationsApi.authenticateBiometric();
}

/** Tells the program that the page is locked (nothing to tell outside the program). */
export async function lockProgram(): Promise<void> {
  if (isDesktopRuntime()) await invokeCommand('shell:lock');
}
