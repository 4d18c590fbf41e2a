#pragma once
// Credit notes: an amount owed back to a customer, always made from one of
// its invoices. A credit note starts as a draft (no number, no effect on any
// other record), is issued under the company's "credit_note" sequence
// (credited stock goes back on the shelf), and can be voided before any of it
// was used. Its available credit is then applied to open invoices of the
// same customer and currency or refunded to the customer.
//
// Money rules kept by every writer here:
// - outside "void", available = total - applied - refunded, never negative;
//   applied is the sum of the note's allocation rows, refunded the sum of
//   its posted refunds, and an invoice's credit the sum of the allocations
//   to it;
// - a void note has nothing applied, refunded or available;
// - a draft credits at most the invoice total; an issued note credits at most
//   the invoice total less the totals of the invoice's other issued, partly or
//   wholly applied notes.
//
// Every use case validates its input first (AppError::Validation naming the
// input key; nothing read or written), then writes in one BEGIN IMMEDIATE
// transaction on one pooled connection and reads its answer inside that
// transaction, so a stored change is never answered as a failure. Every
// guarded UPDATE checks that exactly the expected row changed; a miss is the
// conflict error and rolls the whole request back. Failures: validation, not
// found, conflict, the database error (the internal error for amounts outside
// 64 bits). Reads run on a pooled connection without a transaction. Use cases
// may run on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "application/payments/payments.hpp"
#include "domain/app_error.hpp"
#include "domain/invoice/calculator.hpp"
#include "domain/page.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::credit_notes {

// Where a credit note stands, as stored and answered.
enum class CreditNoteStatus { Draft, Issued, PartiallyApplied, Applied, Void };

// Whether a refund still counts, as stored and answered.
enum class RefundStatus { Posted, Reversed };

// The columns the credit-note list can be ordered by.
enum class CreditNoteSort { CreditDate, Total, Available };

}  // namespace tallowen::credit_notes

template <>
struct tallowen::fields::EnumTexts<tallowen::credit_notes::CreditNoteSort> {
  using S = tallowen::credit_notes::CreditNoteSort;
  static constexpr std::array<std::pair<std::string_view, S>, 3> values = {
      {{"credit_date", S::CreditDate}, {"total", S::Total}, {"available", S::Available}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::credit_notes::CreditNoteStatus> {
  using S = tallowen::credit_notes::CreditNoteStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 5> values = {
      {{"draft", S::Draft}, {"issued", S::Issued}, {"partially_applied", S::PartiallyApplied},
       {"applied", S::Applied}, {"void", S::Void}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::credit_notes::RefundStatus> {
  using S = tallowen::credit_notes::RefundStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 2> values = {
      {{"posted", S::Posted}, {"reversed", S::Reversed}}};
};

namespace tallowen::credit_notes {

using fields::field;
using payments::AllocationRecord;

// --- the credit-note record ------------------------------------------------------

struct CreditNoteLineRecord {
  std::string id;
  std::optional<std::string> invoice_item_id;  // absent for a free line and the charges line
  std::string description;
  std::optional<std::string> unit;
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 1000;
  std::int64_t unit_price_minor = 0;
  std::int64_t discount_basis_points = 0;
  std::optional<std::string> tax_id;
  std::optional<std::string> tax_name;
  std::int64_t tax_rate_basis_points = 0;
  invoice::TaxCalculationType tax_calculation_type{};
  std::int64_t subtotal_minor = 0;
  std::int64_t discount_minor = 0;
  std::int64_t taxable_minor = 0;
  std::int64_t tax_minor = 0;
  std::int64_t total_minor = 0;

  using R = CreditNoteLineRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("invoice_item_id", &R::invoice_item_id), field("description", &R::description),
      field("unit", &R::unit), field("quantity_scaled", &R::quantity_scaled),
      field("quantity_scale", &R::quantity_scale), field("unit_price_minor", &R::unit_price_minor),
      field("discount_basis_points", &R::discount_basis_points), field("tax_id", &R::tax_id),
      field("tax_name", &R::tax_name), field("tax_rate_basis_points", &R::tax_rate_basis_points),
      field("tax_calculation_type", &R::tax_calculation_type), field("subtotal_minor", &R::subtotal_minor),
      field("discount_minor", &R::discount_minor), field("taxable_minor", &R::taxable_minor),
      field("tax_minor", &R::tax_minor), field("total_minor", &R::total_minor));
};

struct RefundRecord {
  std::string id;
  std::string refund_date;
  std::int64_t amount_minor = 0;
  std::string method;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  RefundStatus status{};
  std::optional<std::string> reversed_at;
  std::int64_t revision = 0;
  std::string created_at;

  using R = RefundRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("refund_date", &R::refund_date), field("amount_minor", &R::amount_minor),
      field("method", &R::method), field("reference", &R::reference), field("notes", &R::notes),
      field("status", &R::status), field("reversed_at", &R::reversed_at), field("revision", &R::revision),
      field("created_at", &R::created_at));
};

// The stored credit note with its snapshots (the company name falls back to
// the current company row when its snapshot is missing; nothing else does).
// The amounts are the stored columns, never recomputed.
struct CreditNoteHead {
  std::string id;
  std::string company_id;
  std::string customer_id;
  std::optional<std::string> invoice_id;
  std::optional<std::string> invoice_number;  // the source invoice's current number
  std::optional<std::string> credit_note_number;  // absent while a draft
  CreditNoteStatus status{};
  std::string issue_date;
  std::string currency_code;
  std::string customer_name;
  std::optional<std::string> customer_address;
  std::optional<std::string> customer_tax_number;
  std::string company_name;
  std::optional<std::string> company_address;
  std::optional<std::string> company_tax_number;
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::optional<std::string> internal_notes;
  std::int64_t subtotal_minor = 0;
  std::int64_t tax_minor = 0;
  std::int64_t total_minor = 0;
  std::int64_t applied_minor = 0;
  std::int64_t refunded_minor = 0;
  std::int64_t available_minor = 0;
  std::optional<std::string> issued_at;
  std::optional<std::string> voided_at;
  std::int64_t revision = 0;
  std::string created_at;
  std::string updated_at;
  bool is_archived = false;

  using R = CreditNoteHead;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("company_id", &R::company_id), field("customer_id", &R::customer_id),
      field("invoice_id", &R::invoice_id), field("invoice_number", &R::invoice_number),
      field("credit_note_number", &R::credit_note_number), field("status", &R::status),
      field("issue_date", &R::issue_date), field("currency_code", &R::currency_code),
      field("customer_name", &R::customer_name), field("customer_address", &R::customer_address),
      field("customer_tax_number", &R::customer_tax_number), field("company_name", &R::company_name),
      field("company_address", &R::company_address), field("company_tax_number", &R::company_tax_number),
      field("reason", &R::reason), field("notes", &R::notes), field("internal_notes", &R::internal_notes),
      field("subtotal_minor", &R::subtotal_minor), field("tax_minor", &R::tax_minor),
      field("total_minor", &R::total_minor), field("applied_minor", &R::applied_minor),
      field("refunded_minor", &R::refunded_minor), field("available_minor", &R::available_minor),
      field("issued_at", &R::issued_at), field("voided_at", &R::voided_at), field("revision", &R::revision),
      field("created_at", &R::created_at), field("updated_at", &R::updated_at),
      field("is_archived", &R::is_archived));
};

// One credit note as every command acting on one credit note answers it:
// the head, its lines (by position, then id), its applications to invoices
// (by creation time, then id; those whose invoice row is missing left out)
// and its refunds, posted and reversed (newest refund date, then newest row
// first).
struct CreditNoteDetail : CreditNoteHead {
  std::vector<CreditNoteLineRecord> lines;
  std::vector<AllocationRecord> allocations;
  std::vector<RefundRecord> refunds;

  static constexpr auto fields = std::tuple_cat(
      CreditNoteHead::fields,
      std::make_tuple(field("lines", &CreditNoteDetail::lines), field("allocations", &CreditNoteDetail::allocations),
                      field("refunds", &CreditNoteDetail::refunds)));
};

// The live (not deleted) credit note of the company, archived ones included.
// companyId then creditNoteId: required_id. No such
// credit note: not found; a failing read: the database error.
// On the caller's connection (a writer reads its answer inside its
// transaction with this form) ...
Result<CreditNoteDetail> load_credit_note_detail(db::Connection& conn, std::string_view company_id,
                                                 std::string_view credit_note_id);
// ... or on a pooled connection (credit_note_get).
Result<CreditNoteDetail> load_credit_note_detail(db::Pool& pool, std::string_view company_id,
                                                 std::string_view credit_note_id);

// Command credit_note_get.
Result<CreditNoteDetail> credit_note_get(db::Pool& pool, std::string_view company_id,
                                         std::string_view credit_note_id);

// --- drafts ----------------------------------------------------------------------

struct SaveCreditLineInput {
  std::optional<std::string> id;
  std::optional<std::string> invoice_item_id;
  std::string description;
  std::optional<std::string> unit;
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 0;
  std::int64_t unit_price_minor = 0;
  std::int64_t discount_basis_points = 0;
  std::optional<std::string> tax_id;

  using I = SaveCreditLineInput;
  static constexpr std::string_view record_name = "SaveCreditLineInput";
  static constexpr auto fields = std::make_tuple(
      field("id", &I::id), field("invoice_item_id", &I::invoice_item_id).as(fields::id()),
      field("description", &I::description).as(fields::line_description_rule),
      field("unit", &I::unit).as(fields::unit_rule), field("quantity_scaled", &I::quantity_scaled),
      field("quantity_scale", &I::quantity_scale), field("unit_price_minor", &I::unit_price_minor),
      field("discount_basis_points", &I::discount_basis_points), field("tax_id", &I::tax_id).as(fields::id()));
};

struct SaveCreditDraftInput {
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;  // present: update that draft; absent: insert a new one
  std::string company_id;
  std::string invoice_id;
  std::string issue_date;
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::optional<std::string> internal_notes;
  std::vector<SaveCreditLineInput> lines;

  using I = SaveCreditDraftInput;
  static constexpr std::string_view record_name = "SaveCreditDraftInput";
  static constexpr auto fields = std::make_tuple(
      field("id", &I::id), field("revision", &I::revision), field("company_id", &I::company_id).as(fields::id()),
      field("invoice_id", &I::invoice_id).as(fields::id()), field("issue_date", &I::issue_date).as(fields::date()),
      field("reason", &I::reason).as(fields::single_line(500)), field("notes", &I::notes).as(fields::notes_rule),
      field("internal_notes", &I::internal_notes).as(fields::notes_rule), field("lines", &I::lines));
};

// Command credit_note_create_from_invoice: a draft crediting the whole of an
// issued, partly paid, paid or overdue invoice of the company. Every invoice
// line is copied with the amounts it charged; whatever part of the invoice
// total the lines do not carry (shipping, rounding) becomes one more line,
// "Invoice charges and rounding", so the draft's total is the invoice total.
// companyId (64), invoiceId (64), issueDate (10, ISO date). No live invoice of
// the company: not found; a draft or void invoice, or one without lines:
// conflict.
Result<CreditNoteDetail> credit_note_create_from_invoice(db::Pool& pool, std::string_view company_id,
                                                         std::string_view invoice_id, std::string_view issue_date);

// Command credit_note_save_draft: inserts a new draft (no revision; an id
// already taken is the conflict error) or rewrites the draft at that
// revision (same company and invoice, unarchived; otherwise conflict) with
// fresh lines. A line that names an invoice line
// and keeps its price, discount and tax credits what that line charged, in
// proportion to the quantity (so a line kept whole carries the invoice line's
// own amounts, its share of a document discount included); any other line is
// worked out by the invoice calculator, except that an untaxed line without
// an invoice line and without a discount may carry a negative price (the
// charges-and-rounding line of a negative rounding). The total must be above
// zero and at most the invoice total ("total"). The notes, internal notes
// and line descriptions keep their lines (only NUL is refused); the other
// texts refuse control characters. Checks in order, each text by the rule
// declared beside it: companyId, invoiceId, issueDate, reason, notes,
// internalNotes; at least one line ("lines"); the source invoice (not found;
// a draft or void one: conflict); then each line at its turn: description,
// invoiceItemId (an invoice line of the invoice, else not found), taxId (a
// tax of the company or the invoice, else not found), the quantity within
// its limit, unit; then the calculator's own refusals.
Result<CreditNoteDetail> credit_note_save_draft(db::Pool& pool, SaveCreditDraftInput input);

// --- issue and void ------------------------------------------------------------

struct CreditActionInput {
  std::string company_id;
  std::string credit_note_id;
  std::int64_t revision = 0;

  using I = CreditActionInput;
  static constexpr std::string_view record_name = "CreditActionInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                                                 field("credit_note_id", &I::credit_note_id).as(fields::id()),
                                                 field("revision", &I::revision));
};

// Command credit_note_issue: the draft at that revision gets the next number
// of the "credit_note" sequence (dated by its issue date) and status
// "issued", and credited stock of tracked items goes back. Not a draft at
// that revision, or archived: conflict; the invoice voided or deleted: not
// found; more than the invoice's remaining creditable amount: "total".
Result<CreditNoteDetail> credit_note_issue(db::Pool& pool, CreditActionInput input);

// Command credit_note_void: an issued note at that revision with nothing
// applied or refunded becomes "void" with nothing available, and the stock
// it returned is taken out again. Anything else: conflict.
Result<CreditNoteDetail> credit_note_void(db::Pool& pool, CreditActionInput input);

// --- applying credit and refunds ---------------------------------------------
//
// Credit leaves an issued note in two ways, each by increments guarded by
// the amount it needs: applied to an open invoice of the same customer and
// currency (final: nothing takes applied credit back) or refunded (a posted
// refund row, which can be reversed once). Either way the note becomes
// "applied" when nothing is left available and "partially_applied"
// otherwise; an archived or deleted note takes neither. Refunds touch no
// invoice and no stock.

struct ApplyCreditInput {
  std::string company_id;
  std::string credit_note_id;
  std::string invoice_id;
  std::int64_t amount_minor = 0;
  std::int64_t revision = 0;  // the credit note's

  using I = ApplyCreditInput;
  static constexpr std::string_view record_name = "ApplyCreditInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()),
      field("credit_note_id", &I::credit_note_id).as(fields::id()),
      field("invoice_id", &I::invoice_id).as(fields::id()), field("amount_minor", &I::amount_minor),
      field("revision", &I::revision));
};

struct RecordRefundInput {
  std::string company_id;
  std::string credit_note_id;
  std::string refund_date;
  std::int64_t amount_minor = 0;
  std::string method;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::int64_t revision = 0;  // the credit note's

  using I = RecordRefundInput;
  static constexpr std::string_view record_name = "RecordRefundInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()),
      field("credit_note_id", &I::credit_note_id).as(fields::id()),
      field("refund_date", &I::refund_date).as(fields::date()), field("amount_minor", &I::amount_minor),
      field("method", &I::method).as(fields::method_rule), field("reference", &I::reference).as(fields::reference_rule),
      field("notes", &I::notes).as(fields::notes_rule), field("revision", &I::revision));
};

struct RefundActionInput {
  std::string company_id;
  std::string refund_id;
  std::int64_t revision = 0;  // the refund's own

  using I = RefundActionInput;
  static constexpr std::string_view record_name = "RefundActionInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                      field("refund_id", &I::refund_id).as(fields::id()), field("revision", &I::revision));
};

// Command credit_note_apply: moves `amountMinor` of the note's available
// credit onto the invoice (the invoice's credit grows and its balance
// shrinks by it; its status is re-derived and its revision raised) and
// records it as the note's allocation to that invoice (a second application
// to the same invoice adds to the first row, which keeps its id and time).
// Two audit rows: the note's "applied", the invoice's "credit_applied".
// Checks in order, the first failure answered, nothing read before the
// fourth: companyId, creditNoteId, invoiceId (required_text, 64, used
// trimmed); an amount of 0 or less ("amount"). Then: no live note of the
// company at that revision, a note neither "issued" nor "partially_applied",
// or less available than the amount: conflict; no live invoice of the
// company: not found; an invoice of another customer or currency, not open
// ("issued", "partially_paid", "overdue") or with a balance below the amount:
// "invoiceId" ("Choose an open invoice for the same customer and
// currency."); an archived note, or any guarded update missing its row:
// conflict.
Result<CreditNoteDetail> credit_note_apply(db::Pool& pool, ApplyCreditInput input);

// Command credit_note_refund: a "posted" refund row (revision 1, the local
// device as its origin) and the amount moved from the note's available to
// its refunded amount; audit row "refunded". Checks in order, before
// anything is read, each text by the rule declared beside it: companyId,
// creditNoteId (64), refundDate (10, ISO date); an amount of 0 or less
// ("amount"); method (80; any text, not checked against a list), reference
// (160) and notes (4000, several lines; only NUL is refused), trimmed,
// blank optional texts stored as NULL. A note that is
// not live at that revision, not "issued" or "partially_applied", archived,
// or with less available than the amount: conflict.
Result<CreditNoteDetail> credit_note_refund(db::Pool& pool, RecordRefundInput input);

// Command credit_note_refund_reverse: marks a posted refund of the company
// at its revision "reversed" (for good) and gives its amount back to its
// note, whose status becomes "issued" when nothing is applied or refunded
// any more and "partially_applied" otherwise; audit row "refund_reversed";
// answers the refund's note. companyId, refundId (64, trimmed). No posted
// refund of the company at that revision, or its note archived or deleted:
// conflict.
Result<CreditNoteDetail> credit_note_refund_reverse(db::Pool& pool, RefundActionInput input);

// --- archive and restore -----------------------------------------------------------
//
// Archiving hides a credit note of any status from the live list and freezes
// its money (apply, refund, refund reversal, issue and void refuse it) until
// it is restored; nothing but archived_at, revision and updated_at changes.

struct CreditSelectionInput {
  std::string credit_note_id;
  std::int64_t revision = 0;

  using I = CreditSelectionInput;
  static constexpr std::string_view record_name = "CreditSelectionInput";
  // The id is checked when its selection's turn comes, inside the transaction.
  static constexpr auto fields = std::make_tuple(
      field("credit_note_id", &I::credit_note_id).as(fields::id()).checked_apart(), field("revision", &I::revision));
};

struct BulkCreditArchiveInput {
  std::string company_id;
  std::vector<CreditSelectionInput> credits;

  using I = BulkCreditArchiveInput;
  static constexpr std::string_view record_name = "BulkCreditArchiveInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("credits", &I::credits));
};

// Archives (or restores) every selected credit note at its revision, in the
// order given, in one transaction, with one audit row each ("archived" /
// "restored"); answers the number changed. Checks before the transaction, in
// order: companyId by its rule (trimmed); 1 to 100 selections ("credits":
// "Select between 1 and 100 credit notes."). Then each selection at its
// turn: its creditNoteId by its rule (trimmed); a selection that is not a
// live note of the company at that revision, archiving an archived note or
// restoring an active one (so also a note selected twice): conflict, and
// nothing of the request is kept.
Result<std::int64_t> set_credit_notes_archived(db::Pool& pool, BulkCreditArchiveInput input, bool archived);
// The same for one note (CreditActionInput), answering nothing.
Status set_credit_note_archived(db::Pool& pool, const CreditActionInput& input, bool archived);

// Commands credit_note_archive, credit_note_restore (null) and
// credit_note_archive_many, credit_note_restore_many (the count).
Status credit_note_archive(db::Pool& pool, CreditActionInput input);
Status credit_note_restore(db::Pool& pool, CreditActionInput input);
Result<std::int64_t> credit_note_archive_many(db::Pool& pool, BulkCreditArchiveInput input);
Result<std::int64_t> credit_note_restore_many(db::Pool& pool, BulkCreditArchiveInput input);

// --- list ----------------------------------------------------------------------------

struct ListCreditNotesInput {
  std::string company_id;
  std::optional<std::string> search;
  std::optional<std::string> status;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<bool> archived;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_direction;

  using I = ListCreditNotesInput;
  static constexpr std::string_view record_name = "ListCreditNotesInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()),
      field("search", &I::search).as(fields::single_line(160)),
      field("status", &I::status).texts_of<CreditNoteStatus>(), field("limit", &I::limit),
      field("offset", &I::offset), field("archived", &I::archived),
      field("sort_by", &I::sort_by).texts_of<CreditNoteSort>(),
      field("sort_direction", &I::sort_direction).texts_of<SortDirection>());
};

struct CreditNoteListRecord {
  std::string id;
  std::optional<std::string> credit_note_number;  // absent for drafts
  CreditNoteStatus status{};
  std::string issue_date;
  std::string customer_name;
  std::optional<std::string> invoice_number;  // the source invoice's current number
  std::string currency_code;
  std::int64_t total_minor = 0;
  std::int64_t available_minor = 0;
  std::int64_t revision = 0;
  std::string updated_at;
  bool is_archived = false;

  using R = CreditNoteListRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("credit_note_number", &R::credit_note_number), field("status", &R::status),
      field("issue_date", &R::issue_date), field("customer_name", &R::customer_name),
      field("invoice_number", &R::invoice_number), field("currency_code", &R::currency_code),
      field("total_minor", &R::total_minor), field("available_minor", &R::available_minor),
      field("revision", &R::revision), field("updated_at", &R::updated_at), field("is_archived", &R::is_archived));
};

// Command credit_note_list: one page of the company's live (or, with
// `archived`, archived) credit notes that are not deleted, optionally of one
// status and matching a search of the number, the customer-name snapshot and
// the reason (a literal substring, ASCII letters without regard to case);
// sorted by "credit_date" (issue date), "total" or "available", "desc" or
// "asc", ties newest row first in both directions. Checks in order, before
// anything is read: companyId (64); search (160; blank is no search);
// status, trimmed, empty or one of draft, issued, partially_applied,
// applied, void ("status": "Choose a supported credit-note status."); sortBy
// exactly one of the three keys ("sortBy": "Choose a supported credit-note
// sort field."); sortDirection exactly "desc" or "asc" ("sortDirection":
// "Choose ascending or descending order."). Limit 20 by default, held to
// 1..100; an offset below 1 is 0; both answered as used. `total` counts
// every match; the count and the page are two reads on one pooled
// connection without a transaction, so a change committed between them can
// make them disagree by that change. A failing read: the database error.
Result<Page<CreditNoteListRecord>> credit_note_list(db::Pool& pool, ListCreditNotesInput input);

}  // namespace tallowen::credit_notes
