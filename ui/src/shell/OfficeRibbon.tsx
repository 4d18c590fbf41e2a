import { useState, type KeyboardEvent } from 'react';
import { useApp } from '../app/appContext';
import { useTexts } from '../i18n/texts';
import { isRibbonEntryActive, RIBBON_TABS, RIBBON_TEXT, ribbonTabForRoute, type RibbonButton, type RibbonTabId } from './navigation';
import type { Navigate, RouteId } from './routes';

export interface OfficeRibbonProps {
  activeRoute: RouteId;
  onNavigate: Navigate;
}

const tabId = (id: RibbonTabId) => `office-ribbon-tab-${id}`;
const PANEL_ID = 'office-ribbon-panel';

/** The office theme's ribbon: five tabs of grouped commands under the header. */
export function OfficeRibbon({ activeRoute, onNavigate }: OfficeRibbonProps) {
  const { setPreferences } = useApp();
  const text = useTexts(RIBBON_TEXT);
  // The selected tab follows the route; the user may change it until the next change of route.
  const [selected, setSelected] = useState<RibbonTabId>(() => ribbonTabForRoute(activeRoute));
  const [seenRoute, setSeenRoute] = useState(activeRoute);
  if (seenRoute !== activeRoute) {
    setSeenRoute(activeRoute);
    setSelected(ribbonTabForRoute(activeRoute));
  }
  const tab = RIBBON_TABS.find((candidate) => candidate.id === selected) ?? RIBBON_TABS[0];

  const press = (button: RibbonButton) => {
    if (button.action.kind === 'route') onNavigate(button.action.route);
    else setPreferences({ theme: button.action.theme }).catch(() => undefined);
  };

  // Arrow keys, Home and End move between the tabs (the tab list is one stop in the keyboard order).
  const onTabKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = RIBBON_TABS.findIndex((candidate) => candidate.id === selected);
    let next = -1;
    if (event.key === 'ArrowRight') next = (index + 1) % RIBBON_TABS.length;
    else if (event.key === 'ArrowLeft') next = (index - 1 + RIBBON_TABS.length) % RIBBON_TABS.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = RIBBON_TABS.length - 1;
    const target = RIBBON_TABS[next];
    if (target === undefined) return;
    event.preventDefault();
    setSelected(target.id);
    document.getElementById(tabId(target.id))?.focus();
  };

  return (
    <section className="office-ribbon" aria-label={text('ribbonLabel')}>
      <div className="office-ribbon-tabs" role="tablist" aria-label={text('categories')} onKeyDown={onTabKeyDown}>
        {RIBBON_TABS.map(({ id }) => {
          const isSelected = id === selected;
          return (
            <button
              key={id}
              id={tabId(id)}
              type="button"
              role="tab"
              aria-selected={isSelected}
              aria-controls={PANEL_ID}
              tabIndex={isSelected ? 0 : -1}
              className={isSelected ? 'is-active' : undefined}
              onClick={() => setSelected(id)}
            >
              {text(id)}
            </button>
          );
        })}
      </div>
      {tab !== undefined && (
        <div className="office-ribbon-tools" role="tabpanel" id={PANEL_ID} aria-labelledby={tabId(tab.id)}>
          {tab.groups.map((group) => (
            <section className="office-ribbon-group" key={group.captionKey} aria-label={text(group.captionKey)}>
              <div>
                {group.buttons.map((button) => {
                  const { action } = button;
                  const active = tab.id !== 'view' && action.kind === 'route' && isRibbonEntryActive(activeRoute, action.route);
                  const className = [active && 'is-active', button.emphasized && 'is-emphasized'].filter(Boolean).join(' ');
                  const Icon = button.icon;
                  return (
                    <button
                      key={button.labelKey}
                      type="button"
                      className={className || undefined}
                      aria-current={active ? 'page' : undefined}
                      onClick={() => press(button)}
                    >
                      <Icon aria-hidden="true" />
                      <span>{text(button.labelKey)}</span>
                    </button>
                  );
                })}
              </div>
              <span aria-hidden="true">{text(group.captionKey)}</span>
            </section>
          ))}
        </div>
      )}
    </section>
  );
}
