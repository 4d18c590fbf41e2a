#pragma once
// Billing marks follow the invoice that set them: a time entry or an expense
// that project invoicing put on a draft becomes unbilled again when that
// draft is deleted, so that the work can be invoiced anew. An issued invoice
// was sent: its marks stay, also after a void or a delete.

#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::financial_common {

// On the caller's open transaction: when the company's invoice is a draft,
// clears invoice_id on every time entry and expense that points to it (their
// revision raised, updated now); otherwise changes nothing. Fails only with
// the database error.
Status release_draft_billing_marks(db::Connection& conn, std::string_view company_id, std::string_view invoice_id);

}  // namespace tallowen::financial_common
