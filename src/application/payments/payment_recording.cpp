/*
 * Records new payments and allocates payments to invoices. payment_record and payment_allocate are
 * the entry points; each does its checks and then, in one write transaction, stores the payment's
 * allocated amount, the allocation rows and the invoice balances, which have to agree. The
 * remaining functions are the steps of that work and leave the transaction to their caller. The
 * order matters: validate_payment_allocations comes before the amounts are summed, and
 * check_allocation_invoices before the writes, whose own conditions can only answer with a
 * conflict.
 */
#include <limits>
#include <unordered_set>

#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/billing_address.hpp"
#include "application/financial_common/document_numbers.hpp"
#include "application/financial_common/invoice_status.hpp"
#include "application/financial_common/record_identity.hpp"
#include "application/payments/payments.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::payments {

namespace {

// The company is reached through the customer's own row, so both halves of the snapshot belong
// together. A deleted customer or a deleted company gives no row.
constexpr std::string_view snapshots_sql =
    "SELECT c.display_name AS customer_name, c.email AS customer_email, " TALLOWEN_BILLING_ADDRESS_TEXT(
        "c.id") " AS customer_address, c.tax_number AS customer_tax_number, co.name AS company_name, "
                "co.business_address AS company_address, co.tax_number AS company_tax_number, c.currency_code AS "
                "customer_currency FROM customers c JOIN companies co ON co.id = c.company_id WHERE c.id = ? AND "
                "c.company_id = ? AND c.deleted_at IS NULL AND co.deleted_at IS NULL";

// A new payment starts as posted at revision 1. The allocated amount is stored with the row, so
// recording does not go through add_allocated_sql.
constexpr std::string_view insert_payment_sql =
    "INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, amount_minor, "
    "allocated_minor, currency_code, reference, notes, status, customer_name_snapshot, customer_email_snapshot, "
    "customer_address_snapshot, customer_tax_number_snapshot, company_name_snapshot, company_address_snapshot, "
    "company_tax_number_snapshot, revision, origin_device_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, 'posted', ?, ?, ?, ?, ?, ?, ?, 1, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";

constexpr std::string_view insert_allocation_sql =
    "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount_minor, created_at) VALUES (?, ?, ?, ?, "
    "CURRENT_TIMESTAMP)";

// The amount is bound three times: added to paid, taken from the balance, and compared with the
// balance before the change. With 5000 open, 3000 leaves 2000, while 6000 matches no row, so the
// balance cannot fall below zero here.
constexpr std::string_view pay_invoice_sql =
    "UPDATE invoices SET paid_minor = paid_minor + ?, balance_minor = balance_minor - ? WHERE id = ? AND "
    "company_id = ? AND balance_minor >= ? AND status <> 'void' AND deleted_at IS NULL";

// The part of a payment that payment_allocate needs in order to check new allocations against it.
struct AllocatablePayment {
  std::string customer_id;
  std::string currency_code;
  std::int64_t amount_minor = 0;
  std::int64_t allocated_minor = 0;
  PaymentStatus status{};
  // The names must match the columns that allocatable_payment_sql selects.
  static constexpr auto fields = std::make_tuple(
      field("customer_id", &AllocatablePayment::customer_id),
      field("currency_code", &AllocatablePayment::currency_code),
      field("amount_minor", &AllocatablePayment::amount_minor),
      field("allocated_minor", &AllocatablePayment::allocated_minor), field("status", &AllocatablePayment::status));
};

// The status is selected, not filtered on, and is tested by payment_allocate. A stale revision or
// an archived payment gives no row.
constexpr std::string_view allocatable_payment_sql =
    "SELECT customer_id, currency_code, amount_minor, allocated_minor, status FROM payments WHERE id = ? AND "
    "company_id = ? AND revision = ? AND archived_at IS NULL AND deleted_at IS NULL";

// The total is bound first and last. For a payment of 10000 with 7000 allocated, 3000 more is
// accepted because the sum equals the amount, and 3001 matches no row.
constexpr std::string_view add_allocated_sql =
    "UPDATE payments SET allocated_minor = allocated_minor + ?, revision = revision + 1, updated_at = "
    "CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND status = 'posted' AND revision = ? AND allocated_minor + "
    "? <= amount_minor AND archived_at IS NULL AND deleted_at IS NULL";

constexpr std::string_view invoice_match_message = "Every invoice must match the payment customer and currency.";
constexpr std::string_view open_balance_message = "An allocation exceeds the invoice's open balance.";

// The sum of the allocation amounts (already checked by
// validate_payment_allocations, so it cannot overflow).
std::int64_t allocation_total(const std::vector<PaymentAllocationInput>& allocations) {
  std::int64_t total = 0;
  for (const auto& allocation : allocations) total += allocation.amount_minor;
  return total;
}

}  // namespace

// Also used by payment_bulk_update, so a bulk edit holds dates to the same rule.
Result<std::string> validate_payment_date(std::string_view payment_date) {
  return validation::required_entry_date("paymentDate", payment_date);
}

namespace {

// The checks of validate_payment_terms, `Party` naming the customer or the
// group.
template <auto Party, class Input>
Result<PaymentTerms> checked_terms(Input& input) {
  // Party is a pointer to a member, so one body serves inputs whose party field has a different
  // name. The order of the checks decides which error is reported when several inputs are wrong.
  TRY(validation::apply_rules_of<&Input::company_id, Party, &Input::payment_date, &Input::method>(input));
  PaymentTerms terms;
  terms.currency_code = TRY(validation::require_currency_code(input.currency_code));
  // Amounts are whole minor units, so 1 is the smallest one accepted.
  if (input.amount_minor <= 0)
    return fail(AppError::validation("amount", "Enter a payment amount greater than zero."));
  TRY(money::check_amount_limit("amount", input.amount_minor));
  TRY(validation::apply_rules_of<&Input::reference, &Input::notes>(input));
  terms.company_id = input.company_id;
  terms.party_id = input.*Party;
  terms.payment_date = input.payment_date;
  terms.method = input.method;
  // Reference and notes are moved out, so callers must read them from the terms afterwards, not
  // from the input. The amount is not part of the terms and stays in the input.
  terms.reference = std::move(input.reference);
  terms.notes = std::move(input.notes);
  return terms;
}

}  // namespace

Result<PaymentTerms> validate_payment_terms(RecordPaymentInput& input) {
  return checked_terms<&RecordPaymentInput::customer_id>(input);
}

// The party_id of these terms is a group, so it cannot stand in for the customer that
// load_payment_snapshots expects.
Result<PaymentTerms> validate_payment_terms(RecordGroupPaymentsInput& input) {
  return checked_terms<&RecordGroupPaymentsInput::group_id>(input);
}

Result<PaymentSnapshots> load_payment_snapshots(db::Connection& conn, std::string_view company_id,
                                                std::string_view customer_id) {
  auto snapshots = TRY(db::query_optional<PaymentSnapshots>(conn, snapshots_sql, customer_id, company_id));
  if (!snapshots) return fail(AppError::not_found());
  return std::move(*snapshots);
}

// The limit is the full amount for a new payment and the unallocated rest for an existing one. A
// total equal to the limit passes, and an empty list adds up to 0.
Status validate_payment_allocations(std::vector<PaymentAllocationInput>& allocations, std::int64_t limit) {
  // Holds views of the invoice ids, not copies, so the list must not be changed or resized while
  // the loop runs. Each id goes through its rules before its view is stored.
  std::unordered_set<std::string_view> seen;
  std::int64_t total = 0;
  for (auto& allocation : allocations) {
    TRY(validation::apply_rules_of<&PaymentAllocationInput::invoice_id>(allocation));
    if (allocation.amount_minor <= 0)
      return fail(AppError::validation("allocation", "Allocation amounts must be greater than zero."));
    TRY(money::check_amount_limit("allocation", allocation.amount_minor));
    // check_allocation_invoices looks at one entry at a time. Two entries of 3000 for an invoice
    // with 5000 open could each seem to fit, though together they do not.
    if (!seen.insert(allocation.invoice_id).second)
      return fail(AppError::validation("allocations", "An invoice can only appear once in an allocation."));
    // Past the signed 64-bit range the allocations exceed any payment.
    if (__builtin_add_overflow(total, allocation.amount_minor, &total)) total = std::numeric_limits<std::int64_t>::max();
  }
  // Once held at the maximum the total stays there, because each later amount is positive and
  // overflows again.
  if (total > limit)
    return fail(AppError::validation("allocations", "Allocations exceed the available payment amount."));
  return {};
}

// Only looks at the invoices, so that a mismatch gets a message the user can act on.
// write_payment_allocations tests the balance again when it writes.
Status check_allocation_invoices(db::Connection& conn, std::string_view company_id, std::string_view customer_id,
                                 std::string_view currency_code,
                                 const std::vector<PaymentAllocationInput>& allocations) {
  for (const auto& allocation : allocations) {
    // A value added to InvoiceFit needs its own case here; without one it would pass on to the
    // next allocation as if it fitted.
    switch (TRY(financial_common::invoice_fit(conn, company_id, allocation.invoice_id, customer_id, currency_code,
                            allocation.amount_minor))) {
      case financial_common::InvoiceFit::fits:
        break;
      case financial_common::InvoiceFit::other_party:
        return fail(AppError::validation("allocations", invoice_match_message));
      case financial_common::InvoiceFit::not_open:
        return fail(AppError::validation("allocations", open_balance_message));
    }
  }
  return {};
}

// Leaves the payment's own allocated_minor alone: the caller has to store it, through
// insert_payment or add_allocated_sql, or the payment and its allocation rows would disagree.
Status write_payment_allocations(db::Connection& conn, std::string_view company_id, std::string_view payment_id,
                                 const std::vector<PaymentAllocationInput>& allocations) {
  for (const auto& allocation : allocations) {
    TRY(db::execute(conn, insert_allocation_sql, crypto::uuid_v7(), payment_id, allocation.invoice_id,
                    allocation.amount_minor));
    const auto changed = TRY(db::execute(conn, pay_invoice_sql, allocation.amount_minor, allocation.amount_minor,
                                         allocation.invoice_id, company_id, allocation.amount_minor));
    // By now the allocation row is written, and earlier invoices may be changed too, so this must
    // run inside the caller's write transaction.
    if (changed != 1) return fail(AppError::conflict());
    // Comes after the update so that the status is worked out with the new balance in place.
    TRY(financial_common::refresh_invoice_status(conn, company_id, allocation.invoice_id));
    TRY(financial_common::insert_audit_log(conn, company_id, "invoice", allocation.invoice_id, "payment_allocated",
                                           "Payment allocated to invoice"));
  }
  return {};
}

Status insert_payment(db::Connection& conn, const NewPayment& p, const PaymentSnapshots& s) {
  // The values follow the order of the placeholders in insert_payment_sql, where the status and
  // the first revision are literals and take no argument. A new column has to be added in the same
  // position in both.
  TRY(db::execute(conn, insert_payment_sql, p.id, p.company_id, p.customer_id, p.payment_number, p.payment_date,
                  p.method, p.amount_minor, p.allocated_minor, p.currency_code, p.reference, p.notes, s.customer_name,
                  s.customer_email, s.customer_address, s.customer_tax_number, s.company_name, s.company_address,
                  s.company_tax_number, p.origin_device_id));
  return {};
}

Result<PaymentDetail> payment_record(db::Pool& pool, RecordPaymentInput input) {
  const PaymentTerms terms = TRY(validate_payment_terms(input));
  TRY(validate_payment_allocations(input.allocations, input.amount_minor));

  NewPayment payment;
  payment.id = crypto::uuid_v7();
  payment.company_id = terms.company_id;
  payment.customer_id = terms.party_id;
  payment.payment_date = terms.payment_date;
  payment.method = terms.method;
  payment.amount_minor = input.amount_minor;
  // With no allocations this is 0, and the payment is recorded as wholly unallocated.
  payment.allocated_minor = allocation_total(input.allocations);
  payment.currency_code = terms.currency_code;
  payment.reference = terms.reference;
  payment.notes = terms.notes;

  // The lambda holds the payment by reference and fills in its number and device, which are read
  // on the transaction's connection.
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<PaymentDetail> {
    const PaymentSnapshots snapshots = TRY(load_payment_snapshots(conn, payment.company_id, payment.customer_id));
    // Allocations are matched to invoices by the payment's currency, so it has to be settled
    // before the invoices are checked.
    if (snapshots.customer_currency != payment.currency_code)
      return fail(
          AppError::validation("currencyCode", "The payment currency must match the customer currency."));
    TRY(check_allocation_invoices(conn, payment.company_id, payment.customer_id, payment.currency_code,
                                  input.allocations));
    // Taken only after the checks on currency and invoices, so a payment they refuse does not ask
    // for a number.
    payment.payment_number = TRY(financial_common::allocate_document_number(
        conn, payment.company_id, financial_common::NumberedDocument::receipt, payment.payment_date));
    payment.origin_device_id = TRY(financial_common::load_device_id(conn));
    // The payment row goes in before the allocation rows that carry its id.
    TRY(insert_payment(conn, payment, snapshots));
    TRY(write_payment_allocations(conn, payment.company_id, payment.id, input.allocations));
    TRY(financial_common::insert_audit_log(conn, payment.company_id, "payment", payment.id, "recorded",
                                           "Payment recorded and allocated"));
    return load_payment_detail(conn, payment.company_id, payment.id);
  });
}

Result<PaymentDetail> payment_allocate(db::Pool& pool, AllocatePaymentInput input) {
  // The allocations' own rules come with the payment's (validate_payment_allocations).
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string& payment_id = input.payment_id;
  // payment_record accepts an empty list, but here it would raise the revision and log an
  // allocation with nothing allocated.
  if (input.allocations.empty())
    return fail(AppError::validation("allocations", "Choose at least one invoice allocation."));

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<PaymentDetail> {
    auto payment =
        TRY(db::query_optional<AllocatablePayment>(conn, allocatable_payment_sql, payment_id, company, input.revision));
    // A missing payment, a stale revision and a payment that is not posted all end in the same
    // conflict.
    if (!payment || payment->status != PaymentStatus::Posted) return fail(AppError::conflict());
    // Only the unallocated rest can be given out: 10000 with 7000 allocated leaves a limit of
    // 3000. It is read inside the transaction, so it belongs to the revision just matched.
    TRY(validate_payment_allocations(input.allocations, payment->amount_minor - payment->allocated_minor));
    TRY(check_allocation_invoices(conn, company, payment->customer_id, payment->currency_code, input.allocations));
    const std::int64_t total = allocation_total(input.allocations);
    // Claims the amount on the payment before any invoice is touched, and tests revision, status
    // and limit once more in the statement itself.
    if (TRY(db::execute(conn, add_allocated_sql, total, payment_id, company, input.revision, total)) != 1)
      return fail(AppError::conflict());
    TRY(write_payment_allocations(conn, company, payment_id, input.allocations));
    TRY(financial_common::insert_audit_log(conn, company, "payment", payment_id, "allocated",
                                           "Payment allocated to invoice"));
    // The detail returned has the raised revision, which a further allocation must send.
    return load_payment_detail(conn, company, payment_id);
  });
}

}  // namespace tallowen::payments
