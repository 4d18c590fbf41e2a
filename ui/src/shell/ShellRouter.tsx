import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useApp } from '../app/appContext';
import { shellReplacesAScreen } from '../app/screenHandover';
import { useLanguage } from '../i18n/useLanguage';
import { useStartupUpdateCheck } from '../screens/about/useStartupUpdateCheck';
import { AppShell, MAIN_CONTENT_ID } from './AppShell';
import { installAndroidBackHandler } from './backButton';
import { installButtonTitles } from './buttonTitles';
import { requestNewInvoice } from './newInvoiceGuard';
import { useContactSyncPolling } from './contactSyncPolling';
import { useProductSyncPolling } from './productSyncPolling';
import { RouteScreen, type TemplateRequest } from './RouteScreen';
import { pushRouteToHistory, routeFromHash, type Navigate, type RouteId } from './routes';
import { dropSearchOpenUnless, installSearchOpenInbox } from './searchOpenInbox';

/**
 * The running application once a company is active: keeps the route in the
 * address fragment, mounts the route's screen inside the shell, and runs the
 * shell's background work.
 */
export function ShellRouter() {
  const { bootstrap, refresh } = useApp();
  const { locale, t } = useLanguage();
  const [route, setRoute] = useState<RouteId>(() => routeFromHash());
  const [templateRequest, setTemplateRequest] = useState<TemplateRequest | null>(null);
  // Each request for a new invoice opens a new draft, also from the new
  // invoice's own route (a draft begun there, or issued there): the count
  // mounts that route's screen afresh.
  const [newInvoices, setNewInvoices] = useState(0);

  const navigate = useCallback<Navigate>((next) => {
    const go = () => {
      if (next === 'invoice-new') setNewInvoices((count) => count + 1);
      setRoute(next);
      pushRouteToHistory(next);
    };
    if (next === 'invoice-new') requestNewInvoice(go);
    else go();
  }, []);

  const editTemplate = useCallback(
    (request: TemplateRequest) => {
      setTemplateRequest(request);
      navigate('template-editor');
    },
    [navigate],
  );

  // Moving in the page's history, or editing the fragment, changes the route.
  useEffect(() => {
    const follow = () => setRoute(routeFromHash());
    window.addEventListener('popstate', follow);
    window.addEventListener('hashchange', follow);
    return () => {
      window.removeEventListener('popstate', follow);
      window.removeEventListener('hashchange', follow);
    };
  }, []);

  // The shell shown in place of another screen (onboarding's "Create
  // company", unlocking) finds focus on the page body, the control that had
  // it being gone: it goes to the main region.
  // The screen it replaced may have been scrolled: the shell opens at its top.
  useEffect(() => {
    window.scrollTo(0, 0);
    if (!shellReplacesAScreen()) return;
    const active = document.activeElement;
    if (active === null || active === document.body) document.getElementById(MAIN_CONTENT_ID)?.focus({ preventScroll: true });
  }, []);

  // After every change of route, the new screen opens at its top and focus
  // goes to the main region. The dashboard's figures come from the start-up
  // payload, which payments, credit notes, documents and expenses change
  // elsewhere: opening the dashboard reads the payload again.
  // A new invoice asked for on its own route counts as a new route.
  const screenShown = route === 'invoice-new' ? `${route}:${newInvoices}` : route;
  const shownRoute = useRef(screenShown);
  useEffect(() => {
    dropSearchOpenUnless(route);
    if (shownRoute.current === screenShown) return;
    shownRoute.current = screenShown;
    window.scrollTo(0, 0);
    document.getElementById(MAIN_CONTENT_ID)?.focus({ preventScroll: true });
    if (route === 'dashboard') void refresh();
  }, [route, screenShown, refresh]);

  useEffect(() => installAndroidBackHandler(), []);
  useEffect(() => installSearchOpenInbox(), []);
  useEffect(() => installButtonTitles(document), []);
  useStartupUpdateCheck(bootstrap?.activeCompanyId ?? null, locale);
  useContactSyncPolling(bootstrap?.activeCompanyId ?? null, t);
  useProductSyncPolling(bootstrap?.activeCompanyId ?? null, t);

  return (
    <AppShell activeRoute={route} onNavigate={navigate}>
      <Suspense
        fallback={
          <div className="module-empty" aria-busy="true">
            <p>{t('app.opening')}</p>
          </div>
        }
      >
        <RouteScreen route={route} navigate={navigate} templateRequest={templateRequest} editTemplate={editTemplate} newInvoices={newInvoices} />
      </Suspense>
    </AppShell>
  );
}
