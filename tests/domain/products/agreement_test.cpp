/*
 * Compares two routes from JSON to a Product, one straight from the text and one through a parsed
 * value, and checks the writers against both. agree() makes the comparison for one input and is
 * what the tests here share. Its inputs are a fixed corpus, mutations of that corpus, and texts
 * written from random products. The generators take their engines by reference and the tests seed
 * them with constants, so a failing input comes up again on the next run; adding or moving a draw
 * changes the inputs that follow it.
 */
#include <gtest/gtest.h>

// The text reader and the value reader agree: on a corpus and on many
// random mutations of it, a text that the command layer's strict parser
// takes reads alike through both (the same product, or the same refusal when
// the members come in the order the parsed value keeps); a text that parser
// refuses, the text reader refuses too; nothing reads past its input (the
// sanitizer build watches). Random products survive write -> read -> write
// byte for byte, through the text and through the value form.

#include <random>
#include <string>
#include <vector>

#include "domain/products/reader.hpp"
#include "domain/products/sample_products.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::products {
namespace {

// An array with too many elements is worded differently by the two readers: the text reader
// complains of what trails the last element it wanted, the value reader of the array's length.
// agree() counts such a pair as the same fault. The arguments are not interchangeable, the text
// reader's error comes first.
bool surplus_refusal(const ReadError& text, const ReadError& value) {
  return (text.reason == "trailing characters" || text.reason == "trailing comma") &&
         value.reason.starts_with("invalid length ") && value.reason.ends_with(", expected fewer elements in array");
}

// Checks one input; false when the two readers disagree.
::testing::AssertionResult agree(const std::string& text) {
  const auto by_text = parse_product_json(text);
  const auto parsed = json::parse_strict(text);
  // With no parsed value there is nothing for the value reader to read, so the only demand left is
  // that the text reader refused as well.
  if (!parsed) {
    if (by_text) return ::testing::AssertionFailure() << "only the text reader took: " << text;
    return ::testing::AssertionSuccess();
  }
  // The text reader stops at a nesting depth that the strict parser may let through, so this one
  // refusal says nothing about the product and is not compared. It must come before the value is
  // read and matched.
  if (!by_text && by_text.error().reason == "recursion limit exceeded") return ::testing::AssertionSuccess();
  const auto by_value = product_from_value(parsed->value);
  // The check runs one way only. If the text reader took the input, the value reader must give an
  // equal product; if it refused, any outcome of the value reader is accepted, since the parsed
  // value no longer shows that a key was repeated.
  if (!parsed->duplicate_key_objects.empty()) {
    // A repeated record key is refused by the text reader alone; repeated
    // keys of a variables map or a JSON value keep the later value in both.
    if (by_text && (!by_value || *by_value != *by_text))
      return ::testing::AssertionFailure() << "repeated keys read apart: " << text;
    return ::testing::AssertionSuccess();
  }
  // From here on there are no repeated keys and no depth refusal, so the readers must both accept
  // or both refuse.
  if (by_text.has_value() != by_value.has_value())
    return ::testing::AssertionFailure() << "one reader took it: " << text << "\ntext: "
                                         << (by_text ? "ok" : by_text.error().message()) << "\nvalue: "
                                         << (by_value ? "ok" : by_value.error().message());
  if (by_text && *by_text != *by_value) return ::testing::AssertionFailure() << "different products: " << text;
  if (by_text) return ::testing::AssertionSuccess();

  // In the parsed value's member order both name the same fault.
  const std::string canonical = parsed->value.dump();
  // Both have refused. A reader reports the first fault it meets, so a text with two faults can be
  // refused for either, depending on the order of its members. Reading the value's own dump again
  // gives both readers the same order, which makes their reasons comparable.
  const auto by_canonical = parse_product_json(canonical);
  // Writing the value out again must not cure a text that was refused.
  if (by_canonical) return ::testing::AssertionFailure() << "canonical text read: " << canonical;
  // Only the reasons are compared; the full message() is used in reports alone.
  if (by_canonical.error().reason != by_value.error().reason &&
      !surplus_refusal(by_canonical.error(), by_value.error()))
    return ::testing::AssertionFailure() << "different refusals of " << canonical << "\ntext: "
                                         << by_canonical.error().reason << "\nvalue: " << by_value.error().reason;
  return ::testing::AssertionSuccess();
}

// Seeds need not be valid products, as agree() asks only for the same outcome. They cover records
// written as objects and as arrays, nulls, wrong types and lengths that are off: the tax record
// has four fields, so one seed has one too many and another one too few. A byte of 256 tests the
// range of image bytes, and the variables "b" and "a" come out of alphabetical order.
std::vector<std::string> corpus() {
  const std::string variable =
      R"({"label":"C","variableType":"t","required":true,"searchable":false,"options":["a"],"value":"v"})";
  return {
      product_text(testing::sample_product()),
      product_text(Product{}),
      "{}",
      "[]",
      R"([null,"Tea"])",
      R"([{"sku":"s"},"n","t","MYR","a","b","c",["x"],null,["T","t",6,"m"],false,true,[["u","n","s",0]],)"
      R"([["a","b",1,2,"up"]],[["R","MYR",1,null,null,"active"]],[["v","s",{},"","","",null,"active",)"
      R"([["gtin","","1",true,"s"]],[["R","u",1,"x",null,null,0]],null,{},{}]],{"k":)" +
          variable + R"(},[[null,"a","b",[1,2]]]])",
      R"({"standard":["SKU",true,"inclusive",["MYR",1,null,"2025-01-01",null,1,2,3,"mm",4,"kg","d","archived"],)"
      R"([["c","n","s",{},0]],1,[0,1],[["e","parent",-1]]]})",
      R"({"standard":{"values":{"status":null}}})",
      R"({"tax":["A","B",600,"inclusive",1]})",
      R"({"tax":["A","B",600]})",
      R"({"variants":[{"optionValues":{"b":[1.5,-0,1e2],"a":null},"dimensions":"x"}]})",
      R"({"variables":{"b":)" + variable + R"(,"a":)" + variable + "}}",
      R"({"images":[{"variantSku":null,"displayName":"a","mediaType":"b","bytes":[0,255,256]}]})",
      R"({"category":["a","b"],"brand":"x","isSellable":false,"units":[{"code":"c","name":"n","symbol":"s","precision":-1}]})",
  };
}

TEST(ProductReaderAgreement, TextAndValueReadersAgreeOnTheCorpus) {
  for (const auto& text : corpus()) EXPECT_TRUE(agree(text));
}

// Makes one to three edits at random places: overwrite a byte, erase up to eight, copy in a slice
// of up to 40 from the same text, or insert a token. Edits work on bytes, so they may split a
// UTF-8 character or a number. The result is often not JSON, which exercises the refusal side of
// agree().
std::string mutate(std::string text, std::mt19937& random) {
  static const std::vector<std::string> tokens = {
      "null", "1", "-1", "0", "1.5", "1e3", "\"x\"", "[]", "{}", ",", ":", "true", "false", "256", "-0",
      "18446744073709551616", "9223372036854775808", "\"name\":\"y\",", "[[[[", "]]", "}}", "\"\\u00e9\"",
      "\"\\ud800\"", "\xC3\xA9", "\xFF", " ", "\n", "\"standard\":{},", "\"tax\":null,", "[null,\"a\"]"};
  static const std::string alphabet = "{}[]:,\"0123456789-.eE tfnrul\\a";
  const int changes = 1 + static_cast<int>(random() % 3);
  // An erase can empty the text, and the remainder by a size of zero below would be undefined, so
  // the loop checks before each edit.
  for (int i = 0; i < changes && !text.empty(); ++i) {
    const std::size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text[at] = alphabet[random() % alphabet.size()]; break;
      case 1: text.erase(at, 1 + random() % 8); break;
      case 2: {
        const std::size_t from = random() % text.size();
        const std::size_t length = std::min<std::size_t>(1 + random() % 40, text.size() - from);
        // substr returns a copy, so the inserted slice does not change while the text moves to
        // make room.
        text.insert(at, text.substr(from, length));
        break;
      }
      default: text.insert(at, tokens[random() % tokens.size()]); break;
    }
  }
  return text;
}

TEST(ProductReaderAgreement, TextAndValueReadersAgreeOnRandomMutations) {
  std::mt19937 random(20250101);
  const auto seeds = corpus();
  int failures = 0;
  // Stops after ten disagreements, so that one broken rule does not flood the report with
  // thousands of inputs.
  for (int round = 0; round < 10000 && failures < 10; ++round) {
    const std::string text = mutate(seeds[random() % seeds.size()], random);
    const auto result = agree(text);
    if (!result) ++failures;
    EXPECT_TRUE(result);
  }
}

// Random texts: any bytes, control characters and non-ASCII characters.
std::string random_text(std::mt19937& random) {
  // Pieces that a JSON writer must escape or pass through whole: quotes, backslashes, control
  // characters, and characters of two, three and four UTF-8 bytes. The NUL needs the length
  // constructor, because a literal of it would be read as an empty string.
  static const std::vector<std::string> pieces = {"a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x1F", std::string(1, '\0'),
                                                  "\x7F", "\xC3\xA9", "\xE8\x8C\xB6", "\xF0\x9F\x98\x80", "\xE2\x80\xA8"};
  std::string out;
  const int length = static_cast<int>(random() % 12);
  for (int i = 0; i < length; ++i) out += pieces[random() % pieces.size()];
  return out;
}

// About half the draws are the two ends of the range, where reading or printing is likeliest to
// overflow. A quarter lie from -1000 to 999, and the rest can be any 64-bit pattern.
std::int64_t random_integer(std::mt19937_64& random) {
  switch (random() % 4) {
    case 0: return std::numeric_limits<std::int64_t>::min();
    case 1: return std::numeric_limits<std::int64_t>::max();
    case 2: return static_cast<std::int64_t>(random() % 2000) - 1000;
    default: return static_cast<std::int64_t>(random());
  }
}

// The 32-bit engine makes the choices and the texts, the 64-bit one fills full-width integers. The
// contents need not obey the product rules: these products are only written and read, never
// validated here.
Product random_product(std::mt19937& random, std::mt19937_64& wide) {
  Product p;
  auto maybe_text = [&]() -> std::optional<std::string> {
    if (random() % 2) return std::nullopt;
    return random_text(random);
  };
  auto maybe_integer = [&]() -> std::optional<std::int64_t> {
    if (random() % 2) return std::nullopt;
    return random_integer(wide);
  };
  p.name = random_text(random);
  p.notes = random_text(random);
  p.brand = maybe_text();
  for (int i = static_cast<int>(random() % 3); i > 0; --i) p.category.push_back(random_text(random));
  if (random() % 2) p.tax = Tax{random_text(random), random_text(random), random_integer(wide), random_text(random)};
  p.is_sellable = random() % 2;
  if (random() % 2) {
    Details d;
    d.sku = random_text(random);
    d.values.price_minor_units = maybe_integer();
    d.values.valid_to = maybe_text();
    d.values.status = random_text(random);
    // Indexes take the raw unsigned draw, so about half of them are above the largest signed
    // 64-bit value.
    if (random() % 2) d.cover_index = wide();
    d.gallery_indexes = {wide(), 0};
    d.stock_events.push_back(StockEvent{random_text(random), "parent", random_integer(wide)});
    Child c;
    c.values.weight_scaled = maybe_integer();
    d.variants.push_back(c);
    p.standard = d;
  }
  for (int i = static_cast<int>(random() % 3); i > 0; --i) {
    Variant v;
    v.sku = random_text(random);
    v.cost_minor_units = maybe_integer();
    v.option_values = Json::object();
    v.option_values[random_text(random)] = random_text(random);
    // The two keys can come out equal, most simply when both are empty, and then this value
    // replaces the first. The array mixes signed, unsigned, fractional, null and boolean items;
    // 0.5 is exact in binary, so it can be compared for equality after the round trip.
    v.option_values[random_text(random)] = Json::array({random_integer(wide), wide(), 0.5, nullptr, false});
    v.prices.push_back(Price{random_text(random), "pcs", random_integer(wide), "inclusive", maybe_text(), maybe_text(),
                             random_integer(wide)});
    v.codes.push_back(Code{"gtin", random_text(random), random_text(random), random() % 2 == 0, "s"});
    v.variables[random_text(random)] = testing::sample_variable(random_text(random));
    p.variants.push_back(v);
  }
  p.variables[random_text(random)] = testing::sample_variable(random_text(random));
  Image image{maybe_text(), random_text(random), "image/png", {}};
  for (int i = static_cast<int>(random() % 20); i > 0; --i) image.bytes.push_back(static_cast<std::uint8_t>(random()));
  p.images.push_back(image);
  return p;
}

TEST(ProductReaderAgreement, RandomProductsSurviveWriteReadWrite) {
  std::mt19937 random(7);
  std::mt19937_64 wide(11);
  for (int round = 0; round < 500; ++round) {
    const Product product = random_product(random, wide);
    const std::string text = product_text(product);
    const auto read = parse_product_json(text);
    // Ends the test on a refusal, since the product is read through the result below.
    ASSERT_TRUE(read) << read.error().message() << "\n" << text;
    EXPECT_EQ(*read, product);
    // Equal products could still be written differently, so the second text is compared byte for
    // byte.
    EXPECT_EQ(product_text(*read), text);
    const Json value = product_to_value(product);
    // Ties the two writers together: parsing the written text must give the same value that
    // product_to_value builds directly.
    EXPECT_EQ(Json::parse(text), value);
    const auto from_value = product_from_value(value);
    ASSERT_TRUE(from_value) << from_value.error().message();
    EXPECT_EQ(*from_value, product);
    EXPECT_TRUE(agree(text));
  }
}

}  // namespace
}  // namespace tallowen::products
