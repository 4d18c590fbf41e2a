// The application lock's commands, answering complete records. The page also
// tells the program when it covers itself with the lock screen ("shell:lock"),
// so that the program holds back every other command until the next unlock.
import { invokeCommand, isDesktopRuntime } from '../../api/invoke';
import type { BiometricStatus, SecurityStatus } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';

export type { BiometricStatus, SecurityStatus } from '../../api/generated/contract';

/** Window event sent after the lock was set or removed; its detail is the new SecurityStatus. */
export { SECURITY_CHANGED_EVENT } from '../../shell/windowEvents';

export async function loadSecurityStatus(): Promise<SecurityStatus> {
  return operationsApi.getSecurityStatus();
}

export async function loadBiometricStatus(): Promise<BiometricStatus> {
  return operationsApi.getBiometricStatus();
}

/** Sets the lock, or replaces its secret, and answers the new status. */
export async function configureLock(secret: string, autoLockMinutes: number, biometricEnabled: boolean): Promise<SecurityStatus> {
  return operationsApi.configureSecurity(secret, autoLockMinutes, biometricEnabled);
}

/** Removes the lock (the right secret is needed) and answers the new status. */
export async function disableLock(secret: string): Promise<SecurityStatus> {
  return operationsApi.disableSecurity(secret);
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
