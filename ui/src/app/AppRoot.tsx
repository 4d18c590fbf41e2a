import { ToastRegion } from '../lib/ToastRegion';
import { OnboardingPage } from '../screens/onboarding/OnboardingPage';
import { ShellRouter } from '../shell/ShellRouter';
import { AppProvider } from './AppProvider';
import { AppRouter } from './AppRouter';

/** The root of the page: the application context with the toast region and the router. */
export function AppRoot() {
  return (
    <AppProvider>
      <ToastRegion />
      <AppRouter onboarding={<OnboardingPage />} shell={<ShellRouter />} />
    </AppProvider>
  );
}
