/*
 * Records the same payment once for every contact in a group, all in one write transaction. The
 * terms are validated and the members loaded first; then each member gets a snapshot, a currency
 * check, a receipt number, a payment row and an audit row. A failure at any member abandons the
 * whole batch.
 */
#include "application/contact_groups/contact_groups.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/document_numbers.hpp"
#include "application/financial_common/record_identity.hpp"
#include "application/payments/payments.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/crypto/ids.hpp"

namespace tallowen::payments {

Result<GroupPaymentsResult> payment_record_group(db::Pool& pool, RecordGroupPaymentsInput input) {
  const PaymentTerms terms = TRY(validate_payment_terms(input));
  // Loaded before the transaction begins, so the loop works on the membership as it stood here.
  const auto members = TRY(contact_groups::load_contact_group_member_ids(pool, terms.company_id, terms.party_id));

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<GroupPaymentsResult> {
    // One object serves all members; the loop replaces just the id, customer and number.
    NewPayment payment;
    payment.company_id = terms.company_id;
    payment.payment_date = terms.payment_date;
    payment.method = terms.method;
    // The full amount goes to each member and is not divided: 5000 for a group of three records
    // 15000 in total.
    payment.amount_minor = input.amount_minor;
    payment.allocated_minor = 0;
    payment.currency_code = terms.currency_code;
    payment.reference = terms.reference;
    payment.notes = terms.notes;
    payment.origin_device_id = TRY(financial_common::load_device_id(conn));

    GroupPaymentsResult result;
    result.ids.reserve(members.size());
    for (const auto& member : members) {
      const PaymentSnapshots snapshots = TRY(load_payment_snapshots(conn, payment.company_id, member));
      // Tested before a number is allocated. A mismatch at the third member also drops the
      // payments of the first two.
      if (snapshots.customer_currency != payment.currency_code)
        return fail(AppError::validation("currencyCode",
                                         "Every contact in the group must use the selected currency. Split "
                                         "mixed-currency contacts into separate groups."));
      payment.id = crypto::uuid_v7();
      payment.customer_id = member;
      payment.payment_number = TRY(financial_common::allocate_document_number(
          conn, payment.company_id, financial_common::NumberedDocument::receipt, payment.payment_date));
      TRY(insert_payment(conn, payment, snapshots));
      TRY(financial_common::insert_audit_log(conn, payment.company_id, "payment", payment.id, "recorded",
                                             "Group payment recorded as unallocated"));
      result.ids.push_back(payment.id);
    }
    result.count = static_cast<std::int64_t>(result.ids.size());
    // For this audit row `party_id` is the group, while the rows in the loop name single payments.
    TRY(financial_common::insert_audit_log(conn, payment.company_id, "contact_group", terms.party_id,
                                           "payments_recorded",
                                           std::to_string(result.count) + " unallocated payments recorded"));
    return result;
  });
}

}  // namespace tallowen::payments
