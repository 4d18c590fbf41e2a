#pragma once
// Billing marks follow the invoice that set them: a time entry or an expense
// that project invoicing put on an invoice becomes unbilled again when that
// invoice is deleted as a draft or as an issued invoice that nothing is
// applied to, so that the work can be invoiced anew. A voided invoice was
// sent and cancelled: its marks stay, also after it is deleted.

#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::financial_common {

// On the caller's open transaction, once the company's invoice is deleted:
// clears invoice_id on every time entry and expense of the company that
// points to it (their revision raised, updated now), unless the invoice is
// void; changes nothing while the invoice is not deleted. Fails only with
// the database error.
Status release_billing_marks(db::Connection& conn, std::string_view company_id, std::string_view invoice_id);

}  // namespace tallowen::financial_common
