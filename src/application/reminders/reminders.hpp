#pragma once
// Payment reminders: a company's reminder rules (a number of days before or
// after an invoice's due date, and a message with placeholders), the pending
// reminders that evaluation writes from them for every unpaid invoice, and
// their delivery, as a desktop notification or shared by the user.
//
// Rules: a rule is live while deleted_at is NULL (active or paused) and
// archived once it is set; an archived rule is always paused, and a
// restored one comes back paused. Rules are never deleted: reminders keep
// referring to them.
//
// Reminders (reminder_history, no company column: a row belongs to the
// company of its rule): one per rule, invoice and scheduled day, written
// 'pending' with its message filled in, then moved once to 'delivered'.
//
// Writers validate first (the validation error naming the input key; nothing
// read or written), then write in one BEGIN IMMEDIATE transaction on one
// pooled connection and read their answer inside it. A guarded change that
// does not hit exactly one row is the conflict error and rolls back. Other
// failures: not found where said, and the database error. Everything here
// may run on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "application/financial_common/invoice_status.hpp"
#include "application/notifications/notifier.hpp"
#include "application/recurring/recurring.hpp"
#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::reminders {

// How a reminder reached the customer, as stored and answered.
enum class ReminderDeliveryType { LocalNotification, ManualShare };

// Where a reminder stands, as stored and answered.
enum class ReminderStatus { Pending, Delivered, Dismissed, Failed };

}  // namespace tallowen::reminders

template <>
struct tallowen::fields::EnumTexts<tallowen::reminders::ReminderDeliveryType> {
  using D = tallowen::reminders::ReminderDeliveryType;
  static constexpr std::array<std::pair<std::string_view, D>, 2> values = {
      {{"local_notification", D::LocalNotification}, {"manual_share", D::ManualShare}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::reminders::ReminderStatus> {
  using S = tallowen::reminders::ReminderStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 4> values = {
      {{"pending", S::Pending}, {"delivered", S::Delivered}, {"dismissed", S::Dismissed}, {"failed", S::Failed}}};
};

namespace tallowen::reminders {

using fields::field;

// --- rules -----------------------------------------------------------------------------

// A rule's name and the message its reminders are written from (a text of
// several lines).
inline constexpr fields::FieldRule rule_name_rule = fields::single_line(120);
inline constexpr fields::FieldRule message_template_rule = fields::multi_line(500);
inline constexpr std::int64_t offset_limit_days = 365;
inline constexpr std::string_view offset_message = "Reminder offset must be within one year of the due date.";

struct ReminderRuleRecord {
  std::string id;
  std::string name;
  std::int64_t offset_days = 0;
  bool is_active = false;
  std::string message_template;
  std::int64_t revision = 0;
  std::string updated_at;
  bool is_archived = false;

  using R = ReminderRuleRecord;
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("name", &R::name), field("offset_days", &R::offset_days),
                      field("is_active", &R::is_active), field("message_template", &R::message_template),
                      field("revision", &R::revision), field("updated_at", &R::updated_at),
                      field("is_archived", &R::is_archived));
};

struct SaveReminderRuleInput {
  std::string company_id;
  std::optional<std::string> id;         // the rule to update, or the id of a new rule
  std::optional<std::int64_t> revision;  // present: update at this revision; absent: create
  std::string name;
  std::int64_t offset_days = 0;
  bool is_active = false;
  std::string message_template;

  using I = SaveReminderRuleInput;
  static constexpr std::string_view record_name = "SaveReminderRuleInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("id", &I::id),
                      field("revision", &I::revision), field("name", &I::name).as(rule_name_rule),
                      field("offset_days", &I::offset_days), field("is_active", &I::is_active),
                      field("message_template", &I::message_template).as(message_template_rule));
};

// Archive and restore of a rule take the selection that recurring profiles
// take.
using recurring::RecurringArchiveInput;

// The company's live rules (archived false or absent: active and paused) or
// its archived ones, by offset then name. An unknown company: an empty list.
// Command reminder_rule_list.
Result<std::vector<ReminderRuleRecord>> load_reminder_rules(db::Connection& conn, std::string_view company_id,
                                                            bool archived);
Result<std::vector<ReminderRuleRecord>> reminder_rule_list(db::Pool& pool, std::string_view company_id,
                                                           std::optional<bool> archived);

// Command reminder_rule_save. name and messageTemplate: their declared rules
// (a line of 120 characters; 500 characters, line breaks kept), stored
// trimmed; offsetDays: -365 to 365, else
// "Reminder offset must be within one year of the due date." on offsetDays.
// With a revision: updates that live rule of the company at that revision
// (else the conflict error); without: creates it (under `id` when given,
// else a new version 7 id; an id already used is the conflict error, a
// company that does not exist not found). Answers the stored rule. No audit
// row.
Result<ReminderRuleRecord> reminder_rule_save(db::Pool& pool, SaveReminderRuleInput input);

// Commands reminder_rule_archive and reminder_rule_restore. companyId and
// id: required_id. Archive: a live rule at that revision becomes
// archived and paused; restore: an archived rule at that revision becomes
// live and paused; anything else is the conflict error. Audit row
// "reminder_rule" archived / restored in the same transaction.
Status reminder_rule_archive(db::Pool& pool, RecurringArchiveInput input);
Status reminder_rule_restore(db::Pool& pool, RecurringArchiveInput input);

// --- reminders ---------------------------------------------------------------------------

struct ReminderHistoryRecord {
  std::string id;
  std::string rule_id;
  std::string rule_name;
  std::string invoice_id;
  std::string invoice_number;  // "Draft" when the invoice has none
  std::string customer_name;
  std::string scheduled_date;
  std::optional<std::string> delivered_at;
  ReminderDeliveryType delivery_type{};
  ReminderStatus status{};
  std::optional<std::string> message_snapshot;
  std::string created_at;

  using R = ReminderHistoryRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("rule_id", &R::rule_id), field("rule_name", &R::rule_name),
      field("invoice_id", &R::invoice_id), field("invoice_number", &R::invoice_number),
      field("customer_name", &R::customer_name), field("scheduled_date", &R::scheduled_date),
      field("delivered_at", &R::delivered_at), field("delivery_type", &R::delivery_type),
      field("status", &R::status), field("message_snapshot", &R::message_snapshot),
      field("created_at", &R::created_at));
};

inline constexpr std::size_t history_list_limit = 250;

// The message of a reminder: the template with, in this order, "{invoice}"
// and "{invoice_number}" replaced by the invoice number, "{customer}" by the
// customer name and "{dueDate}" and "{due_date}" by the due date as stored.
// Exact, case-sensitive matches; a replacement holding a later placeholder
// is replaced again by the later step. Pure.
std::string fill_reminder_message(std::string_view message_template, std::string_view invoice_number,
                                  std::string_view customer_name, std::string_view due_date);

// The statements of the evaluation (the benchmark runs the same texts raw).
// A pass reads the company's active rules, then the pairs of each rule with
// its id and offset as values: one table and an index range per rule, so
// that the plan is the same whatever statistics the planner has (with the
// rules joined in, a rules table without statistics looked large enough
// for a Bloom filter over every invoice of the company).
namespace reminder_sql {
// The company's active rules (live and not paused). Parameter: company.
inline constexpr std::string_view active_rules =
    "SELECT id, offset_days, message_template FROM reminder_rules WHERE company_id = ? AND is_active = 1 "
    "AND deleted_at IS NULL";
// The pair statements' parameters: ?1 company, ?2 through date, ?3 the
// rule's id, ?4 its offset in days (and ?5 the date evaluated through).
#define TALLOWEN_SCHEDULED_DAY "date(i.due_date, printf('%+d days', ?4))"
#define TALLOWEN_PAIR_COLUMNS                                                                             \
  "SELECT i.id AS invoice_id, COALESCE(i.invoice_number, 'Draft') AS invoice_number, "                  \
  "i.customer_name_snapshot AS customer_name, i.due_date, " TALLOWEN_SCHEDULED_DAY " AS scheduled_date "
// An unpaid invoice (issued, partially paid or overdue, with a balance, not
// deleted; archived ones count) of company ?1 whose scheduled day has come
// by ?2.
#define TALLOWEN_OPEN_INVOICE                                                                                 \
  "i.company_id = ?1 AND i.status IN " TALLOWEN_OPEN_INVOICE_STATUSES " AND i.balance_minor > 0 "           \
  "AND i.deleted_at IS NULL AND " TALLOWEN_SCHEDULED_DAY " <= ?2 "
// The due dates whose day can have come by ?2, as the end of an index
// range: before the day after ?2 moved back by the offset (a due date with
// a time of day after the date included).
#define TALLOWEN_DUE_BY_THROUGH "AND i.due_date < date(?2, printf('%+d days', 1 - ?4)) "
#define TALLOWEN_NOT_RECORDED                                                                              \
  "AND NOT EXISTS (SELECT 1 FROM reminder_history h WHERE h.rule_id = ?3 AND h.invoice_id = i.id "        \
  "AND h.scheduled_date = " TALLOWEN_SCHEDULED_DAY ")"
// Every such invoice with no reminder of the rule for its day yet (the
// scheduled day is the due date moved by the rule's offset), read from the
// index of the unpaid invoices alone. Parameters: company, through date,
// rule, offset.
inline constexpr std::string_view candidates = TALLOWEN_PAIR_COLUMNS
    "FROM invoices i WHERE " TALLOWEN_OPEN_INVOICE TALLOWEN_NOT_RECORDED;
// The same once the company was evaluated through ?5 (not after ?2): the
// invoices whose day came after ?5, read from the due dates between the two
// days moved back by the offset, and the invoices changed since.
// Parameters: company, through date, rule, offset, the date evaluated
// through.
inline constexpr std::string_view candidates_since = TALLOWEN_PAIR_COLUMNS
    "FROM invoices i INDEXED BY idx_invoices_company_due WHERE " TALLOWEN_OPEN_INVOICE
    "AND i.due_date > date(?5, printf('%+d days', -?4)) " TALLOWEN_DUE_BY_THROUGH "AND " TALLOWEN_SCHEDULED_DAY
    " > ?5 " TALLOWEN_NOT_RECORDED " UNION " TALLOWEN_PAIR_COLUMNS
    "FROM reminder_changed_invoices c CROSS JOIN invoices i WHERE c.company_id = ?1 AND i.id = c.invoice_id AND "
    TALLOWEN_OPEN_INVOICE TALLOWEN_NOT_RECORDED;
#undef TALLOWEN_NOT_RECORDED
#undef TALLOWEN_DUE_BY_THROUGH
#undef TALLOWEN_OPEN_INVOICE
#undef TALLOWEN_PAIR_COLUMNS
#undef TALLOWEN_SCHEDULED_DAY
// Parameters: id, rule, invoice, scheduled day, message.
inline constexpr std::string_view insert =
    "INSERT OR IGNORE INTO reminder_history (id, rule_id, invoice_id, scheduled_date, delivery_type, status, "
    "message_snapshot, created_at) VALUES (?, ?, ?, ?, 'local_notification', 'pending', ?, CURRENT_TIMESTAMP)";
// The date the company was last evaluated through; parameter: company.
inline constexpr std::string_view evaluated_through =
    "SELECT through_date FROM reminder_evaluations WHERE company_id = ?";
// Parameters: company, through date. Writes nothing when the date is the
// recorded one, so that a pass with nothing new commits no change.
inline constexpr std::string_view record_through =
    "INSERT INTO reminder_evaluations (company_id, through_date) VALUES (?, ?) "
    "ON CONFLICT (company_id) DO UPDATE SET through_date = excluded.through_date "
    "WHERE through_date IS NOT excluded.through_date";
// Parameter: company.
inline constexpr std::string_view forget_changes = "DELETE FROM reminder_changed_invoices WHERE company_id = ?";
// The list's page: the company's latest reminders, read from the top of the
// index in this order (the history is not sorted; the cross join keeps the
// planner from starting at the company's rules, which the statistics of a
// long history make it prefer). Parameter: company.
inline constexpr std::string_view history =
    "SELECT h.id, h.rule_id, r.name AS rule_name, h.invoice_id, COALESCE(i.invoice_number, 'Draft') AS "
    "invoice_number, i.customer_name_snapshot AS customer_name, h.scheduled_date, h.delivered_at, h.delivery_type, "
    "h.status, h.message_snapshot, h.created_at FROM reminder_history h CROSS JOIN reminder_rules r ON r.id = h.rule_id "
    "JOIN invoices i ON i.id = h.invoice_id WHERE r.company_id = ? ORDER BY h.scheduled_date DESC, h.created_at DESC "
    "LIMIT 250";
}  // namespace reminder_sql

// Writes the company's missing reminders through the given date (an ISO
// date, else "Use a valid ISO date." on throughDate) in one transaction and
// answers how many it wrote. Pairs already recorded are not read again, and
// an existing reminder's text is never refreshed; repeated and parallel runs
// write each reminder once. Once a company was evaluated through a date, a
// pass through that date or a later one reads, rule by rule, only the pairs
// whose day came since and those of the invoices changed since
// (candidates_since), and then records the new date; a pass through an
// earlier date, or after a change of the company's rules, reads every pair
// (candidates). Command
// reminder_evaluate; the start-up pass runs it for every company with the
// local date.
Result<std::int64_t> evaluate_reminders(db::Pool& pool, std::string_view company_id, std::string_view through_date);

// The company's 250 latest reminders (by scheduled day, then creation,
// newest first), archived rules and deleted invoices included. Command
// reminder_history_list.
Result<std::vector<ReminderHistoryRecord>> reminder_history_list(db::Pool& pool, std::string_view company_id);

// Marks a pending reminder of the company delivered with the given type,
// with the audit row "invoice" reminder_delivered, in the caller's open
// transaction. A reminder that is not there, of another company or no
// longer pending: the conflict error.
Status mark_reminder_delivered(db::Connection& conn, std::string_view company_id, std::string_view history_id,
                               ReminderDeliveryType delivery_type);
// The same in a transaction of its own.
Status mark_reminder_delivered(db::Pool& pool, std::string_view company_id, std::string_view history_id,
                               ReminderDeliveryType delivery_type);

// Command reminder_notify: posts the company's reminder `historyId` as a
// desktop notification in English ("Invoice " + number; the message, or
// "Payment reminder" without one), whatever the notification settings, and
// marks it delivered. Any reminder of the company is found by its id. Not
// there: not found; not pending: the conflict error, and nothing is posted.
// `notifier` may be null (nothing is posted).
Status reminder_notify(db::Pool& pool, notifications::Notifier* notifier, std::string_view company_id,
                       std::string_view history_id);

// Command reminder_mark_shared: the user shared the text themselves.
Status reminder_mark_shared(db::Pool& pool, std::string_view company_id, std::string_view history_id);

}  // namespace tallowen::reminders
