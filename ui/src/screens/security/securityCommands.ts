// The application lock's commands, answering complete records. The page also
// tells the program when it covers itself with the lock screen ("shell:lock"),
// so that the program holds back every other command until the next unlock.
import { invokeCommand, isDesktopRuntime } from '../../api/invoke';
import { operationsApi } from '../../api/operations';

export interface SecurityStatus {
  enabled: boolean;
  autoLockMinutes: number;
  biometricEnabled: boolean;
  failedAttempts: number;
  lockedUntil: string | null;
}

export interface BiometricStatus {
  isAvailable: boolean;
  strongBiometric: boolean;
  error: string | null;
}

/** Window event sent after the lock was set or removed; its detail is the new SecurityStatus. */
export const SECURITY_CHANGED_EVENT = 'tallowen:security-changed';

const record = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};

const count = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

export function normalizeSecurityStatus(value: unknown): SecurityStatus {
  const v = record(value);
  return {
    enabled: v.enabled === true,
    autoLockMinutes: count(v.autoLockMinutes, 15),
    biometricEnabled: v.biometricEnabled === true,
    failedAttempts: count(v.failedAttempts, 0),
    lockedUntil: typeof v.lockedUntil === 'string' ? v.lockedUntil : null,
  };
}

export function normalizeBiometricStatus(value: unknown): BiometricStatus {
  const v = record(value);
  return {
    isAvailable: v.isAvailable === true,
    strongBiometric: v.strongBiometric === true,
    error: typeof v.error === 'string' ? v.error : null,
  };
}

export async function loadSecurityStatus(): Promise<SecurityStatus> {
  return normalizeSecurityStatus(await operationsApi.getSecurityStatus());
}

export async function loadBiometricStatus(): Promise<BiometricStatus> {
  return normalizeBiometricStatus(await operationsApi.getBiometricStatus());
}

/** Sets the lock, or replaces its secret, and answers the new status. */
export async function configureLock(secret: string, autoLockMinutes: number, biometricEnabled: boolean): Promise<SecurityStatus> {
  return normalizeSecurityStatus(await operationsApi.configureSecurity(secret, autoLockMinutes, biometricEnabled));
}

/** Removes the lock (the right secret is needed) and answers the new status. */
export async function disableLock(secret: string): Promise<SecurityStatus> {
  return normalizeSecurityStatus(await operationsApi.disableSecurity(secret));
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
