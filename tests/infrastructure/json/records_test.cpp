/*
 * Checks how JSON text becomes records and how records become JSON text, using small record types
 * that list their members in a static fields tuple. Reading is tested through the local read
 * helper, which parses and then reads a value, and through read_text and read_text_streaming,
 * which take the whole text. Writing is tested by comparing write_text and append_json_pretty with
 * fixed text or with the dump of the equivalent JSON tree. The tables hold accepted and refused
 * inputs side by side, and a refusal is mostly matched by a part of its message.
 */
#include <gtest/gtest.h>

// The one JSON record reader and writer: the reading rules of records (by
// key or in field order, presence, integers, repeated and unknown keys),
// whole texts read strictly, derived and given keys, and result writing.

#include "infrastructure/json/records.hpp"
#include "infrastructure/json/streamed_list.hpp"

#include "domain/page.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::json {
namespace {

using fields::field;

struct Allocation {
  std::string invoice_id;
  std::int64_t amount_minor = 0;
  // The name appears in messages, for example when a nested element is too short.
  static constexpr std::string_view record_name = "Allocation";
  // The order here is also the order of the array form: ["j",5] puts "j" into invoice_id and 5
  // into amount_minor.
  static constexpr auto fields =
      std::make_tuple(field("invoice_id", &Allocation::invoice_id), field("amount_minor", &Allocation::amount_minor));
};

// Covers the three kinds of presence: company_id and allocations are required, reference may be
// absent or null, and limit and archived fall back to the values of their initialisers.
struct Payment {
  std::string company_id;
  std::optional<std::string> reference;
  std::vector<Allocation> allocations;
  std::int64_t limit = 50;
  bool archived = false;
  static constexpr std::string_view record_name = "Payment";
  // Reordering these entries changes the array form, the order in which keys are written and which
  // missing field is named first.
  static constexpr auto fields = std::make_tuple(
      field("company_id", &Payment::company_id), field("reference", &Payment::reference),
      field("allocations", &Payment::allocations), field("limit", &Payment::limit).or_default(),
      field("archived", &Payment::archived).or_default());
};

struct Strict {
  std::string a;
  static constexpr std::string_view record_name = "Strict";
  // Concerns the keys of this record itself. A repeat inside the value of an unknown key does not
  // count.
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(field("a", &Strict::a));
};

// A record of an outside answer: exact keys, objects only.
struct Exact {
  // Read from the key "schemaVersion"; the member's own spelling in a text is an unknown key and
  // is refused.
  std::string schema_version;
  std::optional<std::string> note;
  static constexpr std::string_view record_name = "Exact";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr bool object_form_only = true;
  static constexpr auto fields =
      std::make_tuple(field("schema_version", &Exact::schema_version), field("note", &Exact::note));
};

// Lists its members with db::field instead of fields::field, so the tests also show that a
// database row can be written as JSON without a second list.
struct Row {
  std::string first_name;
  std::optional<std::string> nick_name;
  std::optional<std::int64_t> age_years;
  bool is_active = true;
  static constexpr auto fields = std::make_tuple(
      db::field("first_name", &Row::first_name), db::field("nick_name", &Row::nick_name),
      db::field("age_years", &Row::age_years), db::field("is_active", &Row::is_active));
};

// Parses and reads one record the way the dispatcher does.
template <class R>
std::optional<std::string> read(std::string_view text, R& out) {
  auto parsed = parse_strict(text);
  // Returns the message on failure and nullopt on success, so a true result means that the text
  // was refused.
  if (!parsed) return parsed.error();
  const ParsedJson& doc = *parsed;
  // The context points into doc, which therefore has to outlive the read_value call. Repeated keys
  // travel beside the value because the record decides whether they matter.
  ReadContext ctx{&doc.duplicate_key_objects};
  auto err = read_value(doc.value, out, ctx, Path{});
  if (err) return err->message;
  return std::nullopt;
}

struct Case {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* json;
  bool accepted;
  const char* message_part;  // part of the reader's message when refused
};

class InputRecordReading : public ::testing::TestWithParam<Case> {};

TEST_P(InputRecordReading, FollowsTheReadingRules) {
  const auto& c = GetParam();
  Payment p;
  auto err = read(c.json, p);
  if (c.accepted) {
    EXPECT_FALSE(err) << *err;
  } else {
    ASSERT_TRUE(err);
    // A part is enough, so the wording around the field or type name can change without touching
    // the table.
    EXPECT_NE(err->find(c.message_part), std::string::npos) << *err;
  }
}

// In the array form position decides the field. ["c",[]] is refused although reference is
// optional, because the empty list would stand in its place; only the two defaulted fields at the
// end may be left off, which allows three to five elements. Integers must be written as integers,
// so 12.0 and "12" are refused like 12.5. The limit 9223372036854775808 is one more than a signed
// 64-bit integer can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputRecordReading,
    ::testing::Values(
        Case{"ObjectByKey", R"({"companyId":"c","allocations":[]})", true, ""},
        Case{"UnknownKeysSkipped", R"({"companyId":"c","allocations":[],"x":{"deep":[1,2]}})", true, ""},
        Case{"OptionalNull", R"({"companyId":"c","reference":null,"allocations":[]})", true, ""},
        Case{"MissingRequiredNamed", R"({"allocations":[]})", false, "missing field `companyId`"},
        Case{"FirstMissingInDeclaredOrder", R"({})", false, "`companyId`"},
        Case{"WrongTypeNamesKey", R"({"companyId":1,"allocations":[]})", false, "`companyId`"},
        Case{"ArrayFormFull", R"(["c",null,[],10,true])", true, ""},
        Case{"ArrayFormDefaultsLeftOff", R"(["c",null,[]])", true, ""},
        Case{"ArrayFormOptionalNeedsItsElement", R"(["c",[]])", false, "invalid length 2"},
        Case{"ArrayFormTooLong", R"(["c",null,[],10,true,1])", false, "with 5 elements"},
        Case{"NotARecord", R"("text")", false, "struct Payment"},
        Case{"NullIsNotARecord", R"(null)", false, "struct Payment"},
        Case{"NestedObjectAndArrayElements", R"({"companyId":"c","allocations":[{"invoiceId":"i","amountMinor":-12},["j",5]]})", true, ""},
        Case{"NestedElementTooShort", R"({"companyId":"c","allocations":[["j"]]})", false, "Allocation"},
        Case{"NestedElementMissingKey", R"({"companyId":"c","allocations":[{"invoiceId":"i"}]})", false, "missing field `amountMinor`"},
        Case{"FractionRefused", R"({"companyId":"c","allocations":[["j",12.5]]})", false, "i64"},
        Case{"PointZeroRefused", R"({"companyId":"c","allocations":[["j",12.0]]})", false, "i64"},
        Case{"NumberAsTextRefused", R"({"companyId":"c","allocations":[["j","12"]]})", false, "i64"},
        Case{"BooleanAsNumberRefused", R"({"companyId":"c","allocations":[],"archived":0})", false, "`archived`"},
        Case{"LimitAboveI64Refused", R"({"companyId":"c","allocations":[],"limit":9223372036854775808})", false, "i64"},
        Case{"DuplicateKeyAllowedWhereNotRefused", R"({"companyId":"a","companyId":"c","allocations":[]})", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputRecordReading, DefaultsAndValuesLand) {
  Payment p;
  ASSERT_FALSE(read(R"({"companyId":"c","allocations":[["j",5]],"reference":"R-1"})", p));
  EXPECT_EQ(p.company_id, "c");
  EXPECT_EQ(p.reference, "R-1");
  // The text has no limit, so the value of the member's initialiser stands.
  EXPECT_EQ(p.limit, 50);
  EXPECT_FALSE(p.archived);
  ASSERT_EQ(p.allocations.size(), 1u);
  // The element was given in array form inside a payment in object form; the two can be mixed.
  EXPECT_EQ(p.allocations[0].invoice_id, "j");
  EXPECT_EQ(p.allocations[0].amount_minor, 5);

  // Payment does not refuse repeated keys, so both values are accepted and the last one counts.
  Payment later_wins;
  ASSERT_FALSE(read(R"({"companyId":"a","companyId":"c","allocations":[]})", later_wins));
  EXPECT_EQ(later_wins.company_id, "c");
}

TEST(InputRecordReading, RecordsCanRefuseRepeatedKeys) {
  Strict s;
  EXPECT_TRUE(read(R"({"a":"x","a":"y"})", s));
  // The repeated c lies in the value of b, which Strict does not know and skips.
  EXPECT_FALSE(read(R"({"a":"x","b":{"c":1,"c":2}})", s)) << "a repeat inside a skipped value is not the record's";
}

TEST(InputRecordReading, ExactRecordsRefuseUnknownKeysAndTheArrayForm) {
  struct Case {
    const char* json;
    // Where set, the part names the key as it stands in the text, such as `schema_version`, not
    // the member it resembles.
    const char* message_part;  // nullptr: accepted
  };
  const Case cases[] = {
      {R"({"schemaVersion":"1"})", nullptr},
      {R"({"schemaVersion":"1","note":null})", nullptr},
      {R"({"schemaVersion":"1","extra":true})", "unknown field `extra`"},
      {R"({"schema_version":"1"})", "unknown field `schema_version`"},
      {R"(["1",null])", "expected struct Exact"},
      {R"({"note":"n"})", "missing field `schemaVersion`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // A new record for each row, so no value is carried over from the row before.
    Exact e;
    auto err = read(c.json, e);
    if (c.message_part == nullptr) {
      EXPECT_FALSE(err) << *err;
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(err->find(c.message_part), std::string::npos) << *err;
    }
  }
}

TEST(InputRecordReading, TextMapsTakeAnyKeyWithValuesOfOneType) {
  using Map = std::map<std::string, std::string>;
  // Map keys are data and are kept as they are, the empty one included. The parentheses around the
  // expected map stop the macro from splitting it at its commas.
  EXPECT_EQ(read_text<Map>(R"({"tier":"gold","":"x"})").value(), (Map{{"tier", "gold"}, {"", "x"}}));
  EXPECT_EQ(read_text<Map>("{}").value(), Map{});
  // null is not a text, so it is refused as a map value rather than read as an empty string.
  EXPECT_FALSE(read_text<Map>(R"({"tier":null})"));
  EXPECT_FALSE(read_text<Map>(R"({"tier":1})"));
  EXPECT_FALSE(read_text<Map>(R"(["tier"])"));
}

TEST(WholeTextReading, IsStrictByDefault) {
  struct Case {
    const char* what;
    std::string text;
    const char* message_part;  // nullptr: accepted
  };
  // Exact does not ask for repeated keys to be refused, so that refusal comes from the default
  // rules of read_text. The deep repeat sits in an array, which Exact would not accept either, yet
  // the expected message names the duplicate key: that check comes before the shape of the value.
  // White space around the value is allowed, but a second value is not.
  const Case cases[] = {
      {"padded", " \n{\"schemaVersion\":\"1\"}\t", nullptr},
      {"repeated key", R"({"schemaVersion":"1","schemaVersion":"2"})", "duplicate key"},
      {"repeated key deep inside", R"([{"a":1,"a":2}])", "duplicate key"},
      {"byte-order mark", "\xEF\xBB\xBF{\"schemaVersion\":\"1\"}", "byte-order mark"},
      {"trailing text", R"({"schemaVersion":"1"} x)", "not valid JSON"},
      {"two values", R"({"schemaVersion":"1"}{})", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"wrong shape", R"({"schemaVersion":1})", "`schemaVersion`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = read_text<Exact>(c.text);
    if (c.message_part == nullptr) {
      ASSERT_TRUE(read) << read.error();
      // The padded text is the one accepted row, so the value can be checked here directly.
      EXPECT_EQ(read->schema_version, "1");
    } else {
      ASSERT_FALSE(read);
      EXPECT_NE(read.error().find(c.message_part), std::string::npos) << read.error();
    }
  }
  // Rules can be relaxed for texts that allow repeats.
  auto relaxed = read_text<Exact>(R"({"schemaVersion":"1","schemaVersion":"2"})", {.refuse_repeated_keys = false});
  ASSERT_TRUE(relaxed) << relaxed.error();
  // With the rule off the later value wins, as it does for Payment.
  EXPECT_EQ(relaxed->schema_version, "2");
}

TEST(FieldKeys, AreTheCamelCaseOfTheNameUnlessGivenByHand) {
  struct Case {
    std::string_view name;
    std::string_view key;
  };
  // An underscore is dropped and the letter after it is raised, so tax_number gives taxNumber. At
  // the start it is dropped without raising anything, a digit stays as it is, and a hyphen is not
  // a separator, which leaves en-US untouched.
  constexpr auto cases = std::to_array<Case>({
      {"id", "id"},
      {"tax_number", "taxNumber"},
      {"default_credit_note_template_id", "defaultCreditNoteTemplateId"},
      {"_leading", "leading"},
      {"en-US", "en-US"},
      {"line_2_total", "line2Total"},
  });
  // Exists to supply a member pointer; the value of the member plays no part.
  struct Holder {
    int member = 0;
  };
  for (const auto& c : cases) EXPECT_EQ(field(c.name, &Holder::member).key(), c.key) << c.name;
  // key with an argument sets the key and key without one returns it. The name stays logo_path.
  // These checks run at compile time, so a mistake stops the build.
  constexpr auto given = field("logo_path", &Holder::member).key("logoDataUrl");
  static_assert(given.key() == "logoDataUrl" && given.name == "logo_path");
  static_assert(field("n", &Holder::member).presence == Presence::Required);
  static_assert(field("n", &Holder::member).or_default().presence == Presence::Defaulted);
}

TEST(ResultWriting, WritesEveryKeyInOrderWithNullForAbsentValues) {
  // nick_name is absent on purpose: it must appear as null and not be left out.
  std::vector<Row> rows{{"Ann", std::nullopt, 40, true}};
  Page<Row> page{rows, 1, 50, 0};
  EXPECT_EQ(write_text(page),
            R"({"items":[{"firstName":"Ann","nickName":null,"ageYears":40,"isActive":true}],"total":1,"limit":50,"offset":0})");
}

TEST(ResultWriting, WhatIsWrittenReadsBackTheSame) {
  Payment p{"c", std::nullopt, {{"i", -5}, {"j", 7}}, 20, true};
  const std::string text = write_text(p);
  EXPECT_EQ(text,
            R"({"companyId":"c","reference":null,"allocations":[{"invoiceId":"i","amountMinor":-5},)"
            R"({"invoiceId":"j","amountMinor":7}],"limit":20,"archived":true})");
  auto back = read_text<Payment>(text);
  ASSERT_TRUE(back) << back.error();
  // Payment has no equality operator, so the two records are compared through the text they
  // produce.
  EXPECT_EQ(write_text(*back), text);
}

// The namespaces close after this because the EnumTexts specialisation below has to stand in a
// namespace that encloses tallowen::fields, which tallowen::json does not. They are opened again
// afterwards.
enum class Shade { Light, Dark };

}  // namespace
}  // namespace tallowen::json

// Must come before the first use of a Shade in a record, otherwise the general template would be
// used there.
template <>
struct tallowen::fields::EnumTexts<tallowen::json::Shade> {
  using S = tallowen::json::Shade;
  // Pairs each value with its text, so a new Shade needs an entry here and a larger array size.
  static constexpr std::array<std::pair<std::string_view, S>, 2> values = {{{"light", S::Light}, {"dark", S::Dark}}};
};

namespace tallowen::json {
namespace {

// Has a member for each kind of value the writer is tested with, among them an enum, a variant, a
// map, free JSON and a list of records. The last key is given by hand with quotation marks in it,
// so that keys have to be escaped too.
struct Wide {
  std::string text;
  std::optional<std::string> maybe;
  std::int64_t number = 0;
  bool flag = false;
  Shade shade{};
  std::optional<Shade> maybe_shade;
  std::vector<std::int64_t> numbers;
  std::map<std::string, std::string> labels;
  std::variant<std::string, std::int64_t> either;
  Json loose;
  std::vector<Row> rows;
  static constexpr auto fields = std::make_tuple(
      field("text", &Wide::text), field("maybe", &Wide::maybe), field("number", &Wide::number),
      field("flag", &Wide::flag), field("shade", &Wide::shade), field("maybe_shade", &Wide::maybe_shade),
      field("numbers", &Wide::numbers), field("labels", &Wide::labels), field("either", &Wide::either),
      field("loose", &Wide::loose), field("rows", &Wide::rows).key("row \"list\""));
};

// The text written straight from the records is the JSON tree's text, byte
// for byte, for every kind of value and for text that needs escaping.
TEST(ResultWriting, WritesTheSameTextAsTheJsonTree) {
  // The last text is built with its length of 6, since a plain literal would end at the zero byte.
  std::vector<std::string> texts = {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF",
                                    "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "a\"b\\c/d", std::string("nul\0in", 6)};
  // Runs through all 128 ASCII characters, control characters included. The brackets put plain
  // text on both sides, which would reveal a character that is lost or swallows its neighbour.
  for (int c = 0; c < 0x80; ++c) texts.push_back("<" + std::string(1, static_cast<char>(c)) + ">");
  for (const auto& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    // The tree's dump is the reference, so no escaped text has to be written out by hand.
    EXPECT_EQ(write_text(text), OJson(text).dump());
  }

  // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 does not
  // fit a signed literal. The labels are given as b, a but the map sorts them, so a is written
  // first.
  Wide wide{"tab\there", std::nullopt, -9223372036854775807 - 1, true, Shade::Dark, Shade::Light,
            {0, 7, 9223372036854775807}, {{"b", "2"}, {"a", "1\n"}}, std::int64_t{3},
            Json::parse(R"({"z":1.5,"a":[null,"x"]})"), {{"Ann", std::nullopt, 40, true}, {"B\u00e9", "Bee", {}, false}}};
  EXPECT_EQ(write_text(wide), to_json_value(wide).dump());
  // The second round takes the other branch of these members: the absent text is now present, the
  // present shade absent, the variant holds its other type, and the list and the map are empty.
  wide.maybe = "\x7F\x1F";
  wide.maybe_shade.reset();
  wide.either = std::string("text");
  wide.numbers.clear();
  wide.labels.clear();
  EXPECT_EQ(write_text(wide), to_json_value(wide).dump());
}

// The indented text written straight from the records is the JSON tree's
// indented text, byte for byte, also when it stands inside a larger value
// (its lines after the first indented further).
TEST(ResultWriting, WritesTheSameIndentedTextAsTheJsonTree) {
  Wide wide{"tab\there", std::nullopt, -9223372036854775807 - 1, true, Shade::Dark, Shade::Light,
            {0, 7, 9223372036854775807}, {{"b", "2"}, {"a", "1\n"}}, std::int64_t{3},
            Json::parse(R"({"z":1.5,"a":[null,"x",{}]})"), {{"Ann", std::nullopt, 40, true}, {"B\u00e9", "Bee", {}, false}}};
  // The default record covers empty lists and maps, which the indented form must print as the tree
  // does. loose is set to an object so that an empty object is covered as well.
  Wide empty{};
  empty.loose = Json::object();
  for (const Wide* value : {&wide, &empty}) {
    std::string alone;
    // The function appends, so it starts from an empty string here and continues a prepared text
    // below.
    append_json_pretty(alone, *value);
    EXPECT_EQ(alone, to_json_value(*value).dump(2));
    OJson outer = OJson::object();
    outer["inner"] = OJson::array({to_json_value(*value)});
    // Ends with the indentation of the first line, because the call adds the extra indentation to
    // the lines after the first only.
    std::string nested = "{\n  \"inner\": [\n    ";
    // The value sits in an array inside an object, two levels of two spaces each, hence 4.
    append_json_pretty(nested, *value, 4);
    nested += "\n  ]\n}";
    EXPECT_EQ(nested, outer.dump(2));
  }
  std::string text;
  // The indented writer refuses broken text too, with the same exception type.
  EXPECT_THROW(append_json_pretty(text, std::string("\xC3(")), nlohmann::json::type_error);
}

// Text that is not UTF-8 is refused as the JSON tree refuses it.
TEST(ResultWriting, RefusesTextThatIsNotUtf8LikeTheJsonTree) {
  const std::string_view broken[] = {"\xC0\x80",         "\xC1\xBF",     "\xE0\x80\x80", "\xED\xA0\x80",
                                     "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80",
                                     "\xBF",             "\xC3",         "\xE2\x82",     "\xF0\x9F\x98",
                                     "ok\xC3(",          "\xE2\x28\xA1",   "\xFF",         "\xFE"};
  for (const auto text : broken) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    // Checks the reference first: it proves that the tree really refuses each entry, so the list
    // cannot hold valid text by mistake. The tree throws when it is dumped.
    EXPECT_THROW(OJson(std::string(text)).dump(), nlohmann::json::type_error);
    // The same exception type matters to callers that catch the error without knowing which way
    // the text was written.
    EXPECT_THROW(write_text(std::string(text)), nlohmann::json::type_error);
  }
}

struct Item {
  std::string a;
  std::int64_t n = 0;
  // Lets the streamed and the whole reading be compared member by member, here and through the
  // vector in Batch.
  bool operator==(const Item&) const = default;
  static constexpr std::string_view record_name = "Item";
  // Set on the record, so a repeated key is still refused when the rules of the text allow
  // repeats.
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(field("a", &Item::a), field("n", &Item::n));
};

struct Batch {
  std::string name;
  std::vector<Item> items;
  // Compares the list as well, so lost, doubled or swapped elements are noticed.
  bool operator==(const Batch&) const = default;
  static constexpr std::string_view record_name = "Batch";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(field("name", &Batch::name), field("items", &Batch::items));
};

// Reading a long list element by element accepts and refuses what reading
// the whole text does, and gives the same record.
TEST(WholeTexts, AListReadElementByElementReadsAsTheWholeText) {
  // Builds 130 nested arrays under a key that Item does not know. The test does not say whether
  // such depth is accepted; it asks that both ways of reading decide alike.
  std::string deep = R"({"name":"b","items":[{"a":"x","n":1,"deep":)";
  for (int i = 0; i < 130; ++i) deep += "[";
  for (int i = 0; i < 130; ++i) deep += "]";
  deep += "}]}";
  // The texts vary what surrounds the list as well as its elements: items before name, the record
  // in array form, a repeated list, a list that is no list, and texts that are cut off or carry a
  // byte-order mark.
  const std::string texts[] = {
      R"({"name":"b","items":[{"a":"x","n":1},["y",2]]})",
      R"( ["b",[{"a":"x","n":1},{"n":2,"a":"y"}]] )",
      R"({"items":[{"a":"x","n":1}],"name":"b"})",
      R"({"name":"b","items":[]})",
      R"({"name":"b","items":[{"a":"x","n":1,"skipped":[[{"k":1,"k":2}]]}]})",
      R"({"name":"b","items":[{"a":"x","a":"z","n":1}]})",
      R"({"name":"b","items":[{"a":"x","n":1}],"items":[]})",
      R"({"name":"b","name":"c","items":[{"a":"x","n":1}]})",
      R"({"name":"b","items":[{"a":"x"}]})",
      R"({"name":"b","items":[{"a":"x","n":1.5}]})",
      R"({"name":"b","items":5})",
      R"({"name":"b","items":null})",
      R"({"name":"b","items":[{"a":"x","n":1},]})",
      R"({"name":"b","items":[{"a":"x","n":1}])",
      R"({"name":"b","items":[{"a":"\ud800","n":1}]})",
      R"({"name":"b"})",
      "\xEF\xBB\xBF{\"name\":\"b\",\"items\":[]}",
      deep,
  };
  TextRules rules;
  // Leaves repeated keys to the records' own flags. The repeated k inside a skipped value is then
  // no reason to refuse, while a repeated a or name still is.
  rules.refuse_repeated_keys = false;
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    const auto whole = read_text<Batch>(text, rules);
    const auto streamed = read_text_streaming(text, &Batch::items, rules);
    // On a mismatch the message shows why the whole reading refused the text, or nothing if it
    // accepted it.
    ASSERT_EQ(streamed.has_value(), whole.has_value()) << (whole ? "" : whole.error());
    if (whole) {
      EXPECT_EQ(*streamed, *whole);
    } else {
      // Asks for some reason but not for the same wording; the next test compares the wording for
      // one refused element.
      EXPECT_FALSE(streamed.error().empty());
    }
  }
  // With repeated keys refused anywhere, as read_text refuses them.
  EXPECT_FALSE(read_text_streaming(std::string(R"({"name":"b","items":[{"a":"x","n":1,"z":1,"z":2}]})"),
                                   &Batch::items));
  // The counterpart without repeated keys passes under the same default rules, so the refusal
  // above comes from the repeat.
  EXPECT_TRUE(read_text_streaming(std::string(R"({"name":"b","items":[{"a":"x","n":1}]})"), &Batch::items));
}

// Elements handed over one by one come in list order after a hint of their
// number, and the answer's list is left empty.
TEST(WholeTexts, AListReadElementByElementIsHandedOverInOrder) {
  struct Case {
    std::string text;
    // A list and not a single number, so the comparison also fails if the hint is given twice or
    // not at all. An empty list still gives one hint, of 0.
    std::vector<std::size_t> hints;
    std::vector<std::string> taken;
  };
  const std::vector<Case> cases = {
      {R"({"name":"b","items":[{"a":"x","n":1},["y",2],{"a":"z","n":3}]})", {3}, {"x", "y", "z"}},
      {R"({"name":"b","items":[]})", {0}, {}},
  };
  TextRules rules;
  // Repeats are allowed here, as in the comparison of the two ways of reading.
  rules.refuse_repeated_keys = false;
  for (const Case& c : cases) {
    std::vector<std::size_t> hints;
    std::vector<std::string> taken;
    const auto read = read_text_streaming<Batch, Item>(
        c.text, &Batch::items, rules, [&](std::size_t count) { hints.push_back(count); },
        [&](Item&& item) { taken.push_back(item.a); });
    ASSERT_TRUE(read) << read.error();
    // Fields other than the list are still filled in the returned record.
    EXPECT_EQ(read->name, "b");
    EXPECT_TRUE(read->items.empty());
    EXPECT_EQ(hints, c.hints) << c.text;
    EXPECT_EQ(taken, c.taken) << c.text;
  }
  // A refused element ends the reading with the reason the whole text gives.
  const std::string bad = R"({"name":"b","items":[{"a":"x","n":1},{"a":"y","n":1.5},{"a":"z","n":3}]})";
  std::vector<std::string> taken;
  const auto refused = read_text_streaming<Batch, Item>(
      bad, &Batch::items, rules, [](std::size_t) {}, [&](Item&& item) { taken.push_back(item.a); });
  ASSERT_FALSE(refused);
  // The wording is equal to that of the whole reading, so a caller can change from one to the
  // other without changing its messages.
  EXPECT_EQ(refused.error(), read_text<Batch>(bad, rules).error());
  // x was handed over before y was refused, and z was not reached. A caller must therefore expect
  // to have received elements of a text that is refused in the end.
  EXPECT_EQ(taken, (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace tallowen::json
