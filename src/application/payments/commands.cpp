/*
 * Connects the payment functions to the command names under which the dispatcher finds them.
 */
#include "application/payments/payments.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::payments {

// Each entry ties a handler to its public name and the argument names a caller sends. Renaming a
// string changes what callers must use, even if the function keeps its name.
void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&payment_get>("payment_get", Mode::Async, {"companyId", "paymentId"});
  table.add<&payment_record>("payment_record", Mode::Async, {"input"});
  // The handler also takes the database pool, which is not listed: the names cover only the
  // caller's arguments.
  table.add<&payment_record_group>("payment_record_group", Mode::Async, {"input"});
  table.add<&payment_allocate>("payment_allocate", Mode::Async, {"input"});
  table.add<&payment_reverse>("payment_reverse", Mode::Async, {"input"});
  table.add<&payment_bulk_reverse>("payment_bulk_reverse", Mode::Async, {"input"});
  table.add<&payment_update>("payment_update", Mode::Async, {"input"});
  table.add<&payment_bulk_update>("payment_bulk_update", Mode::Async, {"input"});
  table.add<&payment_archive>("payment_archive", Mode::Async, {"input"});
  table.add<&payment_restore>("payment_restore", Mode::Async, {"input"});
  table.add<&payment_list>("payment_list", Mode::Async, {"input"});
  table.add<&payment_open_invoices>("payment_open_invoices", Mode::Async, {"companyId", "customerId"});
  table.add<&customer_credit_get>("customer_credit_get", Mode::Async, {"companyId", "customerId", "currencyCode"});
}

}  // namespace tallowen::payments
