/*
 * Drives the product readers with small JSON inputs and compares their answers as text, parsed
 * values or error reasons. Two tables of cases go through one dispatcher, which turns a result
 * into "ok" or its failure message, so a table shows acceptance but not what was read. The
 * remaining tests call the readers directly and look at the parsed records: defaults, repeated
 * keys, list order and the nesting limit shared by a whole document. The key lists and JSON
 * fragments below are constants spliced into inputs and expected messages, so a change to a
 * record's fields or their order shows up here in many cases at once.
 */
#include <gtest/gtest.h>

// Readers of the product exchange document: tables of inputs with the exact
// message (and, for the text reader, its line and column), the defaults each
// record takes, and the nesting limit.

#include <string>

#include "domain/products/reader.hpp"

namespace tallowen::products {
namespace {

// One row of a table. The rows are plain strings so that readers returning different record types
// can share one table and one loop.
struct ReadCase {
  // Selects the reader by the names compared in `run`; a name that is not listed there comes back
  // as "unknown reading" and so fails the comparison.
  std::string reading;
  // The raw bytes given to the reader. Rows for the text readers may be malformed JSON or invalid
  // UTF-8, but rows whose reading ends in `_value` must be well-formed, because `run` parses them
  // before the reader is called.
  std::string input;
  // Compared as a whole string, so wording, backticks, the order of listed keys and the position
  // all count.
  std::string expected;  // "ok" or the failure's message
};

// Maps a reading's name to a reader call and flattens the result to text. The first six names hand
// over the raw text; the last three first build a `Json` value and hand over that, which is why
// their messages carry no line or column.
std::string run(const std::string& reading, const std::string& input) {
  // Generic because each reader's result wraps a different type. The parsed value is dropped here,
  // so a row expecting "ok" proves acceptance and nothing about the content.
  auto answer = [](const auto& result) { return result ? std::string("ok") : result.error().message(); };
  if (reading == "entry") return answer(parse_entry_json(input));
  if (reading == "product") return answer(parse_product_json(input));
  if (reading == "variable") return answer(parse_variable_json(input));
  if (reading == "unit") return answer(parse_unit_json(input));
  if (reading == "price_list") return answer(parse_price_list_json(input));
  if (reading == "snapshot") return answer(parse_snapshot_json(input));
  // Reached when no text reading matched. Parsing happens outside the reader under test, so a
  // syntax error in a row for a value reader would surface here and not as a reader message.
  const Json value = Json::parse(input);
  if (reading == "product_value") return answer(product_from_value(value));
  if (reading == "products_value") return answer(products_from_value(value));
  if (reading == "variable_value") return answer(variable_from_value(value));
  // Differs from "ok" and from the expected messages in both tables, so a misspelt reading cannot
  // pass unnoticed.
  return "unknown reading";
}

// The 18 JSON keys as an unknown-field message lists them. The order is also that of the array
// form: the row with 18 elements starts with null for `standard`, then six strings for `name` to
// `notes`, then a list for `category`, and a 19th element is refused. Adding, renaming or moving a
// product field means updating this text and those array rows together.
const std::string product_keys =
    "`standard`, `name`, `productType`, `currencyCode`, `shortDescription`, `longDescription`, `notes`, "
    "`category`, `brand`, `tax`, `isSellable`, `isPurchasable`, `units`, `conversions`, `priceLists`, "
    "`variants`, `variables`, `images`";
// The keys named when a variant holds an unknown one, as in the row that writes `price` for
// `prices`. `name` comes first, which is why the array `["Tin"]` sets a variant's name.
const std::string variant_keys =
    "`name`, `sku`, `optionValues`, `baseUnitCode`, `saleUnitCode`, `purchaseUnitCode`, `costMinorUnits`, "
    "`status`, `codes`, `prices`, `weightScaled`, `dimensions`, `variables`";
// `archived` leads the list and has a default, while the six keys after it are required. That
// explains the odd-looking length for an empty array: the first place is filled by its default,
// the second cannot be, so the message says "invalid length 1" and not 0.
const std::string variable_keys = "`archived`, `label`, `variableType`, `required`, `searchable`, `options`, `value`";
// A complete variable apart from `archived`, which may be left out. The text table also places it
// twice under one key of `variables`, where the repetition is accepted.
const std::string variable_json =
    R"({"label":"Colour","variableType":"text","required":true,"searchable":false,"options":["a"],"value":"v"})";
// Opens an entry and stops right after `updatedAt":`, so a row supplies the number and the rest.
// It is 62 characters long; with the leading brace the number starts at column 64, so `5.0` ends
// at column 66 and the 19 digits of 9223372036854775808 end at column 82. Changing any value here
// shifts those expected columns.
const std::string entry_head = R"("localId":"l","syncId":"s","sourceApp":"tallowen","updatedAt":)";

// Builds a product whose single variant has `depth` arrays nested inside `optionValues`. That
// field takes any JSON value, so the nesting itself is the one thing that can make the document
// fail.
std::string nested_option_arrays(int depth) {
  // The text before the first repeated bracket is 29 characters, so bracket number n sits at
  // column 29 + n. With depth 125 the last opening bracket is at column 154, the position the
  // failing row expects.
  return R"({"variants":[{"optionValues":)" + std::string(depth, '[') + std::string(depth, ']') + "}]}";
}

// Columns count bytes from 1, so the two-byte é in a key moves the position by two. The position
// depends on the failure: an unknown or duplicate key is reported at the colon after it, a scalar
// of the wrong type at its last byte, a missing field or a short array at the closing bracket, and
// a surplus element at its first byte. For example, in `{"name":"x","extra":1}` the key ends at
// column 19 and the message says 20. Input that stops early reports the last byte read, hence
// column 0 for empty text.
TEST(ProductReader, TextReaderAnswersEachInputWithItsExactMessage) {
  const ReadCase cases[] = {
      // Records, keys and defaults.
      {"product", "{}", "ok"},
      {"product", "[]", "ok"},
      {"product", R"([null,"Tea"])", "ok"},
      {"product", R"({"name":"x","extra":1})",
       "unknown field `extra`, expected one of " + product_keys + " at line 1 column 20"},
      {"product", R"({"Name":"x"})", "unknown field `Name`, expected one of " + product_keys + " at line 1 column 8"},
      {"product", R"({"product_type":"x"})",
       "unknown field `product_type`, expected one of " + product_keys + " at line 1 column 16"},
      {"product", R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 19"},
      {"product", R"({"brand":null,"brand":null})", "duplicate field `brand` at line 1 column 22"},
      {"product", R"({"name":null})", "invalid type: unit value, expected a string at line 1 column 12"},
      {"product", R"({"brand":null,"standard":null,"tax":null})", "ok"},
      {"product", R"({"isSellable":false})", "ok"},
      {"product", R"({"isSellable":0})", "invalid type: integer `0`, expected a boolean at line 1 column 15"},
      {"product", R"({"isSellable":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 20"},
      {"product", R"({"category":null})", "invalid type: unit value, expected a sequence at line 1 column 16"},
      {"product", R"({"category":["a",1]})", "invalid type: integer `1`, expected a string at line 1 column 18"},
      {"product", R"({"values":{}})",
       "unknown field `values`, expected one of " + product_keys + " at line 1 column 10"},
      {"product", R"([null,"","","","","","",[],null,null,true,true,[],[],[],[],{},[]])", "ok"},
      {"product", R"([null,"","","","","","",[],null,null,true,true,[],[],[],[],{},[],1])", "trailing characters at line 1 column 66"},
      // Tax, units, price lists.
      {"product", R"({"tax":{}})", "missing field `code` at line 1 column 9"},
      {"product", R"({"tax":"SST"})", "invalid type: string \"SST\", expected struct Tax at line 1 column 12"},
      {"product", R"({"tax":["A","B",600,"inclusive"]})", "ok"},
      {"product", R"({"tax":["A","B",600]})", "invalid length 3, expected struct Tax with 4 elements at line 1 column 20"},
      {"product", R"({"tax":["A","B",600,"inclusive",1]})", "trailing characters at line 1 column 33"},
      {"product", R"({"tax":["A","B",600,"inclusive",]})", "trailing comma at line 1 column 33"},
      {"product", R"({"units":[{"code":"a","name":"b","symbol":"c","precision":1e3}]})",
       "invalid type: floating point `1000.0`, expected i64 at line 1 column 61"},
      {"product", R"({"conversions":[["a","b",1,0,"up"]]})", "ok"},
      {"product", R"({"priceLists":[{"name":"R","currencyCode":"MYR","priority":1,"validTo":"x","status":"s"}]})",
       "ok"},
      {"product", R"({"priceLists":[["R","MYR",1,null]]})",
       "invalid length 4, expected struct PriceList with 6 elements at line 1 column 33"},
      // Details, values, children, stock events.
      {"product", R"({"standard":{}})", "ok"},
      {"product", R"({"standard":["SKU",true]})", "ok"},
      {"product", R"({"standard":[1]})", "invalid type: integer `1`, expected a string at line 1 column 14"},
      {"product", R"({"standard":["s",false,"x",{},[],null,[],[],1]})", "trailing characters at line 1 column 45"},
      {"product", R"({"standard":{"coverIndex":-1}})", "invalid value: integer `-1`, expected u64 at line 1 column 28"},
      {"product", R"({"standard":{"coverIndex":1.5}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 29"},
      {"product", R"({"standard":{"coverIndex":null,"galleryIndexes":[2,0,2]}})", "ok"},
      {"product", R"({"standard":{"galleryIndexes":[0,null]}})",
       "invalid type: unit value, expected u64 at line 1 column 37"},
      {"product", R"({"standard":{"values":null}})",
       "invalid type: unit value, expected struct Values at line 1 column 26"},
      {"product", R"({"standard":{"values":["MYR",1250]}})", "ok"},
      {"product", R"({"standard":{"values":{"status":null}}})",
       "invalid type: unit value, expected a string at line 1 column 36"},
      {"product", R"({"standard":{"values":["",1,1,null,null,1,1,1,"cm",1,"","","a",1]}})",
       "trailing characters at line 1 column 64"},
      {"product", R"({"standard":{"variants":[{"coverIndex":0},[],["id","n","s",{},null]]}})", "ok"},
      {"product", R"({"standard":{"variants":[["id","n","s",{},null,1]]}})", "trailing characters at line 1 column 48"},
      {"product", R"({"standard":{"stockEvents":[{"id":"e","owner":"parent","deltaScaled":-250}]}})", "ok"},
      {"product", R"({"standard":{"stockEvents":[["e","parent"]]}})",
       "invalid length 2, expected struct StockEvent with 3 elements at line 1 column 42"},
      {"product", R"({"standard":{"stockEvents":[{"id":"e","owner":"parent","deltaScaled":-250.0}]}})",
       "invalid type: floating point `-250.0`, expected i64 at line 1 column 75"},
      {"product", R"({"standard":{"stockEvents":null}})",
       "invalid type: unit value, expected a sequence at line 1 column 31"},
      // Variants, codes, prices.
      {"product", R"({"variants":[{},[],["Tin"]]})", "ok"},
      {"product", R"({"variants":[{"costMinorUnits":1250.0}]})",
       "invalid type: floating point `1250.0`, expected i64 at line 1 column 37"},
      {"product", R"({"variants":[{"costMinorUnits":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 50"},
      {"product", R"({"variants":[{"costMinorUnits":"5"}]})",
       "invalid type: string \"5\", expected i64 at line 1 column 34"},
      {"product", R"({"variants":[{"status":null}]})", "invalid type: unit value, expected a string at line 1 column 27"},
      {"product", R"({"variants":[{"price":[]}]})",
       "unknown field `price`, expected one of " + variant_keys + " at line 1 column 22"},
      {"product", R"({"variants":[{"optionValues":null,"dimensions":[1,{"b":1,"a":2,"a":3}]}]})", "ok"},
      {"product", R"({"variants":[{"prices":[{"list":"R","unitCode":"pcs","amountMinorUnits":1,"taxInclusion":"x"}]}]})",
       "missing field `priority` at line 1 column 93"},
      {"product", R"({"variants":[{"prices":[{"list":"R","unitCode":"pcs","amountMinorUnits":1}]}]})",
       "missing field `taxInclusion` at line 1 column 74"},
      {"product", R"({"variants":[{"prices":[["R","pcs",1,"x",null,null,-500]]}]})", "ok"},
      {"product", R"({"variants":[{"prices":[{"currencyCode":"MYR"}]}]})",
       "unknown field `currencyCode`, expected one of `list`, `unitCode`, `amountMinorUnits`, `taxInclusion`, "
       "`effectiveFrom`, `effectiveTo`, `priority` at line 1 column 40"},
      {"product", R"({"variants":[{"codes":[{"codeType":"gtin","namespace":"","value":"1","isPrimary":"yes","source":"s"}]}]})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 86"},
      {"product", R"({"variants":[{"codes":[{"codeType":"x","namespace":"","value":"1","isPrimary":true}]}]})",
       "missing field `source` at line 1 column 83"},
      {"product", R"({"variants":[{"prices":{}}]})", "invalid type: map, expected a sequence at line 1 column 24"},
      // Images.
      {"product", R"({"images":[{"displayName":"a","mediaType":"b","bytes":[137,80,78,71]}]})", "ok"},
      {"product", R"({"images":[{"displayName":"a","mediaType":"b","bytes":"iVBO"}]})",
       "invalid type: string \"iVBO\", expected a sequence at line 1 column 60"},
      {"product", R"({"images":[{"displayName":"a","mediaType":"b","bytes":[256]}]})",
       "invalid value: integer `256`, expected u8 at line 1 column 58"},
      {"product", R"({"images":[{"displayName":"a","mediaType":"b","bytes":[-1]}]})",
       "invalid value: integer `-1`, expected u8 at line 1 column 57"},
      {"product", R"({"images":[{"displayName":"a","mediaType":"b","bytes":[1.0]}]})",
       "invalid type: floating point `1.0`, expected u8 at line 1 column 58"},
      {"product", R"({"images":[{"displayName":"a","mediaType":"b","bytes":[01]}]})",
       "expected `,` or `]` at line 1 column 57"},
      {"product", R"({"images":[[null,"a","b"]]})",
       "invalid length 3, expected struct Image with 4 elements at line 1 column 25"},
      {"product", R"({"images":[[]]})", "invalid length 0, expected struct Image with 4 elements at line 1 column 13"},
      {"product", R"({"images":[{"mediaType":"b"}]})", "missing field `displayName` at line 1 column 28"},
      {"product", R"({"images":[5]})", "invalid type: integer `5`, expected struct Image at line 1 column 12"},
      // Variables.
      {"product", R"({"variables":{"size":[]}})",
       "invalid length 1, expected struct Variable with 7 elements at line 1 column 23"},
      {"product", R"({"variables":[]})", "invalid type: sequence, expected a map at line 1 column 14"},
      {"product", R"({"variables":{"a":)" + variable_json + R"(,"a":)" + variable_json + "}}", "ok"},
      {"variable", variable_json, "ok"},
      {"variable", "[]", "invalid length 1, expected struct Variable with 7 elements at line 1 column 2"},
      {"variable", R"([false,"a","t",true,false,[]])",
       "invalid length 6, expected struct Variable with 7 elements at line 1 column 29"},
      {"variable", R"([false,"a","t",true,false,[],"v",1])", "trailing characters at line 1 column 34"},
      {"variable", R"({"label":"a","variableType":"t","required":true,"searchable":true,"options":[]})",
       "missing field `value` at line 1 column 79"},
      {"variable", R"({"label":"a","variableType":"t","required":true,"searchable":true})",
       "missing field `options` at line 1 column 66"},
      {"variable", R"({"Label":"a"})", "unknown field `Label`, expected one of " + variable_keys + " at line 1 column 9"},
      {"variable", R"({"variable_type":"a"})",
       "unknown field `variable_type`, expected one of " + variable_keys + " at line 1 column 17"},
      {"variable", R"({"archived":null})", "invalid type: unit value, expected a boolean at line 1 column 16"},
      {"variable", R"({"options":["a",2]})", "invalid type: integer `2`, expected a string at line 1 column 17"},
      {"variable", R"({"value":null})", "invalid type: unit value, expected a string at line 1 column 13"},
      // Units and price lists alone.
      {"unit", R"(["kg","Kilogram","kg",3])", "ok"},
      {"unit", R"(["kg","Kilogram","kg"])", "invalid length 3, expected struct Unit with 4 elements at line 1 column 22"},
      {"unit", R"(["kg","Kilogram","kg",3,4])", "trailing characters at line 1 column 25"},
      {"unit", R"({"code":"kg","name":"Kilogram","symbol":"kg","precision":3} x)", "trailing characters at line 1 column 61"},
      {"price_list", R"({"name":"R","currencyCode":"MYR","priority":1,"validTo":"2025","status":"active"})", "ok"},
      {"price_list", R"({"name":"R","currencyCode":"MYR","validFrom":null,"status":"active"})",
       "missing field `priority` at line 1 column 68"},
      // Entries.
      {"entry", "{" + entry_head + R"(1,"state":"any text","product":{}})", "ok"},
      {"entry", " \n {" + entry_head + R"(1,"state":"s","product":[]} )" + "\n", "ok"},
      {"entry", "{}", "missing field `localId` at line 1 column 2"},
      {"entry", R"({"localId":"a"})", "missing field `syncId` at line 1 column 15"},
      {"entry", R"({"localId":"a","sourceApp":"t","updatedAt":1,"product":{}})", "missing field `syncId` at line 1 column 58"},
      {"entry", "{" + entry_head + R"(1,"state":"s"})", "missing field `product` at line 1 column 77"},
      {"entry", "{" + entry_head + R"(1,"state":"s","product":null})",
       "invalid type: unit value, expected struct Product at line 1 column 91"},
      {"entry", R"(["l","s","t",1,"active",{}])", "ok"},
      {"entry", R"(["l","s","t",1,"active"])", "invalid length 5, expected struct Entry with 6 elements at line 1 column 24"},
      {"entry", R"(["l","s","t",1,"active",{},7])", "trailing characters at line 1 column 28"},
      {"entry", "{" + entry_head + R"(1,"state":"s","product":{}} {})", "trailing characters at line 1 column 92"},
      {"entry", "{" + entry_head + R"(1,"state":"s","product":{}},)", "trailing characters at line 1 column 91"},
      {"entry", "", "end of input while parsing a value at line 1 column 0"},
      {"entry", "  \n ", "end of input while parsing a value at line 2 column 1"},
      {"entry", R"("x")", "invalid type: string \"x\", expected struct Entry at line 1 column 3"},
      {"entry", "nul", "end of input while parsing a value at line 1 column 3"},
      {"entry", "{" + entry_head + R"(9223372036854775807,"state":"s","product":{}})", "ok"},
      {"entry", "{" + entry_head + R"(-9223372036854775808,"state":"s","product":{}})", "ok"},
      {"entry", "{" + entry_head + R"(9223372036854775808,"state":"s","product":{}})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 82"},
      {"entry", "{" + entry_head + R"(-9223372036854775809,"state":"s","product":{}})",
       "invalid type: floating point `-9223372036854775808.0`, expected i64 at line 1 column 83"},
      {"entry", "{" + entry_head + R"(5.0,"state":"s","product":{}})",
       "invalid type: floating point `5.0`, expected i64 at line 1 column 66"},
      {"entry", "{" + entry_head + R"(1e3,"state":"s","product":{}})",
       "invalid type: floating point `1000.0`, expected i64 at line 1 column 66"},
      {"entry", "{" + entry_head + R"("5","state":"s","product":{}})",
       "invalid type: string \"5\", expected i64 at line 1 column 66"},
      {"entry", "{\n  \"localId\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 14"},
      // Snapshots.
      {"snapshot", R"({"version":2,"appId":"a","businessId":"b","businessName":"n","entries":[]})", "ok"},
      {"snapshot", R"({"version":3,"appId":"a","businessId":"b","businessName":"n","entries":[]})", "ok"},
      {"snapshot", R"({"version":256})", "invalid value: integer `256`, expected u8 at line 1 column 14"},
      {"snapshot", R"({"version":2,"extra":1})",
       "unknown field `extra`, expected one of `version`, `appId`, `businessId`, `businessName`, `entries` at line 1 "
       "column 21"},
      {"snapshot", R"({"version":2,"appId":"a","businessId":"b","businessName":"n","entries":[{}]})",
       "missing field `localId` at line 1 column 74"},
      // Syntax and bytes.
      {"product", R"({"name":"a"}  )" "\n\t\r ", "ok"},
      {"product", R"({"name":"a"} x)", "trailing characters at line 1 column 14"},
      {"product", R"({"name":"a)", "end of input while parsing a string at line 1 column 10"},
      {"product", R"({"name":"a",})", "trailing comma at line 1 column 13"},
      {"product", R"({name:1})", "key must be a string at line 1 column 2"},
      {"product", R"({"name" "a"})", "expected `:` at line 1 column 9"},
      {"product", R"({"name":"a" "b"})", "expected `,` or `}` at line 1 column 13"},
      {"product", R"({"category":["a" "b"]})", "expected `,` or `]` at line 1 column 18"},
      {"product", R"({"category":["a",]})", "trailing comma at line 1 column 18"},
      {"product", R"({"category":[)", "end of input while parsing a list at line 1 column 13"},
      {"product", R"({"name":"x")", "end of input while parsing an object at line 1 column 11"},
      {"product", R"({"isSellable":tru})", "invalid literal at line 1 column 18"},
      {"product", R"({"brand":nul})", "invalid literal at line 1 column 13"},
      {"product", R"({"brand":nulL})", "invalid literal at line 1 column 13"},
      {"product", R"({"name":1e400})", "number out of range at line 1 column 13"},
      {"product", R"({"name":-})", "invalid number at line 1 column 10"},
      {"product", R"({"name":1.})", "invalid number at line 1 column 11"},
      {"product", R"({"name":+1})", "expected value at line 1 column 9"},
      {"product", R"({"name":"\ud800"})", "lone surrogate in \\u escape at line 1 column 15"},
      {"product", R"({"name":"\udc00\ud800"})", "lone surrogate in \\u escape at line 1 column 15"},
      {"product", R"({"name":"\ud83d\ude00 \u00e9 \/"})", "ok"},
      {"product", R"({"name":"\x"})", "invalid escape at line 1 column 11"},
      {"product", R"({"name":"\u12G4"})", "invalid \\u escape at line 1 column 14"},
      {"product", "{\"name\":\"a\x01\"}", "control character in string at line 1 column 11"},
      {"product", "{\"name\":\"\xC3\x28\"}", "invalid UTF-8 in string at line 1 column 10"},
      {"product", "{\"name\":\"\xED\xA0\x80\"}", "invalid UTF-8 in string at line 1 column 10"},
      {"product", "{\"name\":\"\xF4\x90\x80\x80\"}", "invalid UTF-8 in string at line 1 column 10"},
      {"product", "{\"name\":\"\xE8\x8C\"}", "invalid UTF-8 in string at line 1 column 10"},
      {"product", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"product", "{\"n\xC3\xA9\":1}",
       "unknown field `n\xC3\xA9`, expected one of " + product_keys + " at line 1 column 7"},
      // Nesting: the product, the variants and a variant take three levels.
      {"product", nested_option_arrays(124), "ok"},
      {"product", nested_option_arrays(125), "recursion limit exceeded at line 1 column 154"},
  };
  // Each row stops at the first failure met while reading, so an unknown key or a bad value wins
  // over fields still missing at the closing brace, and of several missing fields the earliest in
  // record order is named: a price without `taxInclusion` and `priority` reports `taxInclusion`.
  // EXPECT lets the loop go on after a mismatch, and the streamed reading and input identify the
  // row, which has no number of its own.
  for (const auto& c : cases) EXPECT_EQ(run(c.reading, c.input), c.expected) << c.reading << ": " << c.input;
}

// Same records read from an already parsed value, with two differences from the text reader. No
// position is appended, and a surplus element is reported by the array's full length: 19 elements
// for the 18 product fields give "invalid length 19, expected fewer elements in array" where the
// text reader says "trailing characters". Integers keep the same split: 9223372036854775808 still
// counts as an integer but is outside i64, while 18446744073709551616 exceeds 64 bits and is
// reported as floating point. Strings quoted in a message have their quotes and backslashes
// escaped again.
TEST(ProductReader, ValueReaderAnswersEachInputWithItsExactMessage) {
  const ReadCase cases[] = {
      {"product_value", "{}", "ok"},
      {"product_value", R"({"name":null})", "invalid type: unit value, expected a string"},
      {"product_value", R"({"name":"x","extra":1})", "unknown field `extra`, expected one of " + product_keys},
      {"product_value", R"([null,"","","","","","",[],null,null,true,true,[],[],[],[],{},[]])", "ok"},
      {"product_value", R"([null,"","","","","","",[],null,null,true,true,[],[],[],[],{},[],1])", "invalid length 19, expected fewer elements in array"},
      {"product_value", "7", "invalid type: integer `7`, expected struct Product"},
      {"product_value", "null", "invalid type: unit value, expected struct Product"},
      {"product_value", R"({"tax":["A","B",600,"inclusive",1]})", "invalid length 5, expected fewer elements in array"},
      {"product_value", R"({"tax":["A","B",600]})", "invalid length 3, expected struct Tax with 4 elements"},
      {"product_value", R"({"variants":[{"costMinorUnits":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"product_value", R"({"variants":[{"costMinorUnits":18446744073709551616}]})",
       "invalid type: floating point `18446744073709551616.0`, expected i64"},
      {"product_value", R"({"standard":{"coverIndex":-1}})", "invalid value: integer `-1`, expected u64"},
      {"product_value", R"({"images":[{"displayName":"a","mediaType":"b","bytes":[256]}]})",
       "invalid value: integer `256`, expected u8"},
      {"product_value", R"({"brand":"say \"hi\" \\o/"})", "ok"},
      {"product_value", R"({"name":"say \"hi\" \\o/ "})", "ok"},
      {"product_value", R"({"isSellable":"say \"hi\" \\o/"})",
       "invalid type: string \"say \\\"hi\\\" \\\\o/\", expected a boolean"},
      {"products_value", "[]", "ok"},
      {"products_value", R"([{},{"nme":"x"}])", "unknown field `nme`, expected one of " + product_keys},
      {"products_value", "{}", "invalid type: map, expected a sequence"},
      {"products_value", "null", "invalid type: unit value, expected a sequence"},
      {"variable_value", variable_json, "ok"},
      {"variable_value", "[]", "invalid length 1, expected struct Variable with 7 elements"},
      {"variable_value", R"([false,"a","t",true,false,[],"v",1])", "invalid length 8, expected fewer elements in array"},
      {"variable_value", R"({"label":"a"})", "missing field `variableType`"},
  };
  // Full equality also proves that no position slips into these messages, since a trailing "at
  // line" part would make the strings differ.
  for (const auto& c : cases) EXPECT_EQ(run(c.reading, c.input), c.expected) << c.reading << ": " << c.input;
}

// Checks the values behind the "ok" answers. Defaults apply alike to keys left out of an object
// and to places left off the end of an array, and they are set per record, so a nested record that
// is present but incomplete fills its own gaps.
TEST(ProductReader, LeftOutKeysTakeTheirRecordsDefaults) {
  // Nothing is set, so whatever the reader returns here comes from defaults alone.
  const auto empty = parse_product_json("{}");
  ASSERT_TRUE(empty);
  // Whole-record equality covers the fields that have no line of their own below.
  EXPECT_EQ(*empty, Product{});
  // A left-out `standard` stays absent. The case further down with `"standard":{}` yields a
  // present record full of defaults, and the two must not be merged.
  EXPECT_FALSE(empty->standard);
  // Both flags default to true, so a reader that left them at false would turn a minimal product
  // into one that can be neither sold nor bought.
  EXPECT_TRUE(empty->is_sellable && empty->is_purchasable);
  // An empty array is a product with every place left off, and so equals the empty object.
  EXPECT_EQ(*parse_product_json("[]"), Product{});

  // Array form by position: null goes to `standard`, "Tea" to `name`, and the other 16 places take
  // defaults.
  const auto named = parse_product_json(R"([null,"Tea"])");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "Tea");
  EXPECT_FALSE(named->standard);

  // Mixes a present but empty record, an empty string and one flag, to show that each is kept as
  // given while its neighbours still take defaults.
  const auto standard = parse_product_json(R"({"standard":{},"brand":"","isSellable":false})");
  ASSERT_TRUE(standard);
  // Guards the dereferences that follow, since the field is optional and reading through it when
  // empty would be undefined.
  ASSERT_TRUE(standard->standard);
  // The expected record comes from `default_details()`, because some of its defaults are non-empty
  // strings, such as "exclusive" below.
  EXPECT_EQ(*standard->standard, default_details());
  EXPECT_EQ(standard->standard->tax_inclusion, "exclusive");
  EXPECT_EQ(standard->standard->values.dimension_unit, "cm");
  EXPECT_EQ(standard->standard->values.status, "active");
  // The two unit fields differ: the dimension unit defaults to "cm", the weight unit to an empty
  // string.
  EXPECT_EQ(standard->standard->values.weight_unit, "");
  // An empty string counts as a given brand. Only null or a missing key leaves the optional empty,
  // so the comparison is against an optional holding "".
  EXPECT_EQ(standard->brand, std::optional<std::string>(""));
  EXPECT_FALSE(standard->is_sellable);
  // Turning off `isSellable` leaves `isPurchasable` at its own default.
  EXPECT_TRUE(standard->is_purchasable);

  // Two of the places are given, `sku` and `have_variants`; the tax inclusion lies beyond the end
  // of the array and still becomes "exclusive".
  const auto details = parse_product_json(R"({"standard":["SKU",true]})");
  ASSERT_TRUE(details);
  EXPECT_EQ(details->standard->sku, "SKU");
  EXPECT_TRUE(details->standard->have_variants);
  EXPECT_EQ(details->standard->tax_inclusion, "exclusive");

  // The same rule one level deeper: currency and price come from the array, and the dimension unit
  // past its end stays "cm".
  const auto values = parse_product_json(R"({"standard":{"values":["MYR",1250]}})");
  ASSERT_TRUE(values);
  EXPECT_EQ(values->standard->values.currency_code, "MYR");
  EXPECT_EQ(values->standard->values.price_minor_units, 1250);
  EXPECT_EQ(values->standard->values.dimension_unit, "cm");

  // Three spellings of a variant: empty object, empty array and an array with just the first
  // place. The first two must come out equal to the default variant.
  const auto variants = parse_product_json(R"({"variants":[{},[],["Tin"]]})");
  ASSERT_TRUE(variants);
  EXPECT_EQ(variants->variants[0], default_variant());
  EXPECT_EQ(variants->variants[1], default_variant());
  // Left-out option values become an empty object, not null. An explicit null is kept as null,
  // which the next test checks.
  EXPECT_EQ(variants->variants[0].option_values, Json::object());
  EXPECT_EQ(variants->variants[0].status, "active");
  EXPECT_EQ(variants->variants[2].name, "Tin");

  // `archived` is the one key missing here; with any other left out the reader would refuse the
  // variable.
  const auto variable = parse_variable_json(
      R"({"label":"a","variableType":"t","required":true,"searchable":false,"options":[],"value":""})");
  ASSERT_TRUE(variable);
  EXPECT_FALSE(variable->archived);
}

// Repeated keys are refused among a record's own fields, as the duplicate `name` row shows, but
// accepted in two places: inside free-form JSON values and among the names in `variables`. There
// the later one replaces the earlier.
TEST(ProductReader, JsonValuesAndVariablesMapsKeepTheLaterOfTwoEqualKeysInKeyOrder) {
  // The repeated `a` is buried in an object inside an array, and "size" is written before "colour"
  // so that sorted order and document order can be told apart.
  const auto product = parse_product_json(
      R"({"variants":[{"optionValues":null,"dimensions":[1,{"b":1,"a":2,"a":3}]}],)"
      R"("variables":{"size":{"label":"S","variableType":"t","required":true,"searchable":true,"options":[],"value":"1"},)"
      R"("colour":{"label":"C","variableType":"t","required":true,"searchable":true,"options":[],"value":"1"},)"
      R"("colour":{"label":"C2","variableType":"t","required":true,"searchable":true,"options":[],"value":"2"}}})");
  // The streamed text is evaluated only when the assertion fails, so `error()` is not called on a
  // successful result.
  ASSERT_TRUE(product) << product.error().message();
  // Explicit null is a value in its own right here and does not fall back to the empty-object
  // default.
  EXPECT_TRUE(product->variants[0].option_values.is_null());
  // `a` is first 2 and then 3, so 3 remains, and `b` is untouched by the repetition.
  EXPECT_EQ(product->variants[0].dimensions, Json::parse(R"([1,{"a":3,"b":1}])"));
  // Three members are written, but "colour" appears twice, leaving two.
  ASSERT_EQ(product->variables.size(), 2u);
  // "colour" comes first although "size" was read first, so iteration follows the key and not the
  // document.
  EXPECT_EQ(product->variables.begin()->first, "colour");
  // The whole later record replaces the earlier one: the label is "C2", not "C".
  EXPECT_EQ(product->variables.begin()->second.label, "C2");
}

// Lists must not be sorted or have repetitions removed. The inputs are out of order and contain
// repeats on purpose, so either change would break a comparison.
TEST(ProductReader, ListsKeepDocumentOrderAndRepetitions) {
  // Object and array forms are mixed: both stock events and the second image are arrays, the first
  // image is an object without a `variantSku` value.
  const auto product = parse_product_json(
      R"({"category":["b","a","b"],"standard":{"galleryIndexes":[2,0,2],"stockEvents":[["e","parent",-250],["e","c",1]]},)"
      R"("images":[{"displayName":"a","mediaType":"image/png","bytes":[137,80,78,71]},[null,"b","m",[]]]})");
  ASSERT_TRUE(product) << product.error().message();
  EXPECT_EQ(product->category, (std::vector<std::string>{"b", "a", "b"}));
  // Indexes are unsigned 64-bit, and 2 appears twice around a 0, which tells an untouched list
  // from a sorted or deduplicated one.
  EXPECT_EQ(product->standard->gallery_indexes, (std::vector<std::uint64_t>{2, 0, 2}));
  // Both events have the id "e"; the reader keeps them as separate entries and does not treat the
  // id as a key.
  ASSERT_EQ(product->standard->stock_events.size(), 2u);
  // A stock change is signed, so a reduction such as -250 must survive reading.
  EXPECT_EQ(product->standard->stock_events[0].delta_scaled, -250);
  // Image bytes arrive as a JSON array of numbers from 0 to 255, not as encoded text; the text
  // table shows a string and 256 being refused.
  EXPECT_EQ(product->images[0].bytes, (std::vector<std::uint8_t>{137, 80, 78, 71}));
  // The null in the first place of the image's array form leaves the optional SKU empty.
  EXPECT_FALSE(product->images[1].variant_sku);
  // An empty byte list is accepted by the reader and stays empty.
  EXPECT_TRUE(product->images[1].bytes.empty());
}

// The nesting count runs through the whole document and does not restart when the reader enters an
// entry or its product. If it did, the deeper input below would be accepted.
TEST(ProductReader, SnapshotEntriesShareTheDocumentsNestingBudget) {
  // The snapshot and its entries take two levels, an entry and its product
  // two more, the variants and a variant two more.
  auto snapshot = [](int depth) {
    // Fills in every required field of the snapshot and the entry, so depth is the one thing that
    // changes between the two calls.
    return R"({"version":2,"appId":"a","businessId":"b","businessName":"n","entries":[{"localId":"l","syncId":"s",)"
           R"("sourceApp":"a","updatedAt":1,"state":"s","product":{"variants":[{"optionValues":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}]}}]}";
  };
  // Six levels around the arrays plus 121 make 127, the deepest nesting accepted. A product alone
  // reaches the same total with its three levels and 124 arrays.
  EXPECT_TRUE(parse_snapshot_json(snapshot(121)));
  // One array more makes 128 levels, which is refused.
  const auto deep = parse_snapshot_json(snapshot(122));
  ASSERT_FALSE(deep);
  // `reason` is the text without the position that `message()` adds, so this check does not depend
  // on the length of the snapshot's fields.
  EXPECT_EQ(deep.error().reason, "recursion limit exceeded");
}

}  // namespace
}  // namespace tallowen::products
