/*
 * Gathers what needs a company's attention into candidates, then records, posts and marks them in
 * that order. The event key carries the whole "at most once" rule: a day, an ISO week or a
 * reminder id in the key sets how often the same matter may be posted again. Recording comes first
 * because the insert tells which keys this run owns, and only those are posted and marked shown.
 */
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "application/notifications/notifications.hpp"
#include "application/reminders/reminders.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::notifications {

namespace {

using namespace notification_sql;

struct Candidate {
  std::string category;
  std::string event_key;
  NotificationText text;
  // Set for payment reminders only; it leads the marking step back to the reminder to be
  // delivered.
  std::optional<std::string> reminder_id;
};

struct PendingReminder {
  std::string id;
  std::string invoice_number;
  std::optional<std::string> message_snapshot;
  static constexpr auto fields =
      std::make_tuple(field("id", &PendingReminder::id), field("invoice_number", &PendingReminder::invoice_number),
                      field("message_snapshot", &PendingReminder::message_snapshot));
};

struct BackupRow {
  std::string created_at;
  std::optional<std::string> file_path;
  static constexpr auto fields =
      std::make_tuple(field("created_at", &BackupRow::created_at), field("file_path", &BackupRow::file_path));
};

// localtime_r fills the caller's own buffer, so runs on several threads do not share one. tm_year
// counts from 1900 and tm_mon from 0: 124, 11 and 30 give 2024-12-30.
std::chrono::year_month_day local_date(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return std::chrono::year{local.tm_year + 1900} / std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
         std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

// "%Y-%m-%d %H:%M:%S" as a UTC moment; nothing for any other text.
std::optional<std::chrono::sys_seconds> parse_timestamp(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
  // %n stores the characters read and is not counted in the result, so six fields and 19 consumed
  // mean that nothing trails the seconds.
  if (text.size() != 19 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6 ||
      consumed != 19)
    return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // %2d also accepts a sign, so "-1" can arrive as an hour, minute or second; hence the checks
  // below zero.
  if (!date.ok() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

// Whether the company has no backup of the last week that is still there.
Result<bool> backup_overdue(db::Connection& conn, std::string_view company_id,
                            std::chrono::system_clock::time_point now) {
  auto rows = TRY(db::run_query(conn, backups_sql, company_id));
  std::optional<db::ColumnPlaces<BackupRow>> places;
  while (TRY(rows.step())) {
    if (!places) places = db::column_places<BackupRow>(rows);
    const auto row = TRY(db::read_record<BackupRow>(rows, *places));
    const auto made = parse_timestamp(row.created_at);
    // A row whose time cannot be read is passed over, and an older one may still count.
    if (!made) continue;
    if (row.file_path) {
      std::error_code ec;
      // With the error_code overload a path that cannot be examined gives false instead of
      // throwing, so it counts as a missing file. A row without a path skips this check and is
      // judged by age alone.
      if (!std::filesystem::is_regular_file(*row.file_path, ec)) continue;
    }
    // An age of exactly 604800 seconds is already overdue; 604799 is not.
    const auto age = std::chrono::floor<std::chrono::seconds>(now) - *made;
    // Rows come newest first: the first that counts decides.
    return age.count() >= backup_reminder_after_seconds;
  }
  return true;
}

template <class... Args>
Result<std::int64_t> count_of(db::Connection& conn, std::string_view sql, const Args&... args) {
  return TRY(db::query_value<std::int64_t>(conn, sql, args...)).value_or(0);
}

}  // namespace

Result<std::int64_t> evaluate_notifications(db::Pool& pool, Notifier* notifier, std::string_view company_id,
                                            std::chrono::system_clock::time_point now) {
  auto conn_handle = TRY(pool.acquire());
  db::Connection& conn = *conn_handle;
  const auto settings = TRY(load_notification_settings(conn, notifier, company_id));
  // A null notifier reads as unsupported, so it ends here and the pointer can be used below
  // without another check.
  if (!settings.enabled || settings.permission_state != permission_granted) return std::int64_t{0};

  const Language language =
      language_of(TRY(db::query_value<std::string>(conn, locale_sql)).value_or(std::string("en")));
  const auto date = local_date(now);
  const std::string today = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                                        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));

  // The order of the blocks below is the order of preference, since only the first
  // max_posts_per_run candidates are considered.
  std::vector<Candidate> candidates;
  // A count of zero makes no candidate. The count is not part of the key: if
  // "invoice_overdue:2024-12-30" was posted for 2 invoices, a rise to 5 that day posts nothing
  // more.
  auto counted = [&](std::string_view category, std::int64_t count, std::string key) {
    if (count > 0)
      candidates.push_back({std::string(category), std::move(key), catalog_text(category, count, language), {}});
  };
  if (settings.invoice_due_soon)
    counted("invoice_due_soon", TRY(count_of(conn, due_soon_sql, company_id, settings.due_soon_days)),
            "invoice_due_soon:" + today);
  if (settings.invoice_overdue)
    counted("invoice_overdue", TRY(count_of(conn, overdue_sql, company_id)), "invoice_overdue:" + today);
  if (settings.quote_expiring)
    counted("quote_expiring", TRY(count_of(conn, quote_expiring_sql, company_id, settings.quote_expiry_days)),
            "quote_expiring:" + today);
  if (settings.payment_reminders) {
    // The key holds the reminder's id and no date, so a reminder that stays pending is not posted
    // again the next day.
    for (auto& r : TRY(db::query_all<PendingReminder>(conn, pending_reminders_sql, company_id)))
      candidates.push_back({"payment_reminder", "payment_reminder:" + r.id,
                            payment_reminder_text(r.invoice_number, r.message_snapshot, language), r.id});
  }
  if (settings.recurring_activity) {
    for (std::string_view status : {"created", "failed"}) {
      const std::string category = fmt::format("recurring_{}", status);
      counted(category, TRY(count_of(conn, recurring_runs_sql, company_id, status)), category + ":" + today);
    }
  }
  if (settings.low_stock) counted("low_stock", TRY(count_of(conn, low_stock_sql, company_id)), "low_stock:" + today);
  // The backup files are looked at only when this category is on. The key changes with the ISO
  // week: 2024-12-30 gives "backup_reminder:2025-01".
  if (settings.backup_reminders && TRY(backup_overdue(conn, company_id, now)))
    candidates.push_back({"backup_reminder", "backup_reminder:" + iso_week_key(date),
                          catalog_text("backup_reminder", 0, language), {}});
  if (settings.timer_reminders)
    counted("timer_running", TRY(count_of(conn, timers_sql, company_id, settings.timer_hours)),
            "timer_running:" + today);

  // The keys are recorded together, then posted, then marked shown together
  // (with the reminders delivered): a run commits twice however much it
  // posts. A key recorded by an overlapping run is not recorded here.
  const std::size_t considered = std::min(candidates.size(), max_posts_per_run);
  if (considered == 0) return std::int64_t{0};
  // A poll with nothing new (every key considered already recorded and not
  // failed) records nothing: it ends here without taking the write lock.
  bool anything_new = false;
  for (std::size_t n = 0; n < considered && !anything_new; ++n)
    anything_new = !TRY(db::query_value<std::int64_t>(conn, recorded_sql, company_id, candidates[n].event_key));
  if (!anything_new) return std::int64_t{0};
  // These point into candidates, which must not grow or be reordered from here on.
  std::vector<const Candidate*> recorded;
  {
    auto transaction = TRY(db::Transaction::begin(conn));
    for (std::size_t n = 0; n < considered; ++n) {
      const Candidate& c = candidates[n];
      // One changed row means that the key was inserted or re-armed from 'failed'; zero means that
      // another run already holds it.
      if (TRY(db::execute(conn, record_sql, crypto::uuid_v7(), company_id, c.category, c.event_key, c.text.title,
                          c.text.body)) == 1)
        recorded.push_back(&c);
    }
    // Committed before posting, so that an overlapping run finds the keys taken and the write lock
    // is not held while the notifier is called.
    TRY(transaction.commit());
  }
  if (recorded.empty()) return std::int64_t{0};
  for (const Candidate* c : recorded) notifier->post(c->text.title, c->text.body);
  auto transaction = TRY(db::Transaction::begin(conn));
  for (const Candidate* c : recorded) {
    TRY(db::execute(conn, shown_sql, company_id, c->event_key));
    if (c->reminder_id) {
      // The reminder was shown; a failure to mark it changes nothing of that
      // (and undoes only its own marking).
      TRY(conn.exec_script("SAVEPOINT reminder_delivered"));
      // ROLLBACK TO undoes the marking but leaves the savepoint open, so RELEASE must follow it;
      // the outer transaction goes on either way.
      if (reminders::mark_reminder_delivered(conn, company_id, *c->reminder_id,
                                              reminders::ReminderDeliveryType::LocalNotification))
        TRY(conn.exec_script("RELEASE reminder_delivered"));
      else
        TRY(conn.exec_script("ROLLBACK TO reminder_delivered; RELEASE reminder_delivered"));
    }
  }
  TRY(transaction.commit());
  return static_cast<std::int64_t>(recorded.size());
}

}  // namespace tallowen::notifications
