/*
 * Sends invoice inputs to the invoice_calculate_preview command through a CommandHarness and
 * checks which of three outcomes comes back. A computed preview is ok, a refusal by the
 * calculation is failed and names a field, and input that cannot be read is rejected with an error
 * text. The tests change single values of one valid input, so a different outcome comes from that
 * change.
 */
#include <gtest/gtest.h>

#include "support/command_harness.hpp"

namespace tallowen::cmd {
namespace {

using testing::CommandHarness;
using nlohmann::json;

// With quantity 2000 at scale 1000 and price 1000, this is 2 units for 2000 minor; 600 basis
// points of exclusive tax add 120, giving 2120.
json line(std::int64_t qty, std::int64_t price) {
  return {{"quantityScaled", qty},       {"quantityScale", 1000},        {"unitPriceMinor", price},
          {"discountBasisPoints", 0},    {"taxRateBasisPoints", 600},    {"taxCalculationType", "exclusive"}};
}

// The currency is in lower case on purpose: the expected reply shows it as MYR.
json input() {
  return {{"currencyCode", "myr"},       {"lines", json::array({line(2000, 1000)})},
          {"documentDiscountType", "fixed"}, {"documentDiscountValue", 0},
          {"shippingMinor", 0},          {"roundingMinor", 0}};
}

TEST(InvoicePreview, AnswersTheCalculationInItsKeyOrder) {
  CommandHarness h;
  auto in = input();
  // Neither the line id nor the extra key causes a refusal, and neither appears in the reply.
  in["lines"][0]["id"] = "ignored";
  in["extra"] = true;
  auto r = h.call("invoice_calculate_preview", {{"input", in}});
  ASSERT_TRUE(r.ok()) << r.text;
  // Comparing text rather than parsed JSON is what pins the key order.
  EXPECT_EQ(r.text,
            R"({"currencyCode":"MYR","lines":[{"subtotalMinor":2000,"discountMinor":0,"documentDiscountMinor":0,)"
            R"("taxableMinor":2000,"taxMinor":120,"totalMinor":2120}],"subtotalMinor":2000,"lineDiscountMinor":0,)"
            R"("documentDiscountMinor":0,"taxMinor":120,"shippingMinor":0,"roundingMinor":0,"totalMinor":2120})");
}

TEST(InvoicePreview, CalculatorErrorsAreApplicationErrors) {
  CommandHarness h;
  auto empty = input();
  empty["lines"] = json::array();
  auto r = h.call("invoice_calculate_preview", {{"input", empty}});
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json["field"], "lines");
  EXPECT_EQ(r.json["message"], "Add at least one line item.");

  auto rounding = input();
  rounding["roundingMinor"] = 10001;
  r = h.call("invoice_calculate_preview", {{"input", rounding}});
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json["field"], "roundingMinor");
}

TEST(InvoicePreview, ReaderRefusalsAreArgumentErrors) {
  CommandHarness h;
  auto missing = input();
  missing.erase("roundingMinor");
  auto capital = input();
  capital["documentDiscountType"] = "Fixed";
  auto fraction = input();
  fraction["lines"][0]["unitPriceMinor"] = 10.5;
  for (const auto& in : {missing, capital, fraction}) {
    auto r = h.call("invoice_calculate_preview", {{"input", in}});
    ASSERT_TRUE(r.rejected()) << r.text;
    EXPECT_NE(r.text.find("`input`"), std::string::npos);
    EXPECT_NE(r.text.find("invoice_calculate_preview"), std::string::npos);
  }
  // Sent as raw text because a json object cannot hold the same key twice.
  auto repeated = h.call_text("invoice_calculate_preview",
                              R"({"input":{"currencyCode":"MYR","currencyCode":"MYR","lines":[],)"
                              R"("documentDiscountType":"none","documentDiscountValue":0,"shippingMinor":0,"roundingMinor":0}})");
  EXPECT_TRUE(repeated.rejected()) << repeated.text;
}

}  // namespace
}  // namespace tallowen::cmd
