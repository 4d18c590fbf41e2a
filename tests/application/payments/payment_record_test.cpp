// Recording a payment, its detail record and payment_get.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Records payments through the command harness, then compares the replies with payment_get answers
// and with rows read straight from the database. The fixture adds nothing to its base: an invoice
// is issued first, record_input builds a valid request that a test may bend, and record or
// recorded sends it. Tests of successful payments check amounts, snapshots, receipt numbers and
// invoice states. Tests of refusals also check that no payment row was stored and that the receipt
// sequence did not move. States the commands would not produce directly are set by SQL between
// those steps.
class PaymentRecordTest : public PaymentsTest {};

TEST_F(PaymentRecordTest, RecordsAPaymentWithSnapshotsReceiptNumberAndAllocations) {
  const std::string a = invoice(10000);
  Json input = record_input(10000, Json::array({allocation(a, 4000)}));
  // The reply below holds "MYR", so the code is trimmed and put in capitals. Trimming comes before
  // the length check: this text has five characters, and a code of four letters is refused as
  // longer than three.
  input["currencyCode"] = " myr ";
  auto r = record(input);
  ASSERT_TRUE(r.ok()) << r.text;
  const OJson& p = r.json;

  // Vectors compare element by element, so this fixes the order of the keys as well as their
  // names. A key added to the record, or moved within it, has to be changed here too.
  EXPECT_EQ(keys_of(p), (std::vector<std::string>{
                            "id", "companyId", "customerId", "paymentNumber", "paymentDate", "method", "amountMinor",
                            "allocatedMinor", "unallocatedMinor", "currencyCode", "reference", "notes", "status",
                            "customerName", "customerEmail", "customerAddress", "customerTaxNumber", "companyName",
                            "companyAddress", "companyTaxNumber", "reversedAt", "revision", "createdAt", "updatedAt",
                            "isArchived", "allocations"}));
  // The year is that of the payment date, 2025-03-10, and the counter is the first value of the
  // company's receipt sequence.
  EXPECT_EQ(p["paymentNumber"], "REC-2025-00001");
  EXPECT_EQ(p["companyId"], company);
  EXPECT_EQ(p["customerId"], customer);
  EXPECT_EQ(p["paymentDate"], "2025-03-10");
  EXPECT_EQ(p["method"], "bank_transfer");
  EXPECT_EQ(p["amountMinor"], 10000);
  EXPECT_EQ(p["allocatedMinor"], 4000);
  // The unallocated part is what the shares leave over: 10000 - 4000 = 6000.
  EXPECT_EQ(p["unallocatedMinor"], 6000);
  EXPECT_EQ(p["currencyCode"], "MYR");
  EXPECT_EQ(p["reference"], "TT-1");
  EXPECT_TRUE(p["notes"].is_null());
  EXPECT_EQ(p["status"], "posted");
  EXPECT_EQ(p["customerName"], "Bright Buyer");
  EXPECT_EQ(p["customerEmail"], "buyer@example.test");
  // The address snapshot is one text with line breaks between its parts, not an object. City,
  // state and postcode share a line.
  EXPECT_EQ(p["customerAddress"], "2 Side Street\nUnit 5\nKuala Lumpur, WP 50000\nMY");
  EXPECT_EQ(p["customerTaxNumber"], "T-9");
  EXPECT_EQ(p["companyName"], "Acme Trading");
  EXPECT_EQ(p["companyAddress"], "1 Main Road");
  EXPECT_EQ(p["companyTaxNumber"], "C-123");
  EXPECT_TRUE(p["reversedAt"].is_null());
  EXPECT_EQ(p["revision"], 1);
  EXPECT_EQ(p["isArchived"], false);
  ASSERT_EQ(p["allocations"].size(), 1u);
  EXPECT_EQ(keys_of(p["allocations"][0]),
            (std::vector<std::string>{"id", "invoiceId", "invoiceNumber", "amountMinor", "createdAt"}));
  EXPECT_EQ(p["allocations"][0]["invoiceId"], a);
  EXPECT_EQ(p["allocations"][0]["amountMinor"], 4000);
  // The expected number is read from the invoice's own row, so the test does not depend on how
  // invoices are numbered.
  EXPECT_EQ(p["allocations"][0]["invoiceNumber"],
            sql_value<std::string>(h, "SELECT invoice_number FROM invoices WHERE id = ?", a));

  // The share moves the invoice as well as the payment: 4000 of 10000 is paid, 6000 stays open,
  // and the status leaves "issued".
  EXPECT_EQ(invoice_state(a), (InvoiceState{"partially_paid", 4000, 6000}));
  const std::string id = p["id"].get<std::string>();
  // One payment leaves audit rows under two ids: the invoice's for the share and the payment's for
  // the record itself.
  EXPECT_EQ(audit_count(a, "payment_allocated"), 1);
  EXPECT_EQ(audit_count(id, "recorded"), 1);
  // The invoice's row comes before the payment's.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT action FROM audit_logs WHERE entity_id IN (?, ?) ORDER BY id DESC "
                                      "LIMIT 1",
                                   a, id),
            "recorded");
  // SQL's IS compares without ever giving NULL, so the answer is 1 or 0 and can be read as an
  // integer even when a side is missing.
  EXPECT_EQ(sql_value<std::int64_t>(h,
                                    "SELECT origin_device_id IS (SELECT id FROM devices ORDER BY created_at LIMIT 1) "
                                    "FROM payments WHERE id = ?",
                                    id),
            1);

  // payment_get answers the same record.
  auto got = get_payment(id);
  ASSERT_TRUE(got.ok()) << got.text;
  // Comparing the whole document means that both commands must build the record alike, timestamps
  // and revision included.
  EXPECT_EQ(got.json, p);
  expect_sound_ledger();
}

TEST_F(PaymentRecordTest, ReceiptNumbersFollowTheSequenceAndEmptyAllocationsRecordUnallocated) {
  auto first = recorded(500);
  auto second = recorded(700);
  EXPECT_EQ(first["paymentNumber"], "REC-2025-00001");
  EXPECT_EQ(second["paymentNumber"], "REC-2025-00002");
  EXPECT_EQ(second["allocatedMinor"], 0);
  EXPECT_EQ(second["unallocatedMinor"], 700);
  EXPECT_TRUE(second["allocations"].empty());
  // The audit summary is the same sentence whether or not the payment has shares; this one has
  // none.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'recorded'",
                                   second["id"].get<std::string>()),
            "Payment recorded and allocated");
}

// Changes one valid input in one or two places and expects the first refusal. Cases with two
// faults fix the order of the checks: with amount 0 and notes of 4001 characters, the amount is
// the one reported.
TEST_F(PaymentRecordTest, ChecksEachFieldInOrder) {
  const std::string a = invoice(10000);
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    // Receives the valid input by reference and changes it in place. The lambdas that capture by
    // reference use locals of this test, which outlive the table.
    std::function<void(Json&)> change;
    std::string expected;
  };
  // Several cases sit just past a limit, such as 65 characters for 64, or 10001 against a payment
  // of 10000. "2024-02-290" is refused for its length before it is read as a date, and a zero
  // share is reported before the repeated invoice beside it. The NUL case passes an explicit
  // length of 5, since a plain literal would end at "Paid". In the case of the largest shares the
  // unknown invoice "x" does not matter, because the size is refused before any "not_found".
  const std::vector<Case> cases = {
      {"blank company", [](Json& i) { i["companyId"] = " "; }, "companyId: " + required_sentence},
      {"long customer", [](Json& i) { i["customerId"] = std::string(65, 'c'); }, "customerId: " + length_sentence(64)},
      {"impossible date", [](Json& i) { i["paymentDate"] = "2024-02-30"; }, "paymentDate: Use a valid ISO date."},
      {"long date", [](Json& i) { i["paymentDate"] = "2024-02-290"; }, "paymentDate: " + length_sentence(10)},
      {"year 0055", [](Json& i) { i["paymentDate"] = "0055-02-28"; }, "paymentDate: Use a date between 1900 and 2999."},
      {"blank method", [](Json& i) { i["method"] = ""; }, "method: " + required_sentence},
      {"long method", [](Json& i) { i["method"] = std::string(81, 'm'); }, "method: " + length_sentence(80)},
      {"digit in code", [](Json& i) { i["currencyCode"] = "RM1"; }, "currencyCode: Use a three-letter ISO currency code."},
      {"short code", [](Json& i) { i["currencyCode"] = "MY"; }, "currencyCode: Use a three-letter ISO currency code."},
      {"long code", [](Json& i) { i["currencyCode"] = "MYRR"; }, "currencyCode: " + length_sentence(3)},
      {"the amount before the reference and notes",
       [](Json& i) { i["amountMinor"] = 0; i["notes"] = std::string(4001, 'n'); },
       "amount: Enter a payment amount greater than zero."},
      {"negative amount", [](Json& i) { i["amountMinor"] = -5; }, "amount: Enter a payment amount greater than zero."},
      {"long reference", [](Json& i) { i["reference"] = std::string(161, 'r'); }, "reference: " + length_sentence(160)},
      {"long notes", [](Json& i) { i["notes"] = std::string(4001, 'n'); }, "notes: " + length_sentence(4000)},
      {"notes with NUL", [](Json& i) { i["notes"] = std::string("Paid\0", 5); }, "notes: " + control_sentence},
      {"method with a line break", [](Json& i) { i["method"] = "cash\ncard"; }, "method: " + control_sentence},
      {"blank invoice id", [&](Json& i) { i["allocations"] = Json::array({allocation(" ", 5)}); },
       "invoiceId: " + required_sentence},
      {"zero share first", [&](Json& i) { i["allocations"] = Json::array({allocation(a, 0), allocation(a, 5)}); },
       "allocation: Allocation amounts must be greater than zero."},
      {"same invoice twice", [&](Json& i) { i["allocations"] = Json::array({allocation(a, 5), allocation(a, 5)}); },
       "allocations: An invoice can only appear once in an allocation."},
      {"one unit over the amount", [&](Json& i) { i["allocations"] = Json::array({allocation(a, 10001)}); },
       "allocations: Allocations exceed the available payment amount."},
      {"allocation beyond the largest amount",
       [&](Json& i) { i["allocations"] = Json::array({allocation(a, max), allocation("x", max)}); },
       "allocation: This amount is too large."},
      {"payment beyond the largest amount", [&](Json& i) { i["amountMinor"] = max; }, "amount: This amount is too large."},
  };
  for (const auto& c : cases) {
    // The input is built anew for each case, so that one case's fault cannot carry over into the
    // next.
    Json input = record_input(10000);
    c.change(input);
    EXPECT_EQ(failure_of(record(input)), c.expected) << c.name;
  }
  EXPECT_EQ(count_rows(h, "payments"), 0);
  // The next value is still 1 after all the refusals, so a refused payment uses up no receipt
  // number and leaves no gap.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT next_value FROM company_number_sequences WHERE company_id = ? AND "
                                       "document_type = 'receipt'",
                                    company),
            1);
}

// These requests are refused by what the stored customers and invoices say. The blank invoice id
// at the end of the table is the exception, being a plain field error.
TEST_F(PaymentRecordTest, RefusalsFoundInTheDatabaseStoreNothing) {
  const std::string other = add_customer("Other Buyer");
  const std::string sgd = add_customer_in("Singapore Buyer", "SGD");
  const std::string deleted = add_customer("Gone Buyer");
  sql_run(h, "UPDATE customers SET deleted_at = '2025-01-02 00:00:00' WHERE id = ?", deleted);
  const std::string a = invoice(10000);
  const std::string others = invoice(10000, other);
  // The helper switches the customer to SGD while issuing and then back to MYR. The result is an
  // SGD invoice of a MYR customer, which a MYR payment must not touch.
  const std::string in_sgd = invoice(10000, customer, "SGD");
  Json draft_input = draft();
  const std::string a_draft = saved(draft_input)["id"].get<std::string>();
  const std::string voided = invoice(10000);
  // Sets the status alone and leaves the amounts as they are, so the refusal has to come from the
  // status and not from a missing balance.
  sql_run(h, "UPDATE invoices SET status = 'void' WHERE id = ?", voided);
  const std::string paid = invoice(3000);
  // Sets the status and the amounts together, as a fully paid invoice would have them: 3000 paid
  // and 0 open.
  sql_run(h, "UPDATE invoices SET status = 'paid', paid_minor = 3000, balance_minor = 0 WHERE id = ?", paid);

  const std::string currency_message = "currencyCode: The payment currency must match the customer currency.";
  const std::string match_message = "allocations: Every invoice must match the payment customer and currency.";
  const std::string open_message = "allocations: An allocation exceeds the invoice's open balance.";
  struct Case {
    const char* name;
    std::string customer_id;
    Json allocations;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"unknown customer", "no-such-customer", Json::array(), "not_found"},
      {"deleted customer", deleted, Json::array(), "not_found"},
      {"customer in another currency", sgd, Json::array(), currency_message},
      {"invoice of another customer", customer, Json::array({allocation(others, 10)}), match_message},
      {"invoice in another currency", customer, Json::array({allocation(in_sgd, 10)}), match_message},
      {"draft invoice", customer, Json::array({allocation(a_draft, 10)}), open_message},
      {"void invoice", customer, Json::array({allocation(voided, 10)}), open_message},
      {"paid invoice", customer, Json::array({allocation(paid, 10)}), open_message},
      {"a good share, then a refused one", customer, Json::array({allocation(a, 9000), allocation(in_sgd, 10)}), match_message},
      {"share above the balance", customer, Json::array({allocation(a, 10001)}), open_message},
      {"unknown invoice", customer, Json::array({allocation("no-such-invoice", 10)}), "not_found"},
      {"blank invoice id", customer, Json::array({allocation("  ", 10)}), "invoiceId: This field is required."},
  };
  for (const auto& c : cases) {
    // The payment of 20000 is larger than any share in the table. A share of 10001 therefore fits
    // the payment and is refused by the invoice's balance of 10000 instead.
    EXPECT_EQ(failure_of(record(record_input(20000, c.allocations, c.customer_id))), c.expected) << c.name;
  }
  EXPECT_EQ(count_rows(h, "payments"), 0);
  EXPECT_EQ(count_rows(h, "payment_allocations"), 0);
  // One case offers this invoice a valid share of 9000 beside a refused one. Its untouched state
  // shows that shares are stored all together or not at all.
  EXPECT_EQ(invoice_state(a), (InvoiceState{"issued", 0, 10000}));
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'payment'"), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT next_value FROM company_number_sequences WHERE company_id = ? AND "
                                       "document_type = 'receipt'",
                                    company),
            1);
}

TEST_F(PaymentRecordTest, StoresTrimmedTextsAndTakesArchivedCustomers) {
  // Archiving a customer does not stop payments, whereas a deleted customer is answered with
  // "not_found".
  sql_run(h, "UPDATE customers SET is_archived = TRUE WHERE id = ?", customer);
  Json input = record_input(900);
  input["method"] = "  wire ";
  // A reference of blanks only is trimmed to nothing and stored as null, not as an empty text.
  input["reference"] = "   ";
  // Trimming takes the outer blanks and keeps the line break inside. Notes may contain one, while
  // the method field refuses it as a control character.
  input["notes"] = " Paid at the counter\nby cheque ";
  // 2024 is a leap year, so this date is valid. It also puts 2024 into the receipt number.
  input["paymentDate"] = "2024-02-29";
  auto r = record(input);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["method"], "wire");
  EXPECT_TRUE(r.json["reference"].is_null());
  EXPECT_EQ(r.json["notes"], "Paid at the counter\nby cheque");
  EXPECT_EQ(r.json["paymentNumber"], "REC-2024-00001");
}

TEST_F(PaymentRecordTest, AnOverdueInvoiceBecomesPartlyPaidAndAnExactShareMakesItPaid) {
  const std::string overdue = invoice(5000);
  sql_run(h, "UPDATE invoices SET status = 'overdue' WHERE id = ?", overdue);
  const std::string exact = invoice(2500);
  // The payment equals its two shares, 4999 + 2500 = 7499. That leaves one unit open on the first
  // invoice and none on the second, the two sides of the line between "partially_paid" and "paid".
  recorded(7499, Json::array({allocation(overdue, 4999), allocation(exact, 2500)}));
  EXPECT_EQ(invoice_state(overdue), (InvoiceState{"partially_paid", 4999, 1}));
  EXPECT_EQ(invoice_state(exact), (InvoiceState{"paid", 2500, 0}));
  expect_sound_ledger();
}

TEST_F(PaymentRecordTest, DetailFallsBackToCurrentNamesOnlyWhereSnapshotsAreMissing) {
  const std::string id = recorded(100)["id"].get<std::string>();
  sql_run(h,
          "UPDATE payments SET customer_name_snapshot = NULL, customer_email_snapshot = NULL, "
          "company_name_snapshot = NULL, customer_address_snapshot = NULL, payment_number = NULL WHERE id = ?",
          id);
  // The new name and email differ from those at recording, so finding them in the reply proves
  // that they come from the current customer row.
  sql_run(h, "UPDATE customers SET display_name = 'Renamed Buyer', email = 'new@example.test' WHERE id = ?", customer);
  auto got = get_payment(id);
  ASSERT_TRUE(got.ok()) << got.text;
  EXPECT_EQ(got.json["customerName"], "Renamed Buyer");
  EXPECT_EQ(got.json["customerEmail"], "new@example.test");
  EXPECT_EQ(got.json["companyName"], "Acme Trading");
  // The address has no fallback: without its snapshot it is null, although the customer still
  // exists. A missing payment number, in contrast, is answered as an empty text.
  EXPECT_TRUE(got.json["customerAddress"].is_null());
  EXPECT_EQ(got.json["paymentNumber"], "");
  sql_run(h, "UPDATE customers SET email = NULL WHERE id = ?", customer);
  EXPECT_TRUE(get_payment(id).json["customerEmail"].is_null());
}

TEST_F(PaymentRecordTest, PaymentGetFindsLivePaymentsOfTheCompanyOnly) {
  const std::string id = recorded(100)["id"].get<std::string>();
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));
  // Both ids are trimmed before the lookup, tabs included.
  EXPECT_TRUE(h.call("payment_get", {{"companyId", " " + company + " "}, {"paymentId", " " + id + "\t"}}).ok());
  // A payment of another company gets the same answer as one that does not exist.
  EXPECT_EQ(failure_of(h.call("payment_get", {{"companyId", other_company}, {"paymentId", id}})), "not_found");
  EXPECT_EQ(failure_of(h.call("payment_get", {{"companyId", ""}, {"paymentId", ""}})),
            "companyId: " + required_sentence);
  EXPECT_EQ(failure_of(h.call("payment_get", {{"companyId", company}, {"paymentId", std::string(65, 'p')}})),
            "paymentId: " + length_sentence(64));
  // A missing key is rejected as an argument error, which the harness tells apart from a failed
  // command with a code.
  EXPECT_TRUE(h.call("payment_get", {{"companyId", company}}).rejected());
  // Archiving only sets a flag in the reply, while the deletion below hides the payment from
  // payment_get.
  sql_run(h, "UPDATE payments SET archived_at = CURRENT_TIMESTAMP WHERE id = ?", id);
  EXPECT_EQ(get_payment(id).json["isArchived"], true);
  sql_run(h, "UPDATE payments SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", id);
  EXPECT_EQ(failure_of(get_payment(id)), "not_found");
}

TEST_F(PaymentRecordTest, AllocationsAreListedByCreationTimeThenId) {
  const std::string a = invoice(1000);
  const std::string b = invoice(1000);
  const std::string id = recorded(2000, Json::array({allocation(a, 1000), allocation(b, 1000)}))["id"];
  // Giving both rows the same time forces a tie, so the id alone decides the order.
  sql_run(h, "UPDATE payment_allocations SET created_at = '2025-01-01 00:00:00' WHERE payment_id = ?", id);
  sql_run(h, "UPDATE invoices SET invoice_number = NULL WHERE id = ?", b);
  auto got = get_payment(id).json;
  ASSERT_EQ(got["allocations"].size(), 2u);
  const std::string first = sql_value<std::string>(h, "SELECT MIN(id) FROM payment_allocations WHERE payment_id = ?", id);
  EXPECT_EQ(got["allocations"][0]["id"], first);
  // Which invoice comes first depends on the generated ids, so the row is looked for by its
  // invoice. Its NULL number is answered as an empty text.
  for (const auto& row : got["allocations"]) {
    if (row["invoiceId"] == b) {
      EXPECT_EQ(row["invoiceNumber"], "");
    }
  }
}

TEST_F(PaymentRecordTest, AMissingKeyIsTheArgumentError) {
  Json input = record_input(100);
  input.erase("allocations");
  EXPECT_TRUE(record(input).rejected());
  input = record_input(100);
  // Digits in a text are not converted to a number, so the wrong type is treated like the missing
  // key.
  input["amountMinor"] = "100";
  EXPECT_TRUE(record(input).rejected());
}

}  // namespace
}  // namespace tallowen::testing::payments
