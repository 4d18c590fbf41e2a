// Price offers for a document line: per list and currency, on the issue
// date, for plain and standard products.

#include "application/product_sync/catalog_fixtures.hpp"

namespace tallowen::testing::product_sync {
namespace {

// Saves products through the workspace command and asks it for prices, so the tests cover the path
// from a saved product to the offers.
class ProductPricesTest : public ProductWorkspaceTest {
 protected:
  // Answers the item id of the saved product, which for a product with several variants is the
  // item of its first variant.
  std::string save(const Json& product) { return answer("save", {{"product", product}})["itemId"].get<std::string>(); }
  OJson prices(const std::string& item, const std::string& currency, const std::string& date) {
    return answer("prices", {{"itemId", item}, {"currencyCode", currency}, {"issueDate", date}});
  }
  // "sku/list/amount" of each offer.
  std::vector<std::string> offers(const std::string& item, const std::string& currency, const std::string& date) {
    // Keeps the order of the answer, so comparing with an expected list also checks the order of
    // the offers. A missing amount is shown as "-", because a null cannot be read as an integer.
    std::vector<std::string> out;
    for (const auto& offer : prices(item, currency, date)) {
      out.push_back(offer["sku"].get<std::string>() + "/" + offer["list"].get<std::string>() + "/" +
                    (offer["amountMinorUnits"].is_null() ? "-" : std::to_string(offer["amountMinorUnits"].get<std::int64_t>())));
    }
    return out;
  }
};

// Two variants, each an item of its own, whose prices differ in list, currency, unit and dates, so
// that each request in the tests picks out a different part.
Json listed_product() {
  Json product = plain_product("Tea", {"TEA-1", "TEA-2"});
  Json promo = price_list("Promo");
  // Both ends limit the offers: on 2025-01-31 Promo is absent, on 2025-02-01 it is offered, and on
  // 2025-03-01 it is absent again.
  promo["validFrom"] = "2025-02-01";
  promo["validTo"] = "2025-02-28";
  product["priceLists"] = {price_list("Retail"), price_list("Export", "USD", 2), promo};
  product["units"].push_back({{"code", "BOX"}, {"name", "Box"}, {"symbol", "bx"}, {"precision", 0}});
  // "RETAIL" names the list "Retail" by its search text; offers name the list as registered.
  product["variants"][0]["prices"] = {price("Retail", 500), price("RETAIL", 220), price("Promo", 450),
                                      price("Export", 30), price("Retail", 4800, "BOX")};
  Json dated = price("Retail", 480);
  // The list has no dates here, but this price does. TEA-2 is offered at 480 on 2025-03-01 and not
  // at all in the February cases.
  dated["effectiveFrom"] = "2025-03-01";
  product["variants"][1]["prices"] = {dated};
  return product;
}

TEST_F(ProductPricesTest, OffersPerListAndCurrencyOnTheIssueDate) {
  const std::string id = save(listed_product());
  // The second variant's item is looked up by SKU because saving answers only one id.
  const auto second = sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'TEA-2'");
  // Asking by either variant's item gives the offers of the whole product. Two prices on the same
  // list are both offered, 500 and 220, and none replaces the other. The price of 4800 for BOX
  // appears in no case, and a currency without prices gives an empty list instead of an error.
  const struct {
    std::string item;
    std::string currency;
    std::string date;
    std::vector<std::string> expected;
  } cases[] = {
      {id, "MYR", "2025-01-31", {"TEA-1/Retail/500", "TEA-1/Retail/220"}},
      {id, "MYR", "2025-02-01", {"TEA-1/Retail/500", "TEA-1/Retail/220", "TEA-1/Promo/450"}},
      {id, "USD", "2025-02-01", {"TEA-1/Export/30"}},
      {id, "MYR", "2025-03-01", {"TEA-1/Retail/500", "TEA-1/Retail/220", "TEA-2/Retail/480"}},
      {second, "MYR", "2025-03-01", {"TEA-1/Retail/500", "TEA-1/Retail/220", "TEA-2/Retail/480"}},
      {id, "EUR", "2025-03-01", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(offers(c.item, c.currency, c.date), c.expected) << c.currency << " " << c.date;

  // Each offer names the item of the variant it comes from.
  const OJson all = prices(second, "MYR", "2025-03-01");
  EXPECT_EQ(all[0]["itemId"], id);
  EXPECT_EQ(all[2]["itemId"], second);
  EXPECT_EQ(all[2]["unit"], "ea");
  EXPECT_EQ(all[2]["name"], "Tea");
  EXPECT_EQ(all[2]["variant"], "V2");
  EXPECT_EQ(all[2]["currencyCode"], "MYR");
  EXPECT_TRUE(all[2]["taxId"].is_null());
  EXPECT_FALSE(all[2].contains("description"));
}

TEST_F(ProductPricesTest, NothingForArchivedOrUnsellableProducts) {
  const std::string id = save(listed_product());
  // On this date TEA-2 has an offer of its own, so the empty answer shows that it is withheld too
  // when the requested item is inactive.
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = ?", id);
  EXPECT_TRUE(prices(id, "MYR", "2025-03-01").empty());
  Json unsellable = listed_product();
  unsellable["isSellable"] = false;
  // The first product still holds TEA-1 and TEA-2, so the second one is saved under SKUs of its
  // own, such as "TEA-1-N".
  for (auto& variant : unsellable["variants"]) variant["sku"] = variant["sku"].get<std::string>() + "-N";
  const std::string other = save(unsellable);
  EXPECT_TRUE(prices(other, "MYR", "2025-03-01").empty());
}

TEST_F(ProductPricesTest, ProductTaxNeedsAnActiveLocalTax) {
  Json taxed = plain_product("Coffee", {"CF-1"});
  taxed["tax"] = {{"code", "SST6"}, {"name", "SST"}, {"rateBasisPoints", 600}, {"calculationMode", "exclusive"}};
  const std::string id = save(taxed);
  const OJson offered = prices(id, "MYR", "2025-03-01");
  // Stops the test if there is no offer, since the next check reads the first one.
  ASSERT_EQ(offered.size(), 1u);
  const auto tax = sql_value<std::string>(h, "SELECT id FROM taxes WHERE name = 'SST' AND calculation_type = 'exclusive'");
  EXPECT_EQ(offered[0]["taxId"], tax);
  // Matches by rate and calculation type, not by name, so no active tax with these terms is left.
  // The request then fails as a whole and does not offer the price without its tax.
  sql_run(h, "UPDATE taxes SET is_active = 0 WHERE rate_basis_points = 600 AND calculation_type = 'exclusive'");
  EXPECT_EQ(failure("prices", {{"itemId", id}, {"currencyCode", "MYR"}, {"issueDate", "2025-03-01"}}),
            "productSync.masterConflict");
}

TEST_F(ProductPricesTest, StandardProductsOfferTheirValues) {
  Json product = standard_with_children("Mug", "MUG", std::nullopt, std::nullopt);
  // The second variant loses its price and the first is moved to USD. The unpriced one is still
  // offered, for MYR and USD alike, and reports the currency that was asked for. The priced one
  // appears only for its own currency.
  product["standard"]["variants"][1]["values"]["priceMinorUnits"] = nullptr;
  product["standard"]["variants"][0]["values"]["currencyCode"] = "USD";
  const std::string id = save(product);
  // Standard products have no price list, so the middle part between the slashes is empty.
  EXPECT_EQ(offers(id, "MYR", "2025-03-01"), (std::vector<std::string>{"MUG-L//-"}));
  EXPECT_EQ(offers(id, "USD", "2025-03-01"), (std::vector<std::string>{"MUG-S//1200", "MUG-L//-"}));
  const OJson usd = prices(id, "USD", "2025-03-01");
  EXPECT_EQ(usd[0]["unit"], "pcs");
  EXPECT_EQ(usd[0]["description"], "Described");
  EXPECT_EQ(usd[0]["variant"], "Small");
  EXPECT_EQ(usd[1]["currencyCode"], "USD");
}

TEST_F(ProductPricesTest, DatesAndCurrenciesThatDoNotRead) {
  const std::string id = save(listed_product());
  // Each pair has one faulty half: a day that is not in the calendar, a date without leading
  // zeros, a currency in lower case, and one with four letters.
  for (const auto& [currency, date] : std::vector<std::pair<std::string, std::string>>{
           {"MYR", "2025-02-30"}, {"MYR", "2025-2-1"}, {"myr", "2025-02-01"}, {"MYRR", "2025-02-01"}}) {
    EXPECT_EQ(failure("prices", {{"itemId", id}, {"currencyCode", currency}, {"issueDate", date}}), "productSync.invalid")
        << currency << " " << date;
  }
  // Date and currency are valid here, so the unknown item alone causes the error.
  EXPECT_EQ(failure("prices", {{"itemId", "none"}, {"currencyCode", "MYR"}, {"issueDate", "2025-02-01"}}), "not_found");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
