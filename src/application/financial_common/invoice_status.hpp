#pragma once
// What an issued invoice's status says: the statuses of an invoice that still
// waits for money, the status the lists show (an unpaid invoice past its due
// date shows "overdue"), whether an invoice can take an amount of a
// customer's money, and the stored status derived from its own amounts after
// money moved onto or off it.

#include <cstdint>
#include <string_view>

#include "application/financial_common/document_status.hpp"
#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

// The statuses of an open invoice, as an SQL list: issued, partly paid, or
// stored as overdue.
#define TALLOWEN_OPEN_INVOICE_STATUSES "('issued', 'partially_paid', 'overdue')"
// The stored statuses of an unpaid invoice that falls overdue after its due
// date, as an SQL list.
#define TALLOWEN_UNPAID_INVOICE_STATUSES "('issued', 'partially_paid')"
// An unpaid invoice of `invoices` (no alias) with a balance, past its due date.
#define TALLOWEN_INVOICE_PAST_DUE \
  "status IN " TALLOWEN_UNPAID_INVOICE_STATUSES " AND due_date < date('now') AND balance_minor > 0"
// The status an invoice of `invoices` (no alias) shows: "overdue" when past
// due, else the stored one.
#define TALLOWEN_SHOWN_INVOICE_STATUS "CASE WHEN " TALLOWEN_INVOICE_PAST_DUE " THEN 'overdue' ELSE status END"

namespace tallowen::financial_common {

// Whether the stored status is one of TALLOWEN_OPEN_INVOICE_STATUSES.
constexpr bool is_open_invoice_status(DocumentStatus status) {
  return status == DocumentStatus::Issued || status == DocumentStatus::PartiallyPaid ||
         status == DocumentStatus::Overdue;
}

// How one live invoice of the company can take `amount_minor` of a
// customer's money in a currency: it fits when it belongs to that customer,
// is in that currency (exact text) and is open (is_open_invoice_status) with
// a balance of at least the amount. Read inside the caller's transaction; no
// live invoice of the company: not found.
enum class InvoiceFit { fits, other_party, not_open };
Result<InvoiceFit> invoice_fit(db::Connection& conn, std::string_view company_id, std::string_view invoice_id,
                               std::string_view customer_id, std::string_view currency_code,
                               std::int64_t amount_minor);

// Re-derives the status of one invoice of the company from the amounts the
// caller has already written, inside the caller's transaction: a balance of
// zero is 'paid'; otherwise any payment or credit on it is 'partially_paid';
// otherwise 'issued'. The stored status before the call plays no part. Raises
// the revision by one and sets updated_at, even when the status stays.
//
// Void and deleted invoices are left alone (archived ones are not). No such
// invoice of the company that may change: the conflict error; a failed
// statement: the database error. Either way the caller abandons its
// transaction.
Status refresh_invoice_status(db::Connection& conn, std::string_view company_id, std::string_view invoice_id);

}  // namespace tallowen::financial_common
