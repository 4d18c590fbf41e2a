/*
 * Checks how JSON text is read into typed records and how rows are written back as JSON. read()
 * parses a text strictly, then reads the value against the record's input_fields and yields an
 * error message or nothing; the tests feed it records declared here with required, optional,
 * defaulted and nested fields. The result-writing test goes the other way, from database-style
 * fields to text.
 */
#include <gtest/gtest.h>

#include "commands/json_input.hpp"
#include "commands/json_output.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::cmd {
namespace {

struct Allocation {
  std::string invoice_id;
  std::int64_t amount_minor = 0;
  static constexpr std::string_view record_name = "Allocation";
  static constexpr auto input_fields =
      std::make_tuple(required("invoiceId", &Allocation::invoice_id), required("amountMinor", &Allocation::amount_minor));
};

struct Payment {
  std::string company_id;
  std::optional<std::string> reference;
  std::vector<Allocation> allocations;
  // defaulted() is given no value of its own, so this initializer is what an input without `limit`
  // ends up with.
  std::int64_t limit = 50;
  bool archived = false;
  static constexpr std::string_view record_name = "Payment";
  // The order here is the order of the array form and of the search for missing fields: {} is
  // answered with `companyId`. Defaulted fields stand last, so the array form can leave them off,
  // while an optional one still needs its element: ["c",null,[]] is read, ["c",[]] is refused.
  static constexpr auto input_fields = std::make_tuple(
      required("companyId", &Payment::company_id), optional("reference", &Payment::reference),
      required("allocations", &Payment::allocations), defaulted("limit", &Payment::limit),
      defaulted("archived", &Payment::archived));
};

struct Strict {
  std::string a;
  static constexpr std::string_view record_name = "Strict";
  // Opts in to refusing repeats of the record's own keys; Payment lacks it and lets the last value
  // win.
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto input_fields = std::make_tuple(required("a", &Strict::a));
};

struct Row {
  std::string first_name;
  std::optional<std::string> nick_name;
  std::optional<std::int64_t> age_years;
  bool is_active = true;
  // Named in snake case; the writer turns the names into camel case, so first_name comes out as
  // firstName.
  static constexpr auto fields = std::make_tuple(
      db::field("first_name", &Row::first_name), db::field("nick_name", &Row::nick_name),
      db::field("age_years", &Row::age_years), db::field("is_active", &Row::is_active));
};

// Parses and reads one record the way the dispatcher does.
template <class R>
std::optional<std::string> read(std::string_view text, R& out) {
  // Success gives back no value; otherwise the text is the message of the parser or of the reader.
  auto parsed = json::parse_strict(text);
  if (auto* reason = std::get_if<std::string>(&parsed)) return *reason;
  auto& doc = std::get<json::ParsedJson>(parsed);
  // Points into doc rather than copying, so doc has to outlive the read_value call.
  ReadContext ctx{&doc.duplicate_key_objects};
  auto err = read_value(doc.value, out, ctx, Path{});
  if (err) return err->message;
  return std::nullopt;
}

struct Case {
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
    EXPECT_NE(err->find(c.message_part), std::string::npos) << *err;
  }
}

// Numbers for an i64 must be written as integers, so 12.0 is refused like 12.5. The limit
// 9223372036854775808 is one more than the type can hold. Nested records may mix both forms within
// one list: the object with -12 stands beside ["j",5].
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
  EXPECT_EQ(p.limit, 50);
  EXPECT_FALSE(p.archived);
  ASSERT_EQ(p.allocations.size(), 1u);
  EXPECT_EQ(p.allocations[0].invoice_id, "j");
  EXPECT_EQ(p.allocations[0].amount_minor, 5);

  Payment later_wins;
  ASSERT_FALSE(read(R"({"companyId":"a","companyId":"c","allocations":[]})", later_wins));
  EXPECT_EQ(later_wins.company_id, "c");
}

// read() returns a message for a refusal, so EXPECT_TRUE here expects an error.
TEST(InputRecordReading, RecordsCanRefuseRepeatedKeys) {
  Strict s;
  EXPECT_TRUE(read(R"({"a":"x","a":"y"})", s));
  EXPECT_FALSE(read(R"({"a":"x","b":{"c":1,"c":2}})", s)) << "a repeat inside a skipped value is not the record's";
}

TEST(ResultWriting, WritesEveryKeyInOrderWithNullForAbsentValues) {
  std::vector<Row> rows{{"Ann", std::nullopt, 40, true}};
  // After the rows come total, limit and offset, so 1 is the total and 50 the limit; the total is
  // given separately rather than counted from the rows.
  Page<Row> page{rows, 1, 50, 0};
  EXPECT_EQ(to_json_value(page).dump(),
            R"({"items":[{"firstName":"Ann","nickName":null,"ageYears":40,"isActive":true}],"total":1,"limit":50,"offset":0})");
}

}  // namespace
}  // namespace tallowen::cmd
