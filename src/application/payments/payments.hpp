#pragma once
// Payments: money received from one customer of a company, in one currency,
// under a receipt number, spread over that customer's open invoices.
//
// A payment is recorded "posted" with copies of the customer's and the
// company's details; its allocations move amounts from invoices' balances to
// their paid amounts (the invoice's status is then re-derived); a reversal
// gives every allocation back and marks the payment "reversed" for good.
// Descriptive details (date, method, reference, notes) can be edited while
// the payment is posted and active; archiving hides and freezes a payment.
//
// Money rules kept by every writer here:
// - an invoice's paid_minor is the sum of the live (posted) allocations on
//   it, and balance_minor = total - paid - credit, never below zero;
// - a posted payment's allocated_minor is the sum of its allocation rows and
//   never exceeds amount_minor;
// - a reversal returns each invoice to the balance and status it would have
//   without the payment.
//
// Every use case validates its input first (AppError::Validation naming the
// input key; nothing read or written), then writes in one BEGIN IMMEDIATE
// transaction on one pooled connection and reads its answer inside that
// transaction, so a stored change is never answered as a failure. Every
// guarded UPDATE checks that exactly the expected row changed; a miss is the
// conflict error and rolls the whole request back. Failures: validation, not
// found, conflict, the database error. A payment amount or an allocation
// above money::kMaxAmountMinor is "This amount is too large." on
// "amount" or "allocation". Sums read back are checked sums, held within
// 2^53 - 1. Reads run on a pooled connection without a transaction. Use
// cases may run on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/page.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::payments {

// Whether a payment still counts, as stored and answered.
enum class PaymentStatus { Posted, Reversed };

// The columns the payment list can be ordered by.
enum class PaymentSort { PaymentDate, Amount, Unallocated };

}  // namespace tallowen::payments

template <>
struct tallowen::fields::EnumTexts<tallowen::payments::PaymentStatus> {
  using S = tallowen::payments::PaymentStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 2> values = {
      {{"posted", S::Posted}, {"reversed", S::Reversed}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::payments::PaymentSort> {
  using S = tallowen::payments::PaymentSort;
  static constexpr std::array<std::pair<std::string_view, S>, 3> values = {
      {{"payment_date", S::PaymentDate}, {"amount", S::Amount}, {"unallocated", S::Unallocated}}};
};

namespace tallowen::payments {

using fields::field;

// --- the payment record ------------------------------------------------------

// One allocation of a payment to an invoice.
struct AllocationRecord {
  std::string id;
  std::string invoice_id;
  std::string invoice_number;  // "" when the invoice has no number
  std::int64_t amount_minor = 0;
  std::string created_at;

  using R = AllocationRecord;
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("invoice_id", &R::invoice_id),
                      field("invoice_number", &R::invoice_number), field("amount_minor", &R::amount_minor),
                      field("created_at", &R::created_at));
};

// The stored payment with its snapshots (customer name, customer e-mail and
// company name fall back to the current customer or company row when the
// snapshot is missing; addresses and tax numbers do not).
struct PaymentHead {
  std::string id;
  std::string company_id;
  std::string customer_id;
  std::string payment_number;  // "" when the row has none
  std::string payment_date;
  std::string method;
  std::int64_t amount_minor = 0;
  std::int64_t allocated_minor = 0;
  std::int64_t unallocated_minor = 0;
  std::string currency_code;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  PaymentStatus status{};
  std::string customer_name;
  std::optional<std::string> customer_email;
  std::optional<std::string> customer_address;
  std::optional<std::string> customer_tax_number;
  std::string company_name;
  std::optional<std::string> company_address;
  std::optional<std::string> company_tax_number;
  std::optional<std::string> reversed_at;
  std::int64_t revision = 0;
  std::string created_at;
  std::string updated_at;
  bool is_archived = false;

  using R = PaymentHead;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("company_id", &R::company_id), field("customer_id", &R::customer_id),
      field("payment_number", &R::payment_number), field("payment_date", &R::payment_date),
      field("method", &R::method), field("amount_minor", &R::amount_minor),
      field("allocated_minor", &R::allocated_minor), field("unallocated_minor", &R::unallocated_minor),
      field("currency_code", &R::currency_code), field("reference", &R::reference), field("notes", &R::notes),
      field("status", &R::status), field("customer_name", &R::customer_name),
      field("customer_email", &R::customer_email), field("customer_address", &R::customer_address),
      field("customer_tax_number", &R::customer_tax_number), field("company_name", &R::company_name),
      field("company_address", &R::company_address), field("company_tax_number", &R::company_tax_number),
      field("reversed_at", &R::reversed_at), field("revision", &R::revision), field("created_at", &R::created_at),
      field("updated_at", &R::updated_at), field("is_archived", &R::is_archived));
};

// One payment as every command that acts on one payment answers it, and as
// the payment receipt prints it: the head, then its allocations by creation
// time and id (allocations whose invoice row is missing are left out; a
// reversed payment still lists its former allocations).
struct PaymentDetail : PaymentHead {
  std::vector<AllocationRecord> allocations;

  static constexpr auto fields = std::tuple_cat(
      PaymentHead::fields, std::make_tuple(field("allocations", &PaymentDetail::allocations)));
};

// The live (not deleted) payment of the company, archived ones included.
// companyId then paymentId: required_id. No such
// payment: not found; a failing read: the database error.
// On the caller's connection (a writer reads its answer inside its
// transaction with this form) ...
Result<PaymentDetail> load_payment_detail(db::Connection& conn, std::string_view company_id,
                                          std::string_view payment_id);
// ... or on a pooled connection (payment_get, the receipt output).
Result<PaymentDetail> load_payment_detail(db::Pool& pool, std::string_view company_id, std::string_view payment_id);

// Command payment_get.
Result<PaymentDetail> payment_get(db::Pool& pool, std::string_view company_id, std::string_view payment_id);

// --- recording and allocation ---------------------------------------------------

// The rules of a payment's texts, shared by every command that takes them
// (and with the other records that hold a method, reference or notes).
inline constexpr fields::FieldRule payment_method_rule = fields::method_rule;
inline constexpr fields::FieldRule payment_reference_rule = fields::reference_rule;
inline constexpr fields::FieldRule payment_notes_rule = fields::notes_rule;

struct PaymentAllocationInput {
  std::string invoice_id;
  std::int64_t amount_minor = 0;

  using I = PaymentAllocationInput;
  static constexpr std::string_view record_name = "PaymentAllocationInput";
  // The id is checked with the rest of its element (validate_payment_allocations).
  static constexpr auto fields = std::make_tuple(field("invoice_id", &I::invoice_id).as(fields::id()).checked_apart(),
                                                 field("amount_minor", &I::amount_minor));
};

struct RecordPaymentInput {
  std::string company_id;
  std::string customer_id;
  std::string payment_date;
  std::string method;
  std::int64_t amount_minor = 0;
  std::string currency_code;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::vector<PaymentAllocationInput> allocations;

  using I = RecordPaymentInput;
  static constexpr std::string_view record_name = "RecordPaymentInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("customer_id", &I::customer_id).as(fields::id()),
      field("payment_date", &I::payment_date).as(fields::date()), field("method", &I::method).as(payment_method_rule),
      field("amount_minor", &I::amount_minor), field("currency_code", &I::currency_code),
      field("reference", &I::reference).as(payment_reference_rule), field("notes", &I::notes).as(payment_notes_rule),
      field("allocations", &I::allocations));
};

struct AllocatePaymentInput {
  std::string company_id;
  std::string payment_id;
  std::int64_t revision = 0;
  std::vector<PaymentAllocationInput> allocations;

  using I = AllocatePaymentInput;
  static constexpr std::string_view record_name = "AllocatePaymentInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                      field("payment_id", &I::payment_id).as(fields::id()), field("revision", &I::revision),
                      field("allocations", &I::allocations));
};

// The checked terms shared by a single and a group payment.
struct PaymentTerms {
  std::string company_id;
  std::string party_id;  // the customer, or the contact group
  std::string payment_date;
  std::string method;
  std::string currency_code;  // upper-cased
  std::optional<std::string> reference;
  std::optional<std::string> notes;
};

// The checks of a new payment, in order: the ids, paymentDate and method by
// their declared rules; the three-letter currencyCode; an amount above zero
// and within the amount limit ("amount"); the reference and notes by their
// declared rules. Answers the terms from the cleaned input (of a payment
// here, of a group payment below).
Result<PaymentTerms> validate_payment_terms(RecordPaymentInput& input);

// A payment date: required_entry_date on "paymentDate".
Result<std::string> validate_payment_date(std::string_view payment_date);

// The customer's and company's details copied onto a new payment.
struct PaymentSnapshots {
  std::string customer_name;
  std::optional<std::string> customer_email;
  std::optional<std::string> customer_address;  // the billing address text
  std::optional<std::string> customer_tax_number;
  std::string company_name;
  std::optional<std::string> company_address;
  std::optional<std::string> company_tax_number;
  std::string customer_currency;

  using S = PaymentSnapshots;
  static constexpr auto fields = std::make_tuple(
      field("customer_name", &S::customer_name), field("customer_email", &S::customer_email),
      field("customer_address", &S::customer_address), field("customer_tax_number", &S::customer_tax_number),
      field("company_name", &S::company_name), field("company_address", &S::company_address),
      field("company_tax_number", &S::company_tax_number), field("customer_currency", &S::customer_currency));
};

// The snapshots of a live customer (archived ones are found) of a live
// company, on the caller's connection; not found otherwise.
Result<PaymentSnapshots> load_payment_snapshots(db::Connection& conn, std::string_view company_id,
                                                std::string_view customer_id);

// Pure checks of a list of allocations, in order, each element whole before
// the next: invoiceId by its rule (an id, trimmed in place); amount above
// zero ("allocation"); no invoice twice ("allocations"); the total within
// the signed 64-bit range (else internal) and at most `limit`
// ("Allocations exceed the available payment amount.").
Status validate_payment_allocations(std::vector<PaymentAllocationInput>& allocations, std::int64_t limit);

// Inside the caller's transaction: every invoice fits its share
// (financial_common::invoice_fit; another customer or currency and a closed
// or too small invoice answer their own sentences on "allocations").
Status check_allocation_invoices(db::Connection& conn, std::string_view company_id, std::string_view customer_id,
                                 std::string_view currency_code,
                                 const std::vector<PaymentAllocationInput>& allocations);

// Inside the caller's transaction, per allocation in order: the allocation
// row, the invoice's paid and balance amounts (guarded by balance, not void,
// not deleted; a miss is the conflict error), its status, its audit row.
Status write_payment_allocations(db::Connection& conn, std::string_view company_id, std::string_view payment_id,
                                 const std::vector<PaymentAllocationInput>& allocations);

// The insertable columns of a new posted payment (revision 1).
struct NewPayment {
  std::string id;
  std::string company_id;
  std::string customer_id;
  std::string payment_number;
  std::string payment_date;
  std::string method;
  std::int64_t amount_minor = 0;
  std::int64_t allocated_minor = 0;
  std::string currency_code;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::optional<std::string> origin_device_id;
};

// Inserts the payment row with its snapshots, inside the caller's transaction.
Status insert_payment(db::Connection& conn, const NewPayment& payment, const PaymentSnapshots& snapshots);

// Command payment_record: answers the stored payment.
Result<PaymentDetail> payment_record(db::Pool& pool, RecordPaymentInput input);
// Command payment_allocate: allocates the unallocated rest of a posted,
// active payment at the given revision (else conflict).
Result<PaymentDetail> payment_allocate(db::Pool& pool, AllocatePaymentInput input);

// --- group payments ------------------------------------------------------------

struct RecordGroupPaymentsInput {
  std::string company_id;
  std::string group_id;
  std::string payment_date;
  std::string method;
  std::int64_t amount_minor = 0;
  std::string currency_code;
  std::optional<std::string> reference;
  std::optional<std::string> notes;

  using I = RecordGroupPaymentsInput;
  static constexpr std::string_view record_name = "RecordGroupPaymentsInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("group_id", &I::group_id).as(fields::id()),
      field("payment_date", &I::payment_date).as(fields::date()), field("method", &I::method).as(payment_method_rule),
      field("amount_minor", &I::amount_minor), field("currency_code", &I::currency_code),
      field("reference", &I::reference).as(payment_reference_rule), field("notes", &I::notes).as(payment_notes_rule));
};

// The terms of a group payment, checked as a payment's (the group in the
// customer's place).
Result<PaymentTerms> validate_payment_terms(RecordGroupPaymentsInput& input);

// The new payments of a group, in member order.
struct GroupPaymentsResult {
  std::vector<std::string> ids;
  std::int64_t count = 0;

  static constexpr auto fields = std::make_tuple(field("ids", &GroupPaymentsResult::ids),
                                                 field("count", &GroupPaymentsResult::count));
};

// Command payment_record_group: one unallocated payment of the full amount
// for every active member of the contact group (members read before the
// transaction, by display name), each with its own receipt number drawn in
// member order and its own snapshots; all or none. A member in another
// currency refuses the whole group.
Result<GroupPaymentsResult> payment_record_group(db::Pool& pool, RecordGroupPaymentsInput input);

// --- reversal and selections -------------------------------------------------------

struct PaymentActionInput {
  std::string company_id;
  std::string payment_id;
  std::int64_t revision = 0;

  using I = PaymentActionInput;
  static constexpr std::string_view record_name = "PaymentActionInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                      field("payment_id", &I::payment_id).as(fields::id()), field("revision", &I::revision));
};

struct PaymentSelectionInput {
  std::string payment_id;
  std::int64_t revision = 0;

  using I = PaymentSelectionInput;
  static constexpr std::string_view record_name = "PaymentSelectionInput";
  // The id is checked with the rest of the selection (validate_payment_selection).
  static constexpr auto fields = std::make_tuple(field("payment_id", &I::payment_id).as(fields::id()).checked_apart(),
                                                 field("revision", &I::revision));
};

struct BulkPaymentActionInput {
  std::string company_id;
  std::vector<PaymentSelectionInput> payments;

  using I = BulkPaymentActionInput;
  static constexpr std::string_view record_name = "BulkPaymentActionInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("payments", &I::payments));
};

// 1 to 100 entries ("payments"), then each entry in order: its paymentId by
// its rule (an id, trimmed in place), not named by an earlier entry
// ("payments"). The first failure is answered.
Status validate_payment_selection(std::vector<PaymentSelectionInput>& payments);

// Inside the caller's transaction: marks the posted, active payment at that
// revision "reversed" and gives each allocation back to its invoice (guarded
// by paid amount, not void, not deleted), re-deriving each invoice's status;
// then the payment's audit row. Any miss is the conflict error. Identifiers
// are used as passed.
Status reverse_payment_in_transaction(db::Connection& conn, std::string_view company_id,
                                      std::string_view payment_id, std::int64_t revision);

// Command payment_reverse.
Result<PaymentDetail> payment_reverse(db::Pool& pool, PaymentActionInput input);

// Command payment_bulk_reverse: every selected payment in one transaction,
// in the order given; the first refusal undoes them all. Answers the count.
Result<std::int64_t> payment_bulk_reverse(db::Pool& pool, BulkPaymentActionInput input);

// --- edits and archive -------------------------------------------------------------

struct UpdatePaymentInput {
  std::string company_id;
  std::string payment_id;
  std::int64_t revision = 0;
  std::string payment_date;
  std::string method;
  std::optional<std::string> reference;
  std::optional<std::string> notes;

  using I = UpdatePaymentInput;
  static constexpr std::string_view record_name = "UpdatePaymentInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("payment_id", &I::payment_id).as(fields::id()),
      field("revision", &I::revision), field("payment_date", &I::payment_date).as(fields::date()),
      field("method", &I::method).as(payment_method_rule), field("reference", &I::reference).as(payment_reference_rule),
      field("notes", &I::notes).as(payment_notes_rule));
};

struct BulkPaymentUpdateInput {
  std::string company_id;
  std::vector<PaymentSelectionInput> payments;
  std::optional<std::string> payment_date;
  std::optional<std::string> method;

  using I = BulkPaymentUpdateInput;
  static constexpr std::string_view record_name = "BulkPaymentUpdateInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("payments", &I::payments),
                      field("payment_date", &I::payment_date), field("method", &I::method));
};

// Command payment_update: date, method, reference and notes of a posted,
// active payment at that revision (anything else: conflict); a blank or
// absent reference or notes clears it.
Result<PaymentDetail> payment_update(db::Pool& pool, UpdatePaymentInput input);

// Command payment_bulk_update: a common date, method or both (at least one)
// on every selected posted, active payment at its revision; all or nothing.
Result<std::int64_t> payment_bulk_update(db::Pool& pool, BulkPaymentUpdateInput input);

// Commands payment_archive and payment_restore: sets or clears archived_at
// of every selected payment at its revision (posted or reversed alike); all
// or nothing. Answers the count.
Result<std::int64_t> set_payments_archived(db::Pool& pool, BulkPaymentActionInput input, bool archived);
Result<std::int64_t> payment_archive(db::Pool& pool, BulkPaymentActionInput input);
Result<std::int64_t> payment_restore(db::Pool& pool, BulkPaymentActionInput input);

// --- list ----------------------------------------------------------------------------

struct ListPaymentsInput {
  std::string company_id;
  std::optional<std::string> search;
  std::optional<std::string> status;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> method;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_direction;
  std::optional<bool> archived;

  using I = ListPaymentsInput;
  static constexpr std::string_view record_name = "ListPaymentsInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()),
      field("search", &I::search).as(fields::single_line(160)),
      field("status", &I::status).texts_of<PaymentStatus>(), field("limit", &I::limit), field("offset", &I::offset),
      field("method", &I::method).as(fields::method_rule), field("sort_by", &I::sort_by).texts_of<PaymentSort>(),
      field("sort_direction", &I::sort_direction).texts_of<SortDirection>(), field("archived", &I::archived));
};

struct PaymentListRecord {
  std::string id;
  std::string payment_number;
  std::string payment_date;
  std::string customer_name;
  std::string method;
  std::int64_t amount_minor = 0;
  std::int64_t allocated_minor = 0;
  std::int64_t unallocated_minor = 0;
  std::string currency_code;
  std::optional<std::string> reference;
  PaymentStatus status{};
  std::int64_t revision = 0;
  std::string updated_at;
  bool is_archived = false;

  using R = PaymentListRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("payment_number", &R::payment_number), field("payment_date", &R::payment_date),
      field("customer_name", &R::customer_name), field("method", &R::method),
      field("amount_minor", &R::amount_minor), field("allocated_minor", &R::allocated_minor),
      field("unallocated_minor", &R::unallocated_minor), field("currency_code", &R::currency_code),
      field("reference", &R::reference), field("status", &R::status), field("revision", &R::revision),
      field("updated_at", &R::updated_at), field("is_archived", &R::is_archived));
};

// Command payment_list: one page of the company's active (or archived)
// payments, filtered by status, exact method and a search of receipt
// number, customer-name snapshot and reference; sorted by date, amount or
// unallocated amount. Limit 20 by default, held to 1..100; offset at least 0.
Result<Page<PaymentListRecord>> payment_list(db::Pool& pool, ListPaymentsInput input);

// --- open invoices and customer credit ------------------------------------------------

struct OpenInvoiceRecord {
  std::string id;
  std::string invoice_number;
  std::string customer_id;
  std::string customer_name;
  std::string issue_date;
  std::string due_date;
  std::string currency_code;
  std::int64_t total_minor = 0;
  std::int64_t balance_minor = 0;

  using R = OpenInvoiceRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("invoice_number", &R::invoice_number), field("customer_id", &R::customer_id),
      field("customer_name", &R::customer_name), field("issue_date", &R::issue_date),
      field("due_date", &R::due_date), field("currency_code", &R::currency_code),
      field("total_minor", &R::total_minor), field("balance_minor", &R::balance_minor));
};

// The company's live invoices that can take an allocation ("issued",
// "partially_paid", "overdue" with a balance above 0), of one customer or of
// all when the filter is absent or blank; by due date, issue date, id.
Result<std::vector<OpenInvoiceRecord>> payment_open_invoices(db::Pool& pool, std::string_view company_id,
                                                             std::optional<std::string> customer_id);

struct CustomerCreditSummary {
  std::int64_t unallocated_payment_minor = 0;
  std::int64_t available_credit_note_minor = 0;
  std::int64_t total_credit_minor = 0;
  std::string currency_code;

  using R = CustomerCreditSummary;
  static constexpr auto fields =
      std::make_tuple(field("unallocated_payment_minor", &R::unallocated_payment_minor),
                      field("available_credit_note_minor", &R::available_credit_note_minor),
                      field("total_credit_minor", &R::total_credit_minor), field("currency_code", &R::currency_code));
};

// What the customer has on account in one currency: the unallocated rest of
// posted payments and the available amount of issued or partly applied
// credit notes (archived ones count; deleted ones do not).
Result<CustomerCreditSummary> customer_credit_get(db::Pool& pool, std::string_view company_id,
                                                  std::string_view customer_id, std::string_view currency_code);

}  // namespace tallowen::payments
