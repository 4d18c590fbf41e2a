import { Play, Plus } from 'lucide-react';
import { useId, useRef, useState, type KeyboardEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { nextTabIndex } from '../common/tabKeys';
import { ProfileDialog, RuleDialog } from './RecurringDialogs';
import { RecurringList, type RecurringActions, type RecurringTab } from './RecurringLists';
import {
  evaluateDueWork,
  loadRecurringData,
  markReminderShared,
  notifyReminder,
  saveProfile,
  saveRule,
  setProfileArchived,
  setRuleArchived,
  type RecurringData,
} from './recurringCommands';
import { toggledProfileInput, toggledRuleInput, utcToday, type ProfileContext } from './recurringForms';
import { type RecurringFrequency, type RecurringProfile, type ReminderHistoryEntry, type ReminderRule } from './recurringRecords';
import { shareReminder } from './share';
import { RECURRING_TEXTS } from './recurringTexts';
import './recurring.css';
import { PageError } from '../common/Alerts';
import { PageHeading } from '../common/PageHeading';

const RECURRING_TABS = ['profiles', 'reminders', 'history', 'archive'] as const satisfies readonly RecurringTab[];

type Dialog = { kind: 'profile'; profile: RecurringProfile | null } | { kind: 'rule'; rule: ReminderRule | null } | null;

/** Thrown by an action that fails before sending anything, with the text to show. */
class ActionRefusal extends Error {}

/**
 * The active company's recurring invoice profiles and payment reminder rules,
 * the reminders they produced, the recurring runs and the archive; the user
 * evaluates due work by hand and delivers pending reminders.
 */
export function RecurringPage() {
  const { bootstrap } = useApp();
  const { t, locale } = useLanguage();
  const own = useTexts(RECURRING_TEXTS);
  const ids = useId();
  const companyId = bootstrap?.activeCompanyId ?? '';
  const companyCurrency = currencyOfCompany(bootstrap, companyId);
  const dateLocale = locale === 'en' ? 'en-MY' : locale;

  const [tab, setTab] = useState<RecurringTab>('profiles');
  const [dialog, setDialog] = useState<Dialog>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const tabRefs = useRef<Partial<Record<RecurringTab, HTMLButtonElement | null>>>({});

  const query = useCommandQuery<RecurringData>(companyId === '' ? null : companyId, () => loadRecurringData(companyId));
  const { reload } = query;
  const data = query.data;
  const loadError = query.error === null ? null : toastMessageFrom(query.error, own('failed'));
  const pageError = failure ?? loadError;

  const date = (iso: string) => formatDate(iso, dateLocale);
  const frequencyLabel = (frequency: RecurringFrequency) => (frequency === 'custom' ? frequency : own(frequency));

  /** Runs an action; on success shows its toast and reloads, on failure the banner and an error toast. */
  const act = async (action: () => Promise<string | null>) => {
    if (companyId === '') return;
    setBusy(true);
    try {
      const message = await action();
      setFailure(null);
      if (message !== null) toast.success(message);
      reload();
    } catch (error) {
      setFailure(toastMessageFrom(error, own('failed')));
      toast.error(error, own('failed'));
    } finally {
      setBusy(false);
    }
  };

  const evaluate = () =>
    void act(async () => {
      const outcome = await evaluateDueWork(companyId, utcToday());
      return own('reminderCount', { created: outcome.created, reminders: outcome.reminders });
    });
  const toggleProfile = (profile: RecurringProfile) =>
    void act(async () => {
      const input = toggledProfileInput(profile, companyId);
      if (input === null) throw new ActionRefusal(own('templateInvalid'));
      await saveProfile(input);
      return profile.status === 'active' ? own('pause') : own('resume');
    });
  const archiveProfile = (profile: RecurringProfile, archived: boolean) =>
    void act(async () => {
      await setProfileArchived(companyId, profile, archived);
      return archived ? own('archive') : own('restore');
    });
  const toggleRule = (rule: ReminderRule) =>
    void act(async () => {
      await saveRule(toggledRuleInput(rule, companyId));
      return rule.isActive ? own('pause') : own('resume');
    });
  const archiveRule = (rule: ReminderRule, archived: boolean) =>
    void act(async () => {
      await setRuleArchived(companyId, rule, archived);
      return archived ? own('archive') : own('restore');
    });
  const notify = (entry: ReminderHistoryEntry) =>
    void act(async () => {
      await notifyReminder(companyId, entry.id);
      return own('notify');
    });
  const share = (entry: ReminderHistoryEntry) =>
    void act(async () => {
      const way = await shareReminder(entry);
      if (way === 'aborted') return null;
      await markReminderShared(companyId, entry.id);
      return way === 'copied' ? own('copied') : own('share');
    });

  const saveFromDialog = (save: () => Promise<unknown>, message: string) => async () => {
    await save();
    setFailure(null);
    toast.success(message);
    reload();
  };

  const moveTab = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = nextTabIndex(event.key, RECURRING_TABS.indexOf(tab), RECURRING_TABS.length);
    if (next === null) return;
    event.preventDefault();
    const target = RECURRING_TABS[next] ?? 'profiles';
    setTab(target);
    tabRefs.current[target]?.focus();
  };

  const customers = data?.customers ?? [];
  const noCompany = companyId === '';
  const profileContext: ProfileContext = {
    companyId,
    companyCurrency,
    defaultTaxId: data?.defaultTaxId ?? null,
    customers,
    today: utcToday(),
  };
  const tabLabel: Record<RecurringTab, string> = {
    profiles: own('profiles'),
    reminders: own('reminders'),
    history: own('history'),
    archive: own('archived'),
  };

  const actions: RecurringActions = {
    editProfile: (profile) => setDialog({ kind: 'profile', profile }),
    archiveProfile,
    toggleProfile,
    editRule: (rule) => setDialog({ kind: 'rule', rule }),
    archiveRule,
    toggleRule,
    notify,
    share,
  };

  return (
    <div className="page recurring-page" data-route="recurring">
      <PageHeading module title={own('title')} subtitle={own('subtitle')}>
        <div className="heading-actions">
          <button type="button" className="button button--secondary" disabled={noCompany || busy} onClick={evaluate}>
            <Play aria-hidden="true" />
            {own('evaluate')}
          </button>
          {tab === 'profiles' && (
            <button type="button" className="button button--primary" disabled={noCompany || customers.length === 0} onClick={() => setDialog({ kind: 'profile', profile: null })}>
              <Plus aria-hidden="true" />
              {own('newProfile')}
            </button>
          )}
          {tab === 'reminders' && (
            <button type="button" className="button button--primary" disabled={noCompany} onClick={() => setDialog({ kind: 'rule', rule: null })}>
              <Plus aria-hidden="true" />
              {own('newRule')}
            </button>
          )}
        </div>
      </PageHeading>

      <div className="segmented-tabs recurring-tabs" role="tablist" aria-label={own('tabs')} onKeyDown={moveTab}>
        {RECURRING_TABS.map((entry) => (
          <button
            key={entry}
            ref={(element) => {
              tabRefs.current[entry] = element;
            }}
            type="button"
            role="tab"
            id={`${ids}-tab-${entry}`}
            aria-selected={tab === entry}
            aria-controls={`${ids}-panel`}
            tabIndex={tab === entry ? 0 : -1}
            onClick={() => setTab(entry)}
          >
            {tabLabel[entry]}
          </button>
        ))}
      </div>

      <PageError message={pageError} />

      <section className="module-surface recurring-surface" role="tabpanel" id={`${ids}-panel`} aria-labelledby={`${ids}-tab-${tab}`} aria-busy={query.loading}>
        {data === undefined && query.loading ? (
          <div className="module-empty" role="status">
            <p>{t('app.opening')}</p>
          </div>
        ) : (
          <RecurringList tab={tab} data={data} busy={busy} hasCustomers={customers.length > 0} date={date} frequencyLabel={frequencyLabel} actions={actions} />
        )}
      </section>

      {dialog?.kind === 'profile' && data !== undefined && (
        <ProfileDialog
          profile={dialog.profile}
          context={profileContext}
          taxes={data.taxes}
          onClose={() => setDialog(null)}
          onSave={(input) => saveFromDialog(() => saveProfile(input), own('profileSaved'))()}
        />
      )}
      {dialog?.kind === 'rule' && (
        <RuleDialog
          rule={dialog.rule}
          companyId={companyId}
          onClose={() => setDialog(null)}
          onSave={(input) => saveFromDialog(() => saveRule(input), own('ruleSaved'))()}
        />
      )}
    </div>
  );
}
