#pragma once
// The stored status of an issued invoice, derived from its own amounts after
// money moved onto or off it.

#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::financial_common {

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
