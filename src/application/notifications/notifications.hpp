#pragma once
// Desktop notifications of a company: its settings (a master switch, eight
// categories and three windows; defaults until first saved), and the
// evaluation that turns what needs attention into notifications, each event
// at most once, in the application's language.
//
// Settings: a company has no row until its first save; until then it reads
// the defaults with revision 0. Saves are guarded by the revision (the
// conflict error) and answer the row as stored, read inside their
// transaction. The permission state is never stored: every read asks the
// notifier ("granted" while a service answers, else "unsupported").
//
// Evaluation posts through the notifier only while the settings are enabled
// and the permission is granted; each event's key is recorded in
// notification_history (unique per company), so a key is posted once
// however often evaluation runs; a row left 'failed' is re-armed and posted
// again. At most eight candidates are considered per run.
//
// Everything here may run on any thread; the notifier posts from its own.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "application/financial_common/invoice_status.hpp"
#include "application/notifications/notifier.hpp"
#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::notifications {

using fields::field;

// --- settings ----------------------------------------------------------------------------

struct NotificationSettings {
  std::string company_id;
  bool enabled = false;
  bool invoice_due_soon = true;
  bool invoice_overdue = true;
  bool quote_expiring = true;
  bool payment_reminders = true;
  bool recurring_activity = true;
  bool low_stock = true;
  bool backup_reminders = true;
  bool timer_reminders = true;
  std::int64_t due_soon_days = 3;
  std::int64_t quote_expiry_days = 3;
  std::int64_t timer_hours = 8;
  std::int64_t revision = 0;
  std::string permission_state;

  using R = NotificationSettings;
  static constexpr auto fields = std::make_tuple(
      field("company_id", &R::company_id), field("enabled", &R::enabled),
      field("invoice_due_soon", &R::invoice_due_soon), field("invoice_overdue", &R::invoice_overdue),
      field("quote_expiring", &R::quote_expiring), field("payment_reminders", &R::payment_reminders),
      field("recurring_activity", &R::recurring_activity), field("low_stock", &R::low_stock),
      field("backup_reminders", &R::backup_reminders), field("timer_reminders", &R::timer_reminders),
      field("due_soon_days", &R::due_soon_days), field("quote_expiry_days", &R::quote_expiry_days),
      field("timer_hours", &R::timer_hours), field("revision", &R::revision),
      field("permission_state", &R::permission_state));
};

// Every key required; keys of the read record that are not listed here
// (the permission state) are ignored.
struct UpdateNotificationSettingsInput {
  std::string company_id;
  bool enabled = false;
  bool invoice_due_soon = false;
  bool invoice_overdue = false;
  bool quote_expiring = false;
  bool payment_reminders = false;
  bool recurring_activity = false;
  bool low_stock = false;
  bool backup_reminders = false;
  bool timer_reminders = false;
  std::int64_t due_soon_days = 0;
  std::int64_t quote_expiry_days = 0;
  std::int64_t timer_hours = 0;
  std::int64_t revision = 0;

  using I = UpdateNotificationSettingsInput;
  static constexpr std::string_view record_name = "UpdateNotificationSettingsInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id), field("enabled", &I::enabled),
      field("invoice_due_soon", &I::invoice_due_soon), field("invoice_overdue", &I::invoice_overdue),
      field("quote_expiring", &I::quote_expiring), field("payment_reminders", &I::payment_reminders),
      field("recurring_activity", &I::recurring_activity), field("low_stock", &I::low_stock),
      field("backup_reminders", &I::backup_reminders), field("timer_reminders", &I::timer_reminders),
      field("due_soon_days", &I::due_soon_days), field("quote_expiry_days", &I::quote_expiry_days),
      field("timer_hours", &I::timer_hours), field("revision", &I::revision));
};

inline constexpr std::string_view windows_message = "Choose reminder windows within the supported range.";

// The settings of a company that exists and is not deleted (else not
// found), on the caller's connection, with the notifier's permission state.
Result<NotificationSettings> load_notification_settings(db::Connection& conn, Notifier* notifier,
                                                        std::string_view company_id);
// Command notification_settings_get.
Result<NotificationSettings> notification_settings_get(db::Pool& pool, Notifier* notifier,
                                                       std::string_view company_id);

// Command notification_settings_update. The windows first: dueSoonDays and
// quoteExpiryDays 0 to 30, timerHours 1 to 72, else "Choose reminder
// windows within the supported range." on notificationSettings. Revision 0
// creates the row (revision 1; a row already there is the conflict error, as
// a stale revision is, and an unknown company the database error); another
// revision updates the row at that revision (else the conflict error). The company must exist and not be deleted
// (else not found, nothing stored). No audit row.
Result<NotificationSettings> notification_settings_update(db::Pool& pool, Notifier* notifier,
                                                          UpdateNotificationSettingsInput input);

// Command notification_permission_request: the permission state.
std::string notification_permission_request(Notifier* notifier);

// Command notification_test: posts "Tallowen notifications are ready"
// whatever the settings, writing nothing. No service answering: the
// unsupported-platform error, and nothing is posted.
Status notification_test(Notifier* notifier);

// --- evaluation ----------------------------------------------------------------------------

enum class Language { English, Chinese, Malay };

// "zh-CN" is Chinese and "ms-MY" Malay, exactly; anything else English.
Language language_of(std::string_view locale);

struct NotificationText {
  std::string title;
  std::string body;
};

// The texts of a counted category (invoice_due_soon, invoice_overdue,
// quote_expiring, recurring_created, recurring_failed, low_stock,
// backup_reminder, timer_running) for a count, in a language.
NotificationText catalog_text(std::string_view category, std::int64_t count, Language language);
// The title of a payment reminder, and its body: the message, or
// "Invoice " + number + " needs follow-up." without one.
NotificationText payment_reminder_text(std::string_view invoice_number, const std::optional<std::string>& message,
                                       Language language);

// The week part of the backup reminder's key: the ISO week-based year, "-"
// and the ISO week with two digits (2024-12-30 is "2025-01", 2027-01-01 is
// "2026-53").
std::string iso_week_key(std::chrono::year_month_day date);

// The statements of a run, in the order it runs them (the benchmark runs the
// same texts raw).
namespace notification_sql {
// The settings loader's; parameter: company.
inline constexpr std::string_view company_exists =
    "SELECT EXISTS(SELECT 1 FROM companies WHERE id = ? AND deleted_at IS NULL)";

// The permission state is filled in after the read.
inline constexpr std::string_view settings =
    "SELECT company_id, enabled, invoice_due_soon, invoice_overdue, quote_expiring, payment_reminders, "
    "recurring_activity, low_stock, backup_reminders, timer_reminders, due_soon_days, quote_expiry_days, "
    "timer_hours, revision, '' AS permission_state FROM company_notification_settings WHERE company_id = ?";
inline constexpr std::string_view locale_sql =
    "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'locale'), 'en')";

// Parameters: company, the window in days.
inline constexpr std::string_view due_soon_sql =
    "SELECT COUNT(*) FROM invoices WHERE company_id = ? AND status IN " TALLOWEN_UNPAID_INVOICE_STATUSES
    " AND balance_minor > 0 AND due_date BETWEEN date('now') AND date('now', printf('+%d days', ?)) "
    "AND archived_at IS NULL AND deleted_at IS NULL";
// Parameter: company.
inline constexpr std::string_view overdue_sql =
    "SELECT COUNT(*) FROM invoices WHERE company_id = ? AND status IN " TALLOWEN_OPEN_INVOICE_STATUSES
    " AND balance_minor > 0 AND due_date < date('now') AND archived_at IS NULL AND deleted_at IS NULL";
// Parameters: company, the window in days.
inline constexpr std::string_view quote_expiring_sql =
    "SELECT COUNT(*) FROM quotes WHERE company_id = ? AND status = 'issued' "
    "AND expiry_date BETWEEN date('now') AND date('now', printf('+%d days', ?)) "
    "AND archived_at IS NULL AND deleted_at IS NULL";
// Parameter: company.
inline constexpr std::string_view pending_reminders_sql =
    "SELECT h.id, COALESCE(i.invoice_number, 'Draft') AS invoice_number, h.message_snapshot "
    "FROM reminder_history h JOIN reminder_rules r ON r.id = h.rule_id JOIN invoices i ON i.id = h.invoice_id "
    "WHERE r.company_id = ? AND h.status = 'pending' AND h.scheduled_date <= date('now') "
    "ORDER BY h.scheduled_date, h.created_at LIMIT 5";
// Parameters: company, run status.
inline constexpr std::string_view recurring_runs_sql =
    "SELECT COUNT(*) FROM recurring_runs rr JOIN recurring_profiles rp ON rp.id = rr.profile_id "
    "WHERE rp.company_id = ? AND rr.status = ? AND date(rr.created_at) = date('now')";
// Parameter: company. The levels kept beside the ledger (a product without
// movements is at 0), compared with the reorder level as the inventory list
// compares them.
inline constexpr std::string_view low_stock_sql =
    "SELECT COUNT(*) FROM items i LEFT JOIN inventory_levels l ON l.company_id = i.company_id AND l.item_id = i.id "
    "WHERE i.company_id = ? AND i.item_type = 'product' AND i.is_active = 1 AND i.track_inventory = 1 "
    "AND i.deleted_at IS NULL AND coalesce(l.quantity_scaled, 0) <= i.reorder_level_scaled";
// The company's own backups that were made and whose file is still kept
// (retention marks a deleted file 'validated'; a restore is not a backup),
// newest first. Parameter: company.
inline constexpr std::string_view backups_sql =
    "SELECT created_at, file_path FROM backup_history WHERE company_id = ? AND status = 'created' "
    "ORDER BY created_at DESC";
// Parameters: company, the threshold in hours. Whole seconds, so that a
// timer started exactly that many hours ago counts (a difference of Julian
// days times 24 falls either side of the hour by rounding). Read through the
// index of the one running entry: with the statistics of many entries the
// planner would otherwise walk every entry of the company.
inline constexpr std::string_view timers_sql =
    "SELECT COUNT(*) FROM time_entries INDEXED BY idx_time_entries_one_running WHERE company_id = ? AND ended_at IS "
    "NULL AND deleted_at IS NULL "
    "AND unixepoch(CURRENT_TIMESTAMP) - unixepoch(started_at) >= ? * 3600";

// Records a key about to be posted, or re-arms a 'failed' one; changes
// nothing for a key already recorded. Parameters: id, company, category,
// key, title, body.
inline constexpr std::string_view record_sql =
    "INSERT INTO notification_history (id, company_id, category, event_key, title_snapshot, body_snapshot, status, "
    "created_at) VALUES (?, ?, ?, ?, ?, ?, 'pending', CURRENT_TIMESTAMP) ON CONFLICT (company_id, event_key) DO "
    "UPDATE SET status = 'pending', title_snapshot = excluded.title_snapshot, body_snapshot = excluded.body_snapshot, "
    "created_at = CURRENT_TIMESTAMP WHERE notification_history.status = 'failed'";
// A row when the key is recorded and not 'failed' (record_sql would change
// nothing for it). Parameters: company, key.
inline constexpr std::string_view recorded_sql =
    "SELECT 1 FROM notification_history WHERE company_id = ? AND event_key = ? AND status <> 'failed'";
// Parameters: company, key.
inline constexpr std::string_view shown_sql =
    "UPDATE notification_history SET status = 'shown', shown_at = CURRENT_TIMESTAMP "
    "WHERE company_id = ? AND event_key = ?";
}  // namespace notification_sql

inline constexpr std::size_t max_posts_per_run = 8;
inline constexpr std::int64_t backup_reminder_after_seconds = 604'800;  // a week

// One run for a company at the given moment (its local date gives the day
// and week keys; the backup's age is measured from it): answers how many
// notifications were posted. Disabled settings or no permission: 0, nothing
// read or written. The counts are read from kept figures and indexes, so a
// run does not grow with the history. The keys to post are recorded in one
// transaction, posted, then marked shown (and their reminders delivered) in
// a second; a failure ends the run with the database error: before the
// posting nothing is recorded, after it the posted keys stay 'pending', which
// blocks them.
Result<std::int64_t> evaluate_notifications(db::Pool& pool, Notifier* notifier, std::string_view company_id,
                                            std::chrono::system_clock::time_point now);

}  // namespace tallowen::notifications
