import { Archive, ArchiveRestore, Bell, CalendarClock, Pause, Pencil, Play, Plus, RotateCcw, Send } from 'lucide-react';
import { useId, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { nextTabIndex } from '../common/tabKeys';
import { ProfileDialog, RuleDialog } from './RecurringDialogs';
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

const RECURRING_TABS = ['profiles', 'reminders', 'history', 'archive'] as const;
type RecurringTab = (typeof RECURRING_TABS)[number];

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

  const empty = (icon: ReactNode, title: string) => (
    <div className="module-empty recurring-empty">
      <div>{icon}</div>
      <h2>{title}</h2>
    </div>
  );

  const profilesView = () => {
    const profiles = data?.profiles ?? [];
    if (profiles.length === 0) return empty(<CalendarClock aria-hidden="true" />, customers.length > 0 ? own('noRecords') : own('noCustomer'));
    return (
      <>
        <div className="recurring-row recurring-row--header" aria-hidden="true">
          <span>{own('profile')}</span>
          <span>{own('schedule')}</span>
          <span>{own('nextRun')}</span>
          <span>{own('status')}</span>
          <span>{own('actions')}</span>
        </div>
        <div className="recurring-list" role="list" aria-label={own('profiles')}>
        {profiles.map((profile) => (
          <div className="recurring-row" role="listitem" key={profile.id} data-profile-id={profile.id}>
            <div className="recurring-cell recurring-cell--name">
              <CalendarClock aria-hidden="true" />
              <div>
                <strong>{profile.name}</strong>
                <span>{profile.customerName}</span>
              </div>
            </div>
            <div className="recurring-cell">
              <span>
                {frequencyLabel(profile.frequency)} × {profile.intervalValue}
              </span>
              <span className="recurring-muted">
                {own('starts')} {date(profile.startDate)}
                {profile.endDate !== null && ` · ${own('ends')} ${date(profile.endDate)}`}
              </span>
            </div>
            <div className="recurring-cell">
              <span>
                {own('nextRun')} <time dateTime={profile.nextRunDate}>{date(profile.nextRunDate)}</time>
              </span>
              <span className="recurring-muted">
                {own('lastRun')} {profile.lastRunDate === null ? own('neverRun') : date(profile.lastRunDate)} · {profile.runCount} {profile.runCount === 1 ? own('run') : own('runs')}
              </span>
            </div>
            <div className="recurring-cell">
              <span className={`status status--${profile.status}`} data-status={profile.status}>
                {profile.status === 'active' ? own('active') : profile.status === 'paused' ? own('paused') : own('completed')}
              </span>
              <span className="recurring-muted">{profile.autoIssue ? own('automaticIssue') : own('draftOnly')}</span>
            </div>
            <div className="row-actions">
              <button type="button" className="icon-button" aria-label={`${own('edit')} ${profile.name}`} disabled={busy} onClick={() => setDialog({ kind: 'profile', profile })}>
                <Pencil aria-hidden="true" />
              </button>
              <button type="button" className="icon-button archive-button" aria-label={`${own('archive')} ${profile.name}`} disabled={busy} onClick={() => archiveProfile(profile, true)}>
                <Archive aria-hidden="true" />
              </button>
              {profile.status !== 'completed' && (
                <button type="button" className="button button--secondary button--small" disabled={busy} onClick={() => toggleProfile(profile)}>
                  {profile.status === 'active' ? <Pause aria-hidden="true" /> : <RotateCcw aria-hidden="true" />}
                  {profile.status === 'active' ? own('pause') : own('resume')}
                </button>
              )}
            </div>
          </div>
        ))}
        </div>
      </>
    );
  };

  const remindersView = () => {
    const rules = data?.rules ?? [];
    const history = data?.history ?? [];
    if (rules.length === 0 && history.length === 0) return empty(<Bell aria-hidden="true" />, own('emptyReminders'));
    return (
      <div className="recurring-list" role="list" aria-label={own('reminders')}>
        {rules.map((rule) => (
          <div className="recurring-row recurring-row--rule" role="listitem" key={rule.id} data-rule-id={rule.id}>
            <div className="recurring-cell recurring-cell--name">
              <Bell aria-hidden="true" />
              <div>
                <strong>{rule.name}</strong>
                <span className="recurring-muted">
                  {rule.offsetDays} {own('days')} · {rule.messageTemplate}
                </span>
              </div>
            </div>
            <span className={`status status--${rule.isActive ? 'active' : 'paused'}`}>{rule.isActive ? own('active') : own('paused')}</span>
            <div className="row-actions">
              <button type="button" className="icon-button" aria-label={`${own('edit')} ${rule.name}`} disabled={busy} onClick={() => setDialog({ kind: 'rule', rule })}>
                <Pencil aria-hidden="true" />
              </button>
              <button type="button" className="icon-button archive-button" aria-label={`${own('archive')} ${rule.name}`} disabled={busy} onClick={() => archiveRule(rule, true)}>
                <Archive aria-hidden="true" />
              </button>
              <button type="button" className="button button--secondary button--small" disabled={busy} onClick={() => toggleRule(rule)}>
                {rule.isActive ? <Pause aria-hidden="true" /> : <RotateCcw aria-hidden="true" />}
                {rule.isActive ? own('pause') : own('resume')}
              </button>
            </div>
          </div>
        ))}
        {history.map((entry) => {
          const pending = entry.status === 'pending';
          return (
            <div className="recurring-row recurring-row--reminder" role="listitem" key={entry.id} data-history-id={entry.id} data-status={entry.status}>
              <div className="recurring-cell recurring-cell--name">
                <Send aria-hidden="true" />
                <div>
                  <strong>
                    {entry.invoiceNumber} · {entry.customerName}
                  </strong>
                  <span className="recurring-muted">{entry.messageSnapshot}</span>
                </div>
              </div>
              <div className="row-actions">
                <button type="button" className="button button--secondary button--small" disabled={!pending || busy} onClick={() => notify(entry)}>
                  {own('notify')}
                </button>
                <button type="button" className="button button--secondary button--small" disabled={!pending || busy} onClick={() => share(entry)}>
                  {own('share')}
                </button>
              </div>
            </div>
          );
        })}
      </div>
    );
  };

  const historyView = () => {
    const runs = data?.runs ?? [];
    if (runs.length === 0) return empty(<CalendarClock aria-hidden="true" />, own('noRecords'));
    return (
      <div className="recurring-list" role="list" aria-label={own('history')}>
        {runs.map((run) => (
          <div className="recurring-row recurring-row--run" role="listitem" key={run.id}>
            <div className="recurring-cell recurring-cell--name">
              <CalendarClock aria-hidden="true" />
              <div>
                <strong>{run.profileName}</strong>
                <span className="recurring-muted">
                  {date(run.scheduledDate)} · {run.invoiceNumber ?? '—'}
                </span>
              </div>
            </div>
            <span className="recurring-run-status">{run.status}</span>
          </div>
        ))}
      </div>
    );
  };

  const archiveView = () => {
    const profiles = data?.archivedProfiles ?? [];
    const rules = data?.archivedRules ?? [];
    if (profiles.length === 0 && rules.length === 0) return empty(<Archive aria-hidden="true" />, own('noRecords'));
    return (
      <div className="recurring-list" role="list" aria-label={own('archived')}>
        {profiles.map((profile) => (
          <div className="recurring-row recurring-row--archived" role="listitem" key={profile.id}>
            <div className="recurring-cell recurring-cell--name">
              <CalendarClock aria-hidden="true" />
              <div>
                <strong>{profile.name}</strong>
                <span className="recurring-muted">
                  {profile.customerName} · {frequencyLabel(profile.frequency)}
                </span>
              </div>
            </div>
            <button type="button" className="button button--secondary button--small" disabled={busy} onClick={() => archiveProfile(profile, false)}>
              <ArchiveRestore aria-hidden="true" />
              {own('restore')}
            </button>
          </div>
        ))}
        {rules.map((rule) => (
          <div className="recurring-row recurring-row--archived" role="listitem" key={rule.id}>
            <div className="recurring-cell recurring-cell--name">
              <Bell aria-hidden="true" />
              <div>
                <strong>{rule.name}</strong>
                <span className="recurring-muted">
                  {rule.offsetDays} {own('days')} · {rule.messageTemplate}
                </span>
              </div>
            </div>
            <button type="button" className="button button--secondary button--small" disabled={busy} onClick={() => archiveRule(rule, false)}>
              <ArchiveRestore aria-hidden="true" />
              {own('restore')}
            </button>
          </div>
        ))}
      </div>
    );
  };

  const views: Record<RecurringTab, () => ReactNode> = {
    profiles: profilesView,
    reminders: remindersView,
    history: historyView,
    archive: archiveView,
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
          views[tab]()
        )}
      </section>

      {dialog?.kind === 'profile' && data !== undefined && (
        <ProfileDialog
          profile={dialog.profile}
          context={profileContext}
          taxes={data.taxes}
          onClose={() => setDialog(null)}
          onSave={(input) => saveFromDialog(() => saveProfile(input), `${own('profiles')}: ${t('common.save')}`)()}
        />
      )}
      {dialog?.kind === 'rule' && (
        <RuleDialog
          rule={dialog.rule}
          companyId={companyId}
          onClose={() => setDialog(null)}
          onSave={(input) => saveFromDialog(() => saveRule(input), `${own('reminders')}: ${t('common.save')}`)()}
        />
      )}
    </div>
  );
}
