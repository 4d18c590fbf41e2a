/*
 * Turns a company's active reminder rules and unpaid invoices into pending history rows, lists
 * those rows and moves them on to delivered. An evaluation reads the rules, collects the missing
 * pairs of rule and invoice, fills in each message and inserts the rows, all in one write
 * transaction. Both ways of delivery, the desktop notification and the manual share, end in the
 * same marking step, which changes the row and writes its audit row together. That step accepts a
 * row only while its status is 'pending', so a second delivery of the same reminder is a conflict.
 */
#include <array>
#include <utility>

#include "application/financial_common/audit_log.hpp"
#include "application/reminders/reminders.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::reminders {

namespace {

#define TALLOWEN_HISTORY_COLUMNS                                                                                 \
  "SELECT h.id, h.rule_id, r.name AS rule_name, h.invoice_id, COALESCE(i.invoice_number, 'Draft') AS "         \
  "invoice_number, i.customer_name_snapshot AS customer_name, h.scheduled_date, h.delivered_at, "              \
  "h.delivery_type, h.status, h.message_snapshot, h.created_at FROM reminder_history h "                       \
  "JOIN reminder_rules r ON r.id = h.rule_id JOIN invoices i ON i.id = h.invoice_id "

// One reminder of the company; parameters: id, company.
constexpr std::string_view one_reminder_sql = TALLOWEN_HISTORY_COLUMNS "WHERE h.id = ? AND r.company_id = ?";

#undef TALLOWEN_HISTORY_COLUMNS

// Parameters: id, company.
constexpr std::string_view pending_invoice_sql =
    "SELECT h.invoice_id FROM reminder_history h JOIN reminder_rules r ON r.id = h.rule_id "
    "WHERE h.id = ? AND r.company_id = ? AND h.status = 'pending'";

// Parameters: delivery type, id.
constexpr std::string_view deliver_sql =
    "UPDATE reminder_history SET status = 'delivered', delivery_type = ?, delivered_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND status = 'pending'";

struct ActiveRule {
  std::string id;
  // Signed, and bound as ?4 of the pair statements: with -3, an invoice due on the 10th is
  // scheduled for the 7th; with 3, for the 13th.
  std::int64_t offset_days = 0;
  std::string message_template;

  using R = ActiveRule;
  static constexpr auto fields = std::make_tuple(field("id", &R::id), field("offset_days", &R::offset_days),
                                                 field("message_template", &R::message_template));
};

// One reminder still to be written for the rule whose id and offset were bound. The scheduled day
// is worked out in SQL, so the day tested against the history and the day inserted come from the
// same expression.
struct Candidate {
  std::string invoice_id;
  std::string invoice_number;
  std::string customer_name;
  std::string due_date;
  std::string scheduled_date;

  using R = Candidate;
  static constexpr auto fields = std::make_tuple(
      field("invoice_id", &R::invoice_id), field("invoice_number", &R::invoice_number),
      field("customer_name", &R::customer_name), field("due_date", &R::due_date),
      field("scheduled_date", &R::scheduled_date));
};

// Replaces in place, from left to right. The placeholder must not be empty: an empty one matches
// at every position and the loop would not end.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    // Continues behind the inserted value, so a value that contains its own placeholder is not
    // expanded again. With "{invoice} due" and "INV-7", the search goes on at position 5.
    at += value.size();
  }
}

}  // namespace

// Runs the five steps over one growing text, so their order shows in the result: a customer name
// containing "{due_date}" has it filled in by the last step, while one containing "{invoice}"
// keeps it, since that step has already passed.
std::string fill_reminder_message(std::string_view message_template, std::string_view invoice_number,
                                  std::string_view customer_name, std::string_view due_date) {
  std::string text(message_template);
  const std::array<std::pair<std::string_view, std::string_view>, 5> steps{{{"{invoice}", invoice_number},
                                                                            {"{invoice_number}", invoice_number},
                                                                            {"{customer}", customer_name},
                                                                            {"{dueDate}", due_date},
                                                                            {"{due_date}", due_date}}};
  for (const auto& [placeholder, value] : steps) replace_all(text, placeholder, value);
  return text;
}

Result<std::int64_t> evaluate_reminders(db::Pool& pool, std::string_view company_id, std::string_view through_date) {
  TRY(validation::validate_iso_date("throughDate", through_date));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    // Read every new pair first: the inserts change the table the query
    // looks into.
    const auto evaluated = TRY(db::query_value<std::string>(conn, reminder_sql::evaluated_through, company_id));
    // ISO dates compare as text in calendar order. True on a company's first pass and when the
    // date is the recorded one or later; recorded the 10th and asked for the 8th, it is false.
    const bool onwards = !evaluated || *evaluated <= through_date;
    const auto rules = TRY(db::query_all<ActiveRule>(conn, reminder_sql::active_rules, company_id));
    // Holds pointers into rules, which therefore has to outlive this list and must not be changed
    // while the list is in use.
    std::vector<std::pair<const ActiveRule*, std::vector<Candidate>>> pairs;
    pairs.reserve(rules.size());
    // The short query needs both a recorded date and a pass that does not go back before it. A
    // first pass has no date to start from, and an earlier one cannot rely on the recorded date,
    // so both look through all open invoices.
    for (const auto& rule : rules)
      pairs.emplace_back(&rule, TRY(evaluated && onwards
                                        ? db::query_all<Candidate>(conn, reminder_sql::candidates_since, company_id,
                                                                   through_date, rule.id, rule.offset_days, *evaluated)
                                        : db::query_all<Candidate>(conn, reminder_sql::candidates, company_id,
                                                                   through_date, rule.id, rule.offset_days)));
    // An earlier date leaves the marks alone: the changed invoices may still
    // have days to come up to the recorded one.
    if (onwards) {
      // The marks can go because the queries above have already read the changed invoices; deleted
      // any earlier, those invoices would be missed by candidates_since.
      TRY(db::execute(conn, reminder_sql::forget_changes, company_id));
      TRY(db::execute(conn, reminder_sql::record_through, company_id, through_date));
    }
    std::int64_t written = 0;
    for (const auto& [rule, invoices] : pairs) {
      for (const auto& pair : invoices) {
        // A pair without a scheduled day is passed over, so this pass writes no reminder with an
        // empty day.
        if (pair.scheduled_date.empty()) continue;
        const std::string message =
            fill_reminder_message(rule->message_template, pair.invoice_number, pair.customer_name, pair.due_date);
        // Adds the number of rows changed, so an insert skipped by OR IGNORE counts as 0: five
        // pairs with one skipped answer 4.
        written += TRY(db::execute(conn, reminder_sql::insert, crypto::uuid_v7(), rule->id, pair.invoice_id,
                                   pair.scheduled_date, message));
      }
    }
    return written;
  });
}

Result<std::vector<ReminderHistoryRecord>> reminder_history_list(db::Pool& pool, std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  return db::query_all<ReminderHistoryRecord>(*conn, reminder_sql::history, company_id);
}

Status mark_reminder_delivered(db::Connection& conn, std::string_view company_id, std::string_view history_id,
                               ReminderDeliveryType delivery_type) {
  // This read is the company check, since deliver_sql matches on the id alone. It also supplies
  // the invoice that the audit row is filed under.
  const auto invoice_id = TRY(db::query_value<std::string>(conn, pending_invoice_sql, history_id, company_id));
  if (!invoice_id) return fail(AppError::conflict());
  // By the time the audit row is written the status has already changed, so a caller must roll
  // back when this function returns an error.
  if (TRY(db::execute(conn, deliver_sql, delivery_type, history_id)) != 1) return fail(AppError::conflict());
  return financial_common::insert_audit_log(conn, company_id, "invoice", *invoice_id, "reminder_delivered",
                                            "Payment reminder delivered");
}

Status mark_reminder_delivered(db::Pool& pool, std::string_view company_id, std::string_view history_id,
                               ReminderDeliveryType delivery_type) {
  return db::in_write_transaction(pool, [&](db::Connection& conn) {
    return mark_reminder_delivered(conn, company_id, history_id, delivery_type);
  });
}

Status reminder_notify(db::Pool& pool, notifications::Notifier* notifier, std::string_view company_id,
                       std::string_view history_id) {
  // Declared outside the block so that the record outlives the read connection, which is given up
  // before the marking below takes one of its own.
  std::optional<ReminderHistoryRecord> reminder;
  {
    auto conn = TRY(pool.acquire());
    reminder = TRY(db::query_optional<ReminderHistoryRecord>(*conn, one_reminder_sql, history_id, company_id));
  }
  if (!reminder) return fail(AppError::not_found());
  // Tested before the notifier, so a reminder already delivered answers conflict even where
  // notifications are unavailable.
  if (reminder->status != ReminderStatus::Pending) return fail(AppError::conflict());
  // Without a notification service nothing would be shown: the reminder stays
  // pending, refused as the notification test is refused.
  if (notifier == nullptr || !notifier->available()) return fail(AppError::unsupported_platform());
  notifier->post("Invoice " + reminder->invoice_number, reminder->message_snapshot.value_or("Payment reminder"));
  // Checks the pending status again inside its own transaction, because the record above was read
  // before that transaction began.
  return mark_reminder_delivered(pool, company_id, history_id, ReminderDeliveryType::LocalNotification);
}

Status reminder_mark_shared(db::Pool& pool, std::string_view company_id, std::string_view history_id) {
  return mark_reminder_delivered(pool, company_id, history_id, ReminderDeliveryType::ManualShare);
}

}  // namespace tallowen::reminders
