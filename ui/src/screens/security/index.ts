// The application lock's parts for the screens that hold them.
export { AppLockCard, type AppLockCardProps, type AppLockCardTextKey } from './AppLockCard';
export { loadBiometricStatus, loadSecurityStatus, SECURITY_CHANGED_EVENT, type BiometricStatus, type SecurityStatus } from './securityCommands';
export { configureLock, disableLock } from './securityCommands';
export { LOCK_TEXTS } from './lockTexts';
export { SECURITY_TEXTS, useLockFailureText } from './securityTexts';
