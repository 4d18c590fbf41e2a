/*
 * Checks how the workspace proposes the next free SKU for a product or, when a parent SKU is
 * given, for a variant. Each request carries prefixes and starting numbers; the company's settings
 * row may override them, and SKUs already held by items, variants or stored sync entries are
 * passed over. A successful proposal writes the advanced numbers back to that row, so the order of
 * calls matters within a test, while a failed search leaves no row behind. The tests seed the
 * tables directly and then read both the answer and the stored row.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "application/product_sync/product_sync_test_support.hpp"

namespace tallowen::testing::product_sync {
namespace {

class SkuNumberingTest : public ProductWorkspaceTest {
 protected:
  // The defaults equal the settings the application answers when no row is stored. Without a
  // parent the request is for a product SKU, with one for a variant SKU.
  static Json request(std::string prefix = "PROD-", std::int64_t next = 1, std::string variant_prefix = "-V",
                      std::int64_t variant = 1, std::optional<std::string> parent = std::nullopt) {
    Json r = {{"prefix", prefix}, {"nextSequence", next}, {"variantPrefix", variant_prefix}, {"variantSequence", variant}};
    if (parent) r["parentSku"] = *parent;
    return r;
  }

  void store_settings(const std::string& prefix, std::int64_t next, const std::string& variant_prefix,
                      std::int64_t variant) {
    sql_run(h,
            "INSERT INTO product_sku_settings (company_id, prefix, next_sequence, variant_prefix, variant_sequence) "
            "VALUES (?, ?, ?, ?, ?)",
            company, prefix, next, variant_prefix, variant);
  }

  // Joins the row into one text such as "PROD-|2|-V|1", so that one comparison covers all four
  // columns.
  std::string stored_settings() {
    return sql_value<std::string>(h,
                                  "SELECT prefix || '|' || next_sequence || '|' || variant_prefix || '|' || "
                                  "variant_sequence FROM product_sku_settings WHERE company_id = ?",
                                  company);
  }
};

TEST_F(SkuNumberingTest, SettingsAreTheDefaultsUntilARowIsStored) {
  EXPECT_EQ(answer("skuSettings").dump(),
            R"({"prefix":"PROD-","nextSequence":1,"variantPrefix":"-V","variantSequence":1})");
  // Reading the defaults must not store them.
  EXPECT_EQ(count_rows(h, "product_sku_settings"), 0);
  store_settings("ITEM-", 50, "/", 7);
  EXPECT_EQ(answer("skuSettings").dump(),
            R"({"prefix":"ITEM-","nextSequence":50,"variantPrefix":"/","variantSequence":7})");
}

TEST_F(SkuNumberingTest, FirstProposalWithTheDefaultsStoresTheAdvancedNumbers) {
  // The number is padded to six digits, and nextSequence is the one after it. The second request
  // again says 1, but the stored 2 wins and gives PROD-000002.
  EXPECT_EQ(answer("sku", request()).dump(), R"({"sku":"PROD-000001","nextSequence":2,"variantSequence":1})");
  EXPECT_EQ(stored_settings(), "PROD-|2|-V|1");
  EXPECT_EQ(answer("sku", request())["sku"], "PROD-000002");
}

// The stored number is taken only when the stored prefix has the request's
// SKU key; otherwise numbering starts at the request's number and the row
// takes the request's prefix.
TEST_F(SkuNumberingTest, StoredNumberCountsOnlyForTheSamePrefixKey) {
  struct Case {
    std::string prefix;
    std::string sku;
    std::string stored;
  };
  // "prod" and "PROD-" have the same key, so the stored 50 is used, written with the request's
  // spelling, and 51 is stored. "ITEM-" has another key, so numbering starts at the requested 3
  // and stores 4.
  const Case cases[] = {
      {"prod", "prod000050", "prod|51|-V|1"},
      {"ITEM-", "ITEM-000003", "ITEM-|4|-V|1"},
  };
  for (const auto& c : cases) {
    // The row is reset for each case because the proposal before it rewrote both prefix and
    // number.
    sql_run(h, "DELETE FROM product_sku_settings");
    store_settings("PROD-", 50, "-V", 1);
    auto r = answer("sku", request(c.prefix, 3));
    EXPECT_EQ(r["sku"], c.sku) << c.prefix;
    EXPECT_EQ(stored_settings(), c.stored) << c.prefix;
  }
}

TEST_F(SkuNumberingTest, UsedSkuKeysOfItemsVariantsAndUnappliedPeerProductsAreSkipped) {
  add_item("i1", "PROD-000001");
  add_item("i2", "unused");
  sql_run(h,
          "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) "
          "VALUES (?, 'i2', 'i2', 'PROD000002', '{}')",
          company);
  sql_run(h,
          "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) VALUES (?, 's1', NULL, ?)",
          company,
          R"({"localId":"x","syncId":"s1","sourceApp":"crateholm","updatedAt":1,"state":"active",)"
          R"("product":{"variants":[{"sku":"prod 000003"},{"sku":"PROD-000005"}]}})");
  // Number 1 is held by an item, 2 by a variant and 3 by the peer's entry, which leaves 4. The
  // next search starts at 5, also held by the peer, and takes 6.
  EXPECT_EQ(answer("sku", request())["sku"], "PROD-000004");
  EXPECT_EQ(answer("sku", request())["sku"], "PROD-000006");
}

// A stored entry that names a local product (here one a peer deleted, whose
// SKUs no live item holds any more) still holds its SKUs: its variants', its
// standard part's and its children's.
TEST_F(SkuNumberingTest, SkusOfEveryStoredEntryAreSkipped) {
  add_item("i1", "OTHER-1");
  sql_run(h,
          "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) VALUES (?, 's1', 'i1', ?)",
          company,
          R"({"localId":"i1","syncId":"s1","sourceApp":"crateholm","updatedAt":1,"state":"deleted",)"
          R"("product":{"standard":{"sku":"PROD-000002","variants":[{"id":"c1","name":"C","sku":"PROD-000003"}]},)"
          R"("variants":[{"sku":"PROD-000001"}]}})");
  // The entry holds 1 in its variant, 2 in its standard part and 3 in that part's child. Missing
  // any of the three places would propose a number below 4.
  EXPECT_EQ(answer("sku", request())["sku"], "PROD-000004");
}

TEST_F(SkuNumberingTest, UnreadableStoredEntryFailsAndWritesNothing) {
  // A lone brace is not valid JSON. Passing over the entry could propose a SKU it holds, so the
  // whole request fails.
  sql_run(h,
          "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) VALUES (?, 's1', NULL, '{')",
          company);
  EXPECT_EQ(failure("sku", request()), "productSync.failed");
  EXPECT_EQ(count_rows(h, "product_sku_settings"), 0);
}

TEST_F(SkuNumberingTest, VariantSkuKeepsTheProductNumber) {
  store_settings("PROD-", 50, "-V", 2);
  // The parent's number 42 is kept and the variant number 7 is padded to three digits. The variant
  // count moves on to 8, while the product count stays at the stored 50 although the request says
  // 1.
  auto r = answer("sku", request("PROD-", 1, "-V", 7, "PROD-000042"));
  EXPECT_EQ(r.dump(), R"({"sku":"PROD-000042-V007","nextSequence":50,"variantSequence":8})");
  EXPECT_EQ(stored_settings(), "PROD-|50|-V|8");
}

TEST_F(SkuNumberingTest, NumbersAndTextsOutOfBounds) {
  struct Case {
    Json request;
    std::string result;
  };
  // A parent of 120 characters, to which the variant suffix "-V001" adds five.
  const std::string long_parent(120, 'P');
  // Starting numbers 0 and 1000000000 are invalid, whereas 999999999 is accepted as a number but
  // leaves no room to advance, hence the limit. A prefix may have 40 characters but not 41.
  const Case cases[] = {
      {request("PROD-", 0), "productSync.invalid"},
      {request("PROD-", 1000000000), "productSync.invalid"},
      {request("PROD-", 1, "-V", 0), "productSync.invalid"},
      {request("PROD-", 999999999), "productSync.limit"},
      {request(std::string(41, 'x')), "productSync.invalid"},
      {request(std::string(40, 'x')), "ok"},
      {request("PROD-", 1, std::string(41, 'v')), "productSync.invalid"},
      {request("PROD-", 1, "-V", 1, "   "), "productSync.invalid"},
      {request("PROD-", 1, "-V", 1, std::string(121, 'P')), "productSync.invalid"},
      {request("PROD-", 1, "-V", 1, long_parent), "productSync.invalid"},  // the candidate is 125 characters
      {request("", 1, "", 1), "ok"},
      {request(" ", 1, "-V", 1, "\t"), "productSync.invalid"},
  };
  // The cases share one company, so an accepted request leaves its settings row to those after it.
  for (const auto& c : cases) EXPECT_EQ(failure("sku", c.request), c.result) << c.request.dump();
}

TEST_F(SkuNumberingTest, LongNumbersAreWrittenInFull) {
  // The widths of six and three digits are minimums; longer numbers are not cut.
  EXPECT_EQ(answer("sku", request("PROD-", 1234567))["sku"], "PROD-1234567");
  EXPECT_EQ(answer("sku", request("PROD-", 1, "-V", 1234, "P1"))["sku"], "P1-V1234");
}

TEST_F(SkuNumberingTest, ThousandUsedCandidatesInARowAreAConflict) {
  {
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    // These SKUs are exactly the first thousand candidates of a request that starts at 1.
    for (int n = 1; n <= 1000; ++n)
      ASSERT_TRUE(db::execute(**conn,
                              "INSERT INTO items (id, company_id, item_type, name, sku, currency_code, created_at, "
                              "updated_at) VALUES (?, ?, 'product', 'x', ?, 'MYR', 't', 't')",
                              "i" + std::to_string(n), company, fmt::format("PROD-{:06}", n)));
  }
  // The search gives up after a thousand candidates in a row. Nothing is stored, so the next
  // request starts at 1 again and its thousandth try finds the number freed below.
  EXPECT_EQ(failure("sku", request()), "productSync.conflict");
  EXPECT_EQ(count_rows(h, "product_sku_settings"), 0);
  // With one free number among them, the 1000th candidate is taken.
  sql_run(h, "UPDATE items SET sku = 'other' WHERE sku = 'PROD-001000'");
  EXPECT_EQ(answer("sku", request())["sku"], "PROD-001000");
}

TEST_F(SkuNumberingTest, CandidatesStopBeforeTheLargestNumber) {
  // With 999999998 taken, the one number left is 999999999, which is never proposed. Starting one
  // lower still works.
  add_item("i1", "PROD-999999998");
  EXPECT_EQ(failure("sku", request("PROD-", 999999998)), "productSync.limit");
  EXPECT_EQ(answer("sku", request("PROD-", 999999997))["sku"], "PROD-999999997");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
