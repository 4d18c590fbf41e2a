/*
 * Feeds request texts through Json::parse and deserialize_request and checks what comes back. The
 * table test uses `read` to fold success and refusal into one string, so accepted and refused
 * requests share one list; it shows which action was chosen but not what its fields hold. The
 * second test covers the fields by taking the concrete action out of `operation` with std::get.
 * The last test asks the name lookup directly. The expected numbers are positions in the
 * `operation` variant, so they, its alternatives and `action_names` must keep the same order.
 */
#include <gtest/gtest.h>

// Reading the product workspace command's `input`: the action by name or
// index, each action's fields (unknown members skipped, optional ones absent
// when null or left out), and every refusal's exact message.

#include <string>

#include "domain/products/request.hpp"

namespace tallowen::products {
namespace {

// "ok <action index>" or the refusal's message.
std::string read(const std::string& text) {
  // The rows are all well-formed JSON, so a refusal seen here comes from deserialize_request and
  // not from the parser.
  const auto request = deserialize_request(Json::parse(text));
  if (!request) return request.error().message();
  // The variant's index counts from zero in the order of `action_names`: `sync` is the fifth name,
  // so it reads as "ok 4".
  return "ok " + std::to_string(request->operation.index());
}

// Splices the text in after a comma and adds the closing brace itself, so `members` must hold at
// least one complete member; an empty string would leave a trailing comma. `"action":"get"`
// becomes `{"companyId":"c1","action":"get"}`.
std::string with_company(const std::string& members) { return R"({"companyId":"c1",)" + members + "}"; }

// Listed in index order, from `get` at 0 to `prices` at 14. A new action changes this text, the
// bound in the "0 <= i < 15" row and, unless it goes last, the indexes after it.
const std::string action_names =
    "one of `get`, `save`, `status`, `settings`, `sync`, `export`, `template`, `preview`, `import`, `variables`, "
    "`variable`, `sku`, `skuSettings`, `masters`, `prices`";
// Gives six members, while the refusal for an array speaks of seven elements; the rows that use it
// are accepted, so the remaining one may be left out.
const std::string request_variable_json =
    R"({"label":"Colour","variableType":"text","required":true,"searchable":false,"options":[],"value":""})";

// The rows also fix which fault is reported when there are several. A wrong `companyId` comes
// before an unknown action, and a missing field is named in a set order: `preview` without fields
// misses `format`, and once that is given, `contents`. Null counts as absent for an optional field
// such as `peer`, but is a type error for a required one such as `automatic`.
TEST(WorkspaceRequest, ReadsEveryActionAndRefusesWithExactMessages) {
  // Integers are told apart by form and by range. `1.0` and `1e3` are whole in value but written
  // as floating point, so an i64 field refuses their type; 9223372036854775808 is an integer one
  // above the i64 maximum, so its value is refused instead. An action index of 15 is likewise an
  // invalid value, while -1 is an invalid type. In the `sku` row with two faults, `prefix` sorts
  // before `variantSequence` and is reported, although it was sent later.
  const struct {
    // The whole request rather than the part after `companyId`, so that a row can also spoil or
    // leave out that member.
    std::string input;
    std::string expected;
  } cases[] = {
      // The request and its action.
      {"[]", "invalid type: sequence, expected struct Request"},
      {"null", "invalid type: unit value, expected struct Request"},
      {R"({"action":"status"})", "missing field `companyId`"},
      {R"({"companyId":7,"action":"nothing"})", "invalid type: integer `7`, expected a string"},
      {R"({"companyId":"c1"})", "missing field `action`"},
      {with_company(R"("action":"status","extra":[1])"), "ok 2"},
      {with_company(R"("action":"Sync")"), "unknown variant `Sync`, expected " + action_names},
      {with_company(R"("action":"")"), "unknown variant ``, expected " + action_names},
      {with_company(R"("action":4,"automatic":true)"), "ok 4"},
      {with_company(R"("action":0,"itemId":"i")"), "ok 0"},
      {with_company(R"("action":15)"), "invalid value: integer `15`, expected variant index 0 <= i < 15"},
      {with_company(R"("action":-1)"), "invalid type: integer `-1`, expected variant identifier"},
      {with_company(R"("action":4.0)"), "invalid type: floating point `4.0`, expected variant identifier"},
      {with_company(R"("action":null)"), "invalid type: unit value, expected variant identifier"},
      {with_company(R"("action":true)"), "invalid type: boolean `true`, expected variant identifier"},
      {with_company(R"("action":{"sync":null})"), "invalid type: map, expected variant identifier"},
      {with_company(R"("action":["sync"])"), "invalid type: sequence, expected variant identifier"},
      {with_company(R"("action":"variables","products":{})"), "ok 9"},
      {with_company(R"("action":"skuSettings")"), "ok 12"},
      {with_company(R"("action":"masters")"), "ok 13"},
      // get and prices
      {with_company(R"("action":"get","itemId":"i","format":3)"), "ok 0"},
      {with_company(R"("action":"get","itemId":"i","x":{"y":[1,{}]})"), "ok 0"},
      {with_company(R"("action":"get")"), "missing field `itemId`"},
      {with_company(R"("action":"get","itemId":null)"), "invalid type: unit value, expected a string"},
      {with_company(R"("action":"prices","itemId":null)"), "invalid type: unit value, expected a string"},
      {with_company(R"("action":"prices","itemId":"i")"), "missing field `currencyCode`"},
      {with_company(R"("action":"prices","itemId":"i","currencyCode":"MYR","issueDate":"not a date")"), "ok 14"},
      // save
      {with_company(R"("action":"save","product":{})"), "ok 1"},
      {with_company(R"("action":"save","itemId":null,"expectedRevision":null,"product":[])"), "ok 1"},
      {with_company(R"("action":"save","itemId":"i","expectedRevision":3)"), "missing field `product`"},
      {with_company(R"("action":"save","product":null)"), "invalid type: unit value, expected struct Product"},
      {with_company(R"("action":"save","product":{"nme":"x"},"extra":1)"),
       "unknown field `nme`, expected one of `standard`, `name`, `productType`, `currencyCode`, `shortDescription`, "
       "`longDescription`, `notes`, `category`, `brand`, `tax`, `isSellable`, `isPurchasable`, `units`, "
       "`conversions`, `priceLists`, `variants`, `variables`, `images`"},
      {with_company(R"("action":"save","expectedRevision":1.5,"product":{})"),
       "invalid type: floating point `1.5`, expected i64"},
      {with_company(R"("action":"save","expectedRevision":"1","product":{})"),
       "invalid type: string \"1\", expected i64"},
      {with_company(R"("action":"save","expectedRevision":9223372036854775808,"product":{})"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      // settings and sync
      {with_company(R"("action":"settings","mode":"live")"), "ok 3"},
      {with_company(R"("action":"settings","mode":"live","peer":null,"enabled":null)"), "ok 3"},
      {with_company(R"("action":"settings","peer":"crateholm","enabled":true)"), "missing field `mode`"},
      {with_company(R"("action":"settings","mode":"live","enabled":"true")"),
       "invalid type: string \"true\", expected a boolean"},
      {with_company(R"("action":"sync")"), "missing field `automatic`"},
      {with_company(R"("action":"sync","automatic":null)"), "invalid type: unit value, expected a boolean"},
      {with_company(R"("action":"sync","automatic":"true")"), "invalid type: string \"true\", expected a boolean"},
      {with_company(R"("action":"sync","automatic":1)"), "invalid type: integer `1`, expected a boolean"},
      // export, template, preview
      {with_company(R"("action":"export","format":"xlsx")"), "ok 5"},
      {with_company(R"("action":"template")"), "missing field `format`"},
      {with_company(R"("action":"preview")"), "missing field `format`"},
      {with_company(R"("action":"preview","format":"csv")"), "missing field `contents`"},
      {with_company(R"("action":"preview","format":"csv","contents":"")"), "ok 7"},
      // import
      {with_company(R"("action":"import","products":[])"), "missing field `continueValid`"},
      {with_company(R"("action":"import","products":[],"continueValid":false,"operationId":"op")"), "ok 8"},
      {with_company(R"("action":"import","products":{},"continueValid":false,"operationId":"op")"),
       "invalid type: map, expected a sequence"},
      {with_company(R"("action":"import","products":null,"continueValid":false,"operationId":"op")"),
       "invalid type: unit value, expected a sequence"},
      {with_company(R"("action":"import","products":[{},{"name":1},{}],"continueValid":true,"operationId":"op")"),
       "invalid type: integer `1`, expected a string"},
      // variable
      {with_company(R"("action":"variable")"), "missing field `key`"},
      {with_company(R"("action":"variable","key":"k","variable":)" + request_variable_json + R"(,"delete":false)"), "ok 10"},
      {with_company(R"("action":"variable","key":"k","variable":[],"delete":false)"),
       "invalid length 1, expected struct Variable with 7 elements"},
      // sku
      {with_company(R"("action":"sku","prefix":"P","nextSequence":-1,"variantPrefix":"-","variantSequence":1)"), "ok 11"},
      {with_company(R"("action":"sku","prefix":"P","nextSequence":1.0,"variantPrefix":"-","variantSequence":1)"),
       "invalid type: floating point `1.0`, expected i64"},
      {with_company(R"("action":"sku","prefix":"P","nextSequence":1e3,"variantPrefix":"-","variantSequence":1)"),
       "invalid type: floating point `1000.0`, expected i64"},
      // The first faulty member in byte order of the keys is reported.
      {with_company(R"("action":"sku","variantSequence":"x","prefix":1,"nextSequence":1,"variantPrefix":"-")"),
       "invalid type: integer `1`, expected a string"},
      {with_company(R"("action":"sku","prefix":"P","nextSequence":"x","variantPrefix":"-","variantSequence":"y")"),
       "invalid type: string \"x\", expected i64"},
  };
  // The input is printed with a mismatch because all rows share this one expectation; EXPECT
  // rather than ASSERT lets the later rows still run.
  for (const auto& c : cases) EXPECT_EQ(read(c.input), c.expected) << c.input;
}

// std::get throws if `operation` holds another action, so these lines check the kind as well as
// the fields.
TEST(WorkspaceRequest, FieldsHoldWhatWasSent) {
  // The product is sent as an array, which is read by position: null goes to the first field,
  // `standard`, and "Tea" to the second, `name`.
  auto save = deserialize_request(
      Json::parse(with_company(R"("action":"save","itemId":" i ","expectedRevision":-3,"product":[null,"Tea"])")));
  // Stops the test on a refusal, because the lines below dereference the result.
  ASSERT_TRUE(save) << save.error().message();
  EXPECT_EQ(save->company_id, "c1");
  const auto& s = std::get<SaveAction>(save->operation);
  // The spaces around the id survive, and the revision of -3 below is taken too: reading checks
  // types and leaves such values as sent.
  EXPECT_EQ(s.item_id, std::optional<std::string>(" i "));
  EXPECT_EQ(s.expected_revision, -3);
  EXPECT_EQ(s.product.name, "Tea");

  // Fields left out must end as empty optionals, not as an empty text or zero.
  auto bare_save = deserialize_request(Json::parse(with_company(R"("action":"save","product":{})")));
  ASSERT_TRUE(bare_save);
  EXPECT_FALSE(std::get<SaveAction>(bare_save->operation).item_id);
  EXPECT_FALSE(std::get<SaveAction>(bare_save->operation).expected_revision);

  // The action is given by index here, and its fields are read just as they are under the name
  // `settings`.
  auto settings = deserialize_request(Json::parse(with_company(R"("action":3,"mode":"manual","enabled":false)")));
  ASSERT_TRUE(settings);
  const auto& st = std::get<SettingsAction>(settings->operation);
  EXPECT_EQ(st.mode, "manual");
  EXPECT_FALSE(st.peer);
  // Compared with an optional holding false, since EXPECT_FALSE on the optional itself would pass
  // for an absent value and miss the difference.
  EXPECT_EQ(st.enabled, std::optional<bool>(false));

  auto import = deserialize_request(Json::parse(
      with_company(R"("action":"import","products":[{"name":"b"},{"name":"a"}],"continueValid":true,"operationId":"op")")));
  ASSERT_TRUE(import);
  const auto& im = std::get<ImportAction>(import->operation);
  // The size is asserted before indexing. The names were sent as "b" then "a", so finding "b"
  // first shows that the order is kept and not sorted.
  ASSERT_EQ(im.products.size(), 2u);
  EXPECT_EQ(im.products[0].name, "b");
  EXPECT_TRUE(im.continue_valid);
  EXPECT_EQ(im.operation_id, "op");

  // The member `delete` arrives in the field `remove`, as `delete` is a keyword in C++. The null
  // revision must read as absent.
  auto variable = deserialize_request(Json::parse(
      with_company(R"("action":"variable","key":"k","variable":)" + request_variable_json + R"(,"delete":true,"expectedRevision":null)")));
  ASSERT_TRUE(variable);
  const auto& va = std::get<VariableAction>(variable->operation);
  EXPECT_EQ(va.key, "k");
  EXPECT_TRUE(va.remove);
  EXPECT_FALSE(va.expected_revision);
  EXPECT_EQ(va.variable.label, "Colour");

  auto sku = deserialize_request(Json::parse(with_company(
      R"("action":"sku","prefix":"P","nextSequence":7,"variantPrefix":"-","variantSequence":2,"parentSku":null)")));
  ASSERT_TRUE(sku);
  const auto& sk = std::get<SkuAction>(sku->operation);
  EXPECT_EQ(sk.next_sequence, 7);
  EXPECT_EQ(sk.variant_sequence, 2);
  EXPECT_FALSE(sk.parent_sku);

  // Month 13 and a lower-case currency pass through unchanged, so code that uses this action must
  // not take either for a checked value.
  auto prices = deserialize_request(
      Json::parse(with_company(R"("action":"prices","itemId":"i","currencyCode":"myr","issueDate":"2025-13-45")")));
  ASSERT_TRUE(prices);
  EXPECT_EQ(std::get<PricesAction>(prices->operation).issue_date, "2025-13-45");
  EXPECT_EQ(std::get<PricesAction>(prices->operation).currency_code, "myr");
}

// The lookup gives the zero-based index, or an empty optional when the text differs in case or by
// a trailing space.
TEST(WorkspaceRequest, ActionNamesMatchExactly) {
  EXPECT_EQ(match_operation_name("skuSettings"), 12u);
  EXPECT_EQ(match_operation_name("prices"), 14u);
  EXPECT_FALSE(match_operation_name("SkuSettings"));
  EXPECT_FALSE(match_operation_name("get "));
}

}  // namespace
}  // namespace tallowen::products
