/*
 * Reads and saves a company's notification settings and answers the notifier's state. Reads and
 * saves both end in load_stored, which checks the company and falls back to the defaults, and the
 * permission state is added afterwards by the caller. The revision links the two directions: the
 * one a client read chooses between insert and update when it saves, and guards against
 * overwriting a newer save.
 */
#include "application/notifications/notifications.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::notifications {

namespace {

// The revision in the WHERE clause is the guard: if two clients both read revision 4, the first
// save makes it 5 and the second matches no row.
constexpr std::string_view update_sql =
    "UPDATE company_notification_settings SET enabled = ?, invoice_due_soon = ?, invoice_overdue = ?, "
    "quote_expiring = ?, payment_reminders = ?, recurring_activity = ?, low_stock = ?, backup_reminders = ?, "
    "timer_reminders = ?, due_soon_days = ?, quote_expiry_days = ?, timer_hours = ?, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE company_id = ? AND revision = ?";

// DO NOTHING turns a second first save into zero changed rows instead of a constraint error, so
// the caller can report it as a conflict.
constexpr std::string_view insert_sql =
    "INSERT INTO company_notification_settings (company_id, enabled, invoice_due_soon, invoice_overdue, "
    "quote_expiring, payment_reminders, recurring_activity, low_stock, backup_reminders, timer_reminders, "
    "due_soon_days, quote_expiry_days, timer_hours, revision, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) "
    "ON CONFLICT(company_id) DO NOTHING";

// The stored row, or the defaults; without the permission state.
Result<NotificationSettings> load_stored(db::Connection& conn, std::string_view company_id) {
  // Checked before the settings are read, as otherwise an unknown or deleted company would be
  // answered with the defaults.
  if (!TRY(db::query_value<bool>(conn, notification_sql::company_exists, company_id)).value_or(false))
    return fail(AppError::not_found());
  auto row = TRY(db::query_optional<NotificationSettings>(conn, notification_sql::settings, company_id));
  if (row) return std::move(*row);
  // The member initialisers are the defaults. Their revision 0, sent back with the first save,
  // selects the insert.
  NotificationSettings defaults;
  defaults.company_id = std::string(company_id);
  return defaults;
}

// Both ends are included: timer_hours accepts 1 and 72, and refuses 0 and 73.
bool within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

}  // namespace

std::string permission_state(Notifier* notifier) {
  return std::string(notifier != nullptr && notifier->available() ? permission_granted : permission_unsupported);
}

Result<NotificationSettings> load_notification_settings(db::Connection& conn, Notifier* notifier,
                                                        std::string_view company_id) {
  auto settings = TRY(load_stored(conn, company_id));
  // Replaces the empty placeholder that the settings query selects for this field.
  settings.permission_state = permission_state(notifier);
  return settings;
}

Result<NotificationSettings> notification_settings_get(db::Pool& pool, Notifier* notifier,
                                                       std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  return load_notification_settings(*conn, notifier, company_id);
}

Result<NotificationSettings> notification_settings_update(db::Pool& pool, Notifier* notifier,
                                                          UpdateNotificationSettingsInput input) {
  // Refused before the pool is used, so bad input never waits for the write lock.
  if (!within(input.due_soon_days, 0, 30) || !within(input.quote_expiry_days, 0, 30) ||
      !within(input.timer_hours, 1, 72))
    return fail(AppError::validation("notificationSettings", windows_message));
  const auto& i = input;
  auto stored = TRY(db::in_write_transaction(pool, [&](db::Connection& conn)
                                                              -> Result<NotificationSettings> {
    const auto changed =
        i.revision != 0
            ? TRY(db::execute(conn, update_sql, i.enabled, i.invoice_due_soon, i.invoice_overdue, i.quote_expiring,
                              i.payment_reminders, i.recurring_activity, i.low_stock, i.backup_reminders,
                              i.timer_reminders, i.due_soon_days, i.quote_expiry_days, i.timer_hours, i.company_id,
                              i.revision))
            : TRY(db::execute(conn, insert_sql, i.company_id, i.enabled, i.invoice_due_soon, i.invoice_overdue,
                              i.quote_expiring, i.payment_reminders, i.recurring_activity, i.low_stock,
                              i.backup_reminders, i.timer_reminders, i.due_soon_days, i.quote_expiry_days,
                              i.timer_hours));
    // Zero rows means a stale revision, or a row that already exists when revision 0 was sent.
    if (changed != 1) return fail(AppError::conflict());
    // Read in the same transaction, so the answer holds the revision just written and not that of
    // a later save. Its company check also makes the save fail for a deleted company.
    return load_stored(conn, i.company_id);
  }));
  // Asked after the commit: the service is not asked while the write lock
  // is held.
  stored.permission_state = permission_state(notifier);
  return stored;
}

std::string notification_permission_request(Notifier* notifier) { return permission_state(notifier); }

Status notification_test(Notifier* notifier) {
  // Asked explicitly because post is silent without a service, and the caller needs an error then.
  if (notifier == nullptr || !notifier->available()) return fail(AppError::unsupported_platform());
  notifier->post("Tallowen notifications are ready",
                 "Desktop reminders will appear here when an enabled event needs your attention.");
  // Success means that the notification was handed over, not that it was seen.
  return {};
}

}  // namespace tallowen::notifications
