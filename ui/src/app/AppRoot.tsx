import { lazy, Suspense } from 'react';
import { ToastRegion } from '../lib/ToastRegion';
import { AppLock } from '../screens/security/AppLock';
import { ShellRouter } from '../shell/ShellRouter';
import { AppProvider } from './AppProvider';
import { AppRouter, StartupScreen } from './AppRouter';

// First-time setup shows once per installation: it loads only when needed.
const OnboardingPage = lazy(() =>
  import('../screens/onboarding/OnboardingPage').then((module) => ({ default: module.OnboardingPage })),
);

/**
 * The root of the page: the application context with the toast region, and
 * the router behind the lock screen.
 */
export function AppRoot() {
  return (
    <AppProvider>
      <ToastRegion />
      <AppLock>
        <AppRouter
          onboarding={
            <Suspense fallback={<StartupScreen />}>
              <OnboardingPage />
            </Suspense>
          }
          shell={<ShellRouter />}
        />
      </AppLock>
    </AppProvider>
  );
}
