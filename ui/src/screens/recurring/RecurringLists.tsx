import { Archive, ArchiveRestore, Bell, CalendarClock, Pause, Pencil, RotateCcw, Send } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTexts } from '../../i18n/texts';
import type { RecurringData } from './recurringCommands';
import type { RecurringFrequency, RecurringProfile, ReminderHistoryEntry, ReminderRule } from './recurringRecords';
import { RECURRING_TEXTS } from './recurringTexts';

export type RecurringTab = 'profiles' | 'reminders' | 'history' | 'archive';

/** What the rows' buttons do. */
export interface RecurringActions {
  editProfile: (profile: RecurringProfile) => void;
  archiveProfile: (profile: RecurringProfile, archived: boolean) => void;
  toggleProfile: (profile: RecurringProfile) => void;
  editRule: (rule: ReminderRule) => void;
  archiveRule: (rule: ReminderRule, archived: boolean) => void;
  toggleRule: (rule: ReminderRule) => void;
  notify: (entry: ReminderHistoryEntry) => void;
  share: (entry: ReminderHistoryEntry) => void;
}

interface RecurringListProps {
  data: RecurringData | undefined;
  busy: boolean;
  /** The company has customers to make profiles for. */
  hasCustomers: boolean;
  date: (iso: string) => string;
  frequencyLabel: (frequency: RecurringFrequency) => string;
  actions: RecurringActions;
}

/** The list of a tab of the recurring page. */
export function RecurringList({ tab, ...props }: RecurringListProps & { tab: RecurringTab }) {
  switch (tab) {
    case 'profiles':
      return <ProfilesList {...props} />;
    case 'reminders':
      return <RemindersList {...props} />;
    case 'history':
      return <RunHistory {...props} />;
    case 'archive':
      return <ArchiveList {...props} />;
  }
}

function RecurringEmpty({ icon, title }: { icon: ReactNode; title: string }) {
  return (
    <div className="module-empty recurring-empty">
      <div>{icon}</div>
      <h2>{title}</h2>
    </div>
  );
}

/** The recurring invoice profiles: customer, schedule, next and last run, status and actions. */
function ProfilesList({ data, busy, hasCustomers, date, frequencyLabel, actions }: RecurringListProps) {
  const own = useTexts(RECURRING_TEXTS);
  const profiles = data?.profiles ?? [];
  if (profiles.length === 0) return <RecurringEmpty icon={<CalendarClock aria-hidden="true" />} title={hasCustomers ? own('noRecords') : own('noCustomer')} />;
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
          <NameCell
            icon={CalendarClock}
            name={profile.name}
            detail={profile.customerName}
            plain
          />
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
            <button type="button" className="icon-button" aria-label={`${own('edit')} ${profile.name}`} disabled={busy} onClick={() => actions.editProfile(profile)}>
              <Pencil aria-hidden="true" />
            </button>
            <button type="button" className="icon-button archive-button" aria-label={`${own('archive')} ${profile.name}`} disabled={busy} onClick={() => actions.archiveProfile(profile, true)}>
              <Archive aria-hidden="true" />
            </button>
            {profile.status !== 'completed' && (
              <button type="button" className="button button--secondary button--small" disabled={busy} onClick={() => actions.toggleProfile(profile)}>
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
}

/**
 * The reminder rules, and the reminders they produced waiting to be
 * delivered. Where the computer shows no desktop notifications, "Notify" is
 * not offered, and a note above the list says so.
 */
function RemindersList({ data, busy, actions }: RecurringListProps) {
  const own = useTexts(RECURRING_TEXTS);
  const rules = data?.rules ?? [];
  const history = data?.history ?? [];
  if (rules.length === 0 && history.length === 0) return <RecurringEmpty icon={<Bell aria-hidden="true" />} title={own('emptyReminders')} />;
  const canNotify = data?.canNotify !== false;
  return (
    <>
      {!canNotify && history.length > 0 && <p className="notice recurring-notify-note">{own('notifyUnavailable')}</p>}
      <div className="recurring-list" role="list" aria-label={own('reminders')}>
        {rules.map((rule) => (
          <div className="recurring-row recurring-row--rule" role="listitem" key={rule.id} data-rule-id={rule.id}>
            <NameCell
              icon={Bell}
              name={rule.name}
              detail={
                <>
                  {rule.offsetDays} {own('days')} · {rule.messageTemplate}
                </>
              }
            />
            <span className={`status status--${rule.isActive ? 'active' : 'paused'}`}>{rule.isActive ? own('active') : own('paused')}</span>
            <div className="row-actions">
              <button type="button" className="icon-button" aria-label={`${own('edit')} ${rule.name}`} disabled={busy} onClick={() => actions.editRule(rule)}>
                <Pencil aria-hidden="true" />
              </button>
              <button type="button" className="icon-button archive-button" aria-label={`${own('archive')} ${rule.name}`} disabled={busy} onClick={() => actions.archiveRule(rule, true)}>
                <Archive aria-hidden="true" />
              </button>
              <button type="button" className="button button--secondary button--small" disabled={busy} onClick={() => actions.toggleRule(rule)}>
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
              <NameCell
                icon={Send}
                name={
                  <>
                    {entry.invoiceNumber} · {entry.customerName}
                  </>
                }
                detail={entry.messageSnapshot}
              />
              <div className="row-actions">
                {canNotify && (
                  <button type="button" className="button button--secondary button--small" disabled={!pending || busy} onClick={() => actions.notify(entry)}>
                    {own('notify')}
                  </button>
                )}
                <button type="button" className="button button--secondary button--small" disabled={!pending || busy} onClick={() => actions.share(entry)}>
                  {own('share')}
                </button>
              </div>
            </div>
          );
        })}
      </div>
    </>
  );
}

/** The runs of the recurring profiles. */
function RunHistory({ data, date }: RecurringListProps) {
  const own = useTexts(RECURRING_TEXTS);
  const runs = data?.runs ?? [];
  if (runs.length === 0) return <RecurringEmpty icon={<CalendarClock aria-hidden="true" />} title={own('noRecords')} />;
  return (
    <div className="recurring-list" role="list" aria-label={own('history')}>
      {runs.map((run) => (
        <div className="recurring-row recurring-row--run" role="listitem" key={run.id}>
          <NameCell
            icon={CalendarClock}
            name={run.profileName}
            detail={
              <>
                {date(run.scheduledDate)} · {run.invoiceNumber ?? '—'}
              </>
            }
          />
          <span className="recurring-run-status">{run.status}</span>
        </div>
      ))}
    </div>
  );
}

/** The archived profiles and rules, each restorable. */
function ArchiveList({ data, busy, frequencyLabel, actions }: RecurringListProps) {
  const own = useTexts(RECURRING_TEXTS);
  const profiles = data?.archivedProfiles ?? [];
  const rules = data?.archivedRules ?? [];
  if (profiles.length === 0 && rules.length === 0) return <RecurringEmpty icon={<Archive aria-hidden="true" />} title={own('noRecords')} />;
  return (
    <div className="recurring-list" role="list" aria-label={own('archived')}>
      {profiles.map((profile) => (
        <div className="recurring-row recurring-row--archived" role="listitem" key={profile.id}>
          <NameCell
            icon={CalendarClock}
            name={profile.name}
            detail={
              <>
                {profile.customerName} · {frequencyLabel(profile.frequency)}
              </>
            }
          />
          <RestoreButton disabled={busy} onClick={() => actions.archiveProfile(profile, false)} />
        </div>
      ))}
      {rules.map((rule) => (
        <div className="recurring-row recurring-row--archived" role="listitem" key={rule.id}>
          <NameCell
            icon={Bell}
            name={rule.name}
            detail={
              <>
                {rule.offsetDays} {own('days')} · {rule.messageTemplate}
              </>
            }
          />
          <RestoreButton disabled={busy} onClick={() => actions.archiveRule(rule, false)} />
        </div>
      ))}
    </div>
  );
}

/** A row's first cell: its icon, its name and a line about it (muted unless `plain`). */
function NameCell({ icon: Icon, name, detail, plain = false }: { icon: LucideIcon; name: ReactNode; detail: ReactNode; plain?: boolean }) {
  return (
    <div className="recurring-cell recurring-cell--name">
      <Icon aria-hidden="true" />
      <div>
        <strong>{name}</strong>
        <span className={plain ? undefined : 'recurring-muted'}>{detail}</span>
      </div>
    </div>
  );
}

/** An archived row's button that brings it back. */
function RestoreButton({ disabled, onClick }: { disabled: boolean; onClick: () => void }) {
  const own = useTexts(RECURRING_TEXTS);
  return (
    <button type="button" className="button button--secondary button--small" disabled={disabled} onClick={onClick}>
      <ArchiveRestore aria-hidden="true" />
      {own('restore')}
    </button>
  );
}
