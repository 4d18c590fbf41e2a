// Amounts beyond what the page and the sums of a company can hold: refused
// beside their field as validation errors, and sums read back through the
// checked sum, so that stored figures past the limit never fail a read.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Tests both ends of the amount limit. The first test sends commands with one figure too large,
// expects an error for each, and then checks that no row was stored and that the limit itself is
// accepted. The second writes oversized figures by SQL, since the commands would refuse them, and
// reads them back through the customer credit, the dashboard and a report. Three bounds are in
// play: what a command accepts, what a sum is held at, and the largest 64-bit value.
constexpr std::int64_t kPageLimit = 9'007'199'254'740'991;  // 2^53 - 1
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
// About a thousandth of the page limit: a thousand amounts of this size add up to
// 9,000,000,000,000,000, which still fits below it.
constexpr std::int64_t kAmountLimit = 9'000'000'000'000;

class AmountLimitsTest : public PaymentsTest {
 protected:
  // `update` replaces whole top-level keys, so passing "lines" swaps out all lines of the draft
  // rather than adding to them.
  Reply save_draft(Json changes) {
    Json input = draft();
    input.update(changes);
    return h.call("document_save_draft", {{"input", input}});
  }
  // The table name is joined into the text because SQL cannot bind a name as a parameter. Callers
  // pass literals.
  std::int64_t rows(const char* table) {
    return sql_value<std::int64_t>(h, std::string("SELECT COUNT(*) FROM ") + table);
  }
};

TEST_F(AmountLimitsTest, RefusesEachAmountBeyondTheLimitBesideItsField) {
  // Created before the rows are counted, so it is part of the starting number.
  const std::string open_invoice = invoice(500);
  // Quantities are in thousandths: 1000 means one unit and 2000 means two.
  const auto line = [](std::int64_t quantity_scaled, std::int64_t price) {
    return Json::array({documents::line_input("Service", quantity_scaled, price)});
  };
  const Json expense = {{"companyId", company},       {"expenseDate", "2025-03-04"}, {"description", "Paper"},
                        {"amountMinor", 1890},        {"taxMinor", 113},             {"currencyCode", "MYR"},
                        {"paymentMethod", "cash"},    {"isBillable", false}};
  const Json item = {{"companyId", company},   {"itemType", "product"},    {"sku", "W-1"},  {"name", "Widget"},
                     {"sellingPriceMinor", 1}, {"currencyCode", "MYR"}, {"isActive", true}};
  // Takes the input by value, so `expense` and `item` stay unchanged and each case differs from
  // them only in its own fields.
  const auto changed = [](Json input, Json changes) {
    input.update(changes);
    return input;
  };
  const std::string too_large = ": This amount is too large.";
  // Each call is stored as a function and runs in the loop below, under the trace with its name.
  // The subtotal case doubles 4,500,000,000,001 to 9,000,000,000,002: the price alone is within
  // the limit, so the error belongs to the total.
  const struct {
    const char* name;
    std::function<Reply()> call;
    std::string expected;
  } cases[] = {
      // Two of the page's largest integer: a total it could not read.
      {"price the page cannot double", [&] { return save_draft({{"lines", line(2000, kPageLimit)}}); },
       "unitPriceMinor" + too_large},
      {"price one above", [&] { return save_draft({{"lines", line(1000, kAmountLimit + 1)}}); },
       "unitPriceMinor" + too_large},
      {"line subtotal", [&] { return save_draft({{"lines", line(2000, kAmountLimit / 2 + 1)}}); }, "total" + too_large},
      {"quantity", [&] { return save_draft({{"lines", line(kLargest, 1)}}); },
       "quantity: This quantity is too large."},
      {"shipping", [&] { return save_draft({{"shippingMinor", kLargest}}); }, "shippingMinor" + too_large},
      {"payment", [&] { return record(record_input(kLargest)); }, "amount" + too_large},
      {"allocation", [&] { return record(record_input(100, Json::array({allocation(open_invoice, kLargest)}))); },
       "allocation" + too_large},
      {"expense", [&] { return h.call("expense_save", {{"input", changed(expense, {{"amountMinor", kLargest}})}}); },
       "amount" + too_large},
      {"expense tax", [&] { return h.call("expense_save", {{"input", changed(expense, {{"taxMinor", kLargest}})}}); },
       "tax" + too_large},
      {"expense with its tax",
       [&] {
         // The amount is exactly at the limit and passes by itself. One unit of tax takes the sum
         // over it, and the error is put beside the tax.
         return h.call("expense_save",
                       {{"input", changed(expense, {{"amountMinor", kAmountLimit}, {"taxMinor", 1}})}});
       },
       "tax" + too_large},
      {"item price", [&] { return h.call("item_save", {{"input", changed(item, {{"sellingPriceMinor", kLargest}})}}); },
       "price" + too_large},
  };
  const std::int64_t invoices = rows("invoices");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(c.call()), c.expected);
  }
  // Has to come before the accepted calls below, which do store a draft and a payment.
  EXPECT_EQ(rows("invoices"), invoices);
  EXPECT_EQ(rows("payments"), 0);
  EXPECT_EQ(rows("expenses"), 0);

  // The largest amount itself is taken.
  auto at_limit = save_draft({{"lines", line(1000, kAmountLimit)}});
  // The limit is inclusive: one unit at exactly this price is saved, while the case above with one
  // more was refused.
  ASSERT_TRUE(at_limit.ok()) << at_limit.text;
  EXPECT_EQ(at_limit.json["totalMinor"], kAmountLimit);
  EXPECT_EQ(failure_of(record(record_input(kAmountLimit))), "ok");
}

// Figures stored before the limit existed (two payments of the largest 64-bit
// amount, two invoices the page could not read) are summed without the
// database's overflow error; the sums are held at the page's largest integer.
TEST_F(AmountLimitsTest, SumsOfStoredFiguresBeyondTheLimitStillRead) {
  // Two rows are needed: one largest value still fits into 64 bits, and only adding the second
  // would overflow. Nothing of them is allocated, so the full amounts count as credit.
  for (const char* id : {"huge-1", "huge-2"}) {
    sql_run(h,
            "INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, amount_minor, "
            "allocated_minor, currency_code, status, customer_name_snapshot, revision, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, '2025-03-10', 'cash', ?, 0, 'MYR', 'posted', 'Bright Buyer', 1, 'now', 'now')",
            id, company, customer, std::string("REC-") + id, kLargest);
  }
  // The invoices are created normally with 100 and then raised. Total and balance change together,
  // so the whole amount remains open.
  for (int i = 0; i < 2; ++i) {
    const std::string id = invoice(100);
    sql_run(h, "UPDATE invoices SET total_minor = ?, balance_minor = ? WHERE id = ?", kLargest, kLargest, id);
  }

  auto credit = h.call("customer_credit_get", {{"companyId", company}, {"customerId", customer}, {"currencyCode", "MYR"}});
  ASSERT_TRUE(credit.ok()) << credit.text;
  EXPECT_EQ(credit.json["unallocatedPaymentMinor"], kPageLimit);
  // The total is held at the same limit as the part it contains and does not rise above it.
  EXPECT_EQ(credit.json["totalCreditMinor"], kPageLimit);

  auto payload = h.call("bootstrap_get");
  ASSERT_TRUE(payload.ok()) << payload.text;
  for (const auto& metric : payload.json["dashboard"]["metrics"]) {
    // No expense is stored in this test, so that metric has no oversized sum to hold.
    if (metric["key"] == "expenses") continue;
    EXPECT_EQ(metric["value"]["minorUnits"], kPageLimit) << metric["key"];
  }

  // The year contains 2025-03-10, the date of both stored payments, so the report has to add them
  // up.
  auto report = h.call("report_run", {{"input",
                                       {{"companyId", company},
                                        {"kind", "payments"},
                                        {"startDate", "2025-01-01"},
                                        {"endDate", "2025-12-31"}}}});
  ASSERT_TRUE(report.ok()) << report.text;
  EXPECT_EQ(report.json["totalMinor"], kPageLimit);
}

}  // namespace
}  // namespace tallowen::testing::payments
