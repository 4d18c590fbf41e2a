// Reading query rows into records: the field types, their NULL rules, and
// the reads that fail with the database error.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infrastructure/database/records.hpp"

namespace tallowen::db {
namespace {

// The initial -1 and true differ from the 0 and false that a NULL reads as, so the NULL test fails
// if a reader merely leaves a member untouched.
struct Sample {
  std::string text;
  std::optional<std::string> maybe_text;
  std::int64_t number = -1;
  std::optional<std::int64_t> maybe_number;
  bool flag = true;
  // Each entry ties a column name to the member it fills. Columns are found by this name, not by
  // position, so the text must match the query's alias exactly, letter case included.
  static constexpr auto fields = std::make_tuple(
      field("text", &Sample::text), field("maybe_text", &Sample::maybe_text), field("number", &Sample::number),
      field("maybe_number", &Sample::maybe_number), field("flag", &Sample::flag));
};

enum class Shade { Light, Dark };

}  // namespace
}  // namespace tallowen::db

// The specialization stands outside tallowen::db because C++ allows it only in a namespace that
// encloses tallowen::fields. It must also come before the first use that would instantiate
// EnumTexts for Shade.
template <>
struct tallowen::fields::EnumTexts<tallowen::db::Shade> {
  // The table serves both directions: reading accepts exactly these texts, and binding Shade::Dark
  // as a parameter sends "dark".
  static constexpr std::array<std::pair<std::string_view, tallowen::db::Shade>, 2> values = {
      {{"light", tallowen::db::Shade::Light}, {"dark", tallowen::db::Shade::Dark}}};
};

namespace tallowen::db {
namespace {

struct Shaded {
  Shade shade = Shade::Light;
  std::optional<Shade> maybe_shade;
  static constexpr auto fields =
      std::make_tuple(field("shade", &Shaded::shade), field("maybe_shade", &Shaded::maybe_shade));
};

// All tests of a suite share one in-memory connection. They only run SELECTs that name no table,
// so no test leaves anything behind for the next. The parameterized suite derived from this
// fixture opens its own connection again, after TearDownTestSuite has reset the pointer.
class RecordReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto conn = Connection::open(":memory:");
    ASSERT_TRUE(conn);
    db_ = std::move(*conn);
  }
  static void TearDownTestSuite() { db_.reset(); }

  static std::unique_ptr<Connection> db_;
};

std::unique_ptr<Connection> RecordReading::db_;

TEST_F(RecordReading, NullsReadAsEmptyZeroFalseOrAbsent) {
  auto rows = query_all<Sample>(
      *db_, "SELECT NULL AS text, NULL AS maybe_text, NULL AS number, NULL AS maybe_number, NULL AS flag");
  ASSERT_TRUE(rows) << rows.error().diagnostic();
  ASSERT_EQ(rows->size(), 1u);
  const auto& r = (*rows)[0];
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.maybe_text, std::nullopt);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.maybe_number, std::nullopt);
  EXPECT_FALSE(r.flag);
}

TEST_F(RecordReading, ValuesReadAsStoredWhateverTheColumnOrder) {
  // The columns come in the reverse of the field order, with one that no field names, so a reader
  // going by position would fail. The parameters bind in column order: -7 goes to flag, 0 to
  // maybe_number, and the largest 64-bit integer to number.
  auto rows = query_all<Sample>(*db_,
                                "SELECT ? AS flag, ? AS maybe_number, ? AS number, ? AS maybe_text, ? AS text, "
                                "'unused' AS extra",
                                std::int64_t{-7}, std::int64_t{0}, std::int64_t{9223372036854775807}, "",
                                "Kedai Ah Hock \xe2\x80\x94 \xe5\x92\x96\xe5\x95\xa1 \xf0\x9f\x98\x80");
  ASSERT_TRUE(rows) << rows.error().diagnostic();
  ASSERT_EQ(rows->size(), 1u);
  const auto& r = (*rows)[0];
  EXPECT_EQ(r.text, "Kedai Ah Hock \xe2\x80\x94 \xe5\x92\x96\xe5\x95\xa1 \xf0\x9f\x98\x80");
  EXPECT_EQ(r.maybe_text, std::optional<std::string>(""));  // empty text is not absent
  EXPECT_EQ(r.number, 9223372036854775807);
  EXPECT_EQ(r.maybe_number, std::optional<std::int64_t>(0));  // zero is not absent
  EXPECT_TRUE(r.flag);                                        // any non-zero value is true
}

struct Flag {
  bool flag = false;
  static constexpr auto fields = std::make_tuple(field("flag", &Flag::flag));
};

TEST_F(RecordReading, BooleanIsTrueForEveryNonZeroInteger) {
  // The last value is the smallest 64-bit integer, built from two literals that fit. Its low 32
  // bits are all zero, so a reader that narrowed it to 32 bits before testing it would wrongly
  // give false.
  auto rows =
      query_all<Flag>(*db_, "SELECT column1 AS flag FROM (VALUES (0), (1), (2), (-1), (-9223372036854775807 - 1))");
  ASSERT_TRUE(rows) << rows.error().diagnostic();
  std::vector<bool> flags;
  for (const auto& r : *rows) flags.push_back(r.flag);
  EXPECT_EQ(flags, (std::vector<bool>{false, true, true, true, true}));
}

// Each query returns one row that the Sample reader must refuse.
struct BadRow {
  const char* name;
  const char* sql;
  bool first_row_reads = false;  // only a later row is bad
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from RecordReading.
class RecordReadingRefuses : public RecordReading, public ::testing::WithParamInterface<BadRow> {};

TEST_P(RecordReadingRefuses, WithTheDatabaseErrorAndNoRecord) {
  auto rows = query_all<Sample>(*db_, GetParam().sql);
  // The streamed size() is evaluated only when the assertion fails, which is when rows holds a
  // list.
  ASSERT_FALSE(rows) << "read " << rows->size() << " records";
  EXPECT_EQ(rows.error().kind, AppError::Kind::Database);
  EXPECT_EQ(rows.error().code(), "database");
  EXPECT_EQ(rows.error().text(), "The local database could not complete the operation.");

  auto first = query_optional<Sample>(*db_, GetParam().sql);
  // SecondRowBad separates the two reads: query_all reaches the 1.5 in row two and returns an
  // error for the whole list, while query_optional returns row one and never meets it.
  if (GetParam().first_row_reads) {
    EXPECT_TRUE(first && *first) << "the optional read looks at the first row only";
  } else {
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind, AppError::Kind::Database);
  }
}

// This is a macro because adjacent string literals join only at compile time. It supplies three
// readable columns, so the fault lies in text or number; a case with its fault in one of these
// three spells out its whole row.
#define GOOD_REST "'t' AS maybe_text, 1 AS maybe_number, 1 AS flag"

// Reads go by the stored type and never convert: 2.0 is refused for an integer though it is whole,
// '12' though it looks like a number, and the blob x'41' though its byte is valid text. In
// x'41c328' the byte c3 needs a continuation byte, and 28 is not one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReadingRefuses,
    ::testing::Values(
        BadRow{"RealInInteger", "SELECT 't' AS text, 1.5 AS number, " GOOD_REST},
        BadRow{"WholeRealInInteger", "SELECT 't' AS text, 2.0 AS number, " GOOD_REST},
        BadRow{"RealInOptionalInteger", "SELECT 't' AS text, 1 AS number, 't' AS maybe_text, 0.5 AS maybe_number, "
                                        "1 AS flag"},
        BadRow{"RealInBoolean", "SELECT 't' AS text, 1 AS number, 't' AS maybe_text, 1 AS maybe_number, "
                                "1.0 AS flag"},
        BadRow{"IntegerInText", "SELECT 42 AS text, 1 AS number, " GOOD_REST},
        BadRow{"IntegerInOptionalText", "SELECT 't' AS text, 1 AS number, 7 AS maybe_text, 1 AS maybe_number, "
                                        "1 AS flag"},
        BadRow{"TextInInteger", "SELECT 't' AS text, '12' AS number, " GOOD_REST},
        BadRow{"TextInBoolean", "SELECT 't' AS text, 1 AS number, 't' AS maybe_text, 1 AS maybe_number, "
                                "'true' AS flag"},
        BadRow{"BlobInText", "SELECT x'41' AS text, 1 AS number, " GOOD_REST},
        BadRow{"BlobInInteger", "SELECT 't' AS text, x'01' AS number, " GOOD_REST},
        BadRow{"InvalidUtf8Text", "SELECT CAST(x'41c328' AS TEXT) AS text, 1 AS number, " GOOD_REST},
        BadRow{"InvalidUtf8OptionalText", "SELECT 't' AS text, 1 AS number, CAST(x'ff' AS TEXT) AS maybe_text, "
                                          "1 AS maybe_number, 1 AS flag"},
        BadRow{"MissingColumn", "SELECT 't' AS text, 't' AS maybe_text, 1 AS maybe_number, 1 AS flag"},
        BadRow{"ColumnNamedInAnotherCase", "SELECT 't' AS Text, 1 AS number, " GOOD_REST},
        // The first row reads; the second fails, and no partial list comes back.
        BadRow{"SecondRowBad", "SELECT 't' AS text, 1 AS number, " GOOD_REST
                               " UNION ALL SELECT 't', 1.5, 't', 1, 1",
               true}),
    [](const auto& info) { return std::string(info.param.name); });

#undef GOOD_REST

TEST_F(RecordReading, SingleValuesFollowTheSameRules) {
  // The first * unwraps the result and the second the optional row value. A NULL is therefore a
  // present value of 0, while a query without rows gives an empty optional, which the third check
  // sees after a single *.
  EXPECT_EQ(**query_value<std::int64_t>(*db_, "SELECT NULL"), 0);
  EXPECT_EQ(**query_value<std::string>(*db_, "SELECT NULL"), "");
  EXPECT_FALSE(*query_value<std::int64_t>(*db_, "SELECT 1 WHERE 0")) << "no row is no value";
  for (const char* sql : {"SELECT 1.5", "SELECT x'00'", "SELECT 'ten'"}) {
    SCOPED_TRACE(sql);
    auto v = query_value<std::int64_t>(*db_, sql);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind, AppError::Kind::Database);
  }
}

TEST_F(RecordReading, AnEnumerationReadsOnlyItsOwnTexts) {
  auto read = query_optional<Shaded>(*db_, "SELECT 'dark' AS shade, NULL AS maybe_shade");
  ASSERT_TRUE(read) << read.error().diagnostic();
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->shade, Shade::Dark);
  EXPECT_EQ((*read)->maybe_shade, std::nullopt);
  read = query_optional<Shaded>(*db_, "SELECT 'light' AS shade, 'dark' AS maybe_shade");
  ASSERT_TRUE(read) << read.error().diagnostic();
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->shade, Shade::Light);
  EXPECT_EQ((*read)->maybe_shade, Shade::Dark);
  // A plain enumeration refuses NULL, unlike plain text or a plain integer, which turn it into ""
  // or 0. The optional one admits NULL but still refuses an unknown text such as 'dusk'.
  for (const char* sql : {"SELECT 'Dark' AS shade, NULL AS maybe_shade", "SELECT '' AS shade, NULL AS maybe_shade",
                          "SELECT NULL AS shade, NULL AS maybe_shade", "SELECT 1 AS shade, NULL AS maybe_shade",
                          "SELECT 'dark' AS shade, 'dusk' AS maybe_shade"}) {
    SCOPED_TRACE(sql);
    auto bad = query_optional<Shaded>(*db_, sql);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, AppError::Kind::Database);
  }
}

TEST_F(RecordReading, AnEnumerationBindsAsItsText) {
  EXPECT_EQ(**query_value<std::string>(*db_, "SELECT ?", Shade::Dark), "dark");
}

struct Utf8Case {
  const char* name;
  // A std::string carries its own length, so the EmbeddedNul case can pass all three bytes of
  // "a\0b"; built from a plain literal it would stop after the "a".
  std::string bytes;
  bool valid;
};

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, AcceptsOnlyWellFormedText) { EXPECT_EQ(valid_utf8(GetParam().bytes), GetParam().valid); }

// Several cases sit on either side of a limit: f4 8f bf bf is U+10FFFF, the last code point, and
// f4 90 80 80 would be the one after it. The overlong forms spend more bytes than the code point
// needs, as c0 af does for a slash. "\xc3" and "a" are separate literals because the hex escape
// would otherwise take the letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Check,
    ::testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "Invoice #42", true},
                      Utf8Case{"EmbeddedNul", std::string("a\0b", 3), true},
                      Utf8Case{"TwoBytes", "\xc3\xa9", true}, Utf8Case{"ThreeBytes", "\xe5\x92\x96", true},
                      Utf8Case{"FourBytes", "\xf0\x9f\x98\x80", true},
                      Utf8Case{"HighestCodePoint", "\xf4\x8f\xbf\xbf", true},
                      Utf8Case{"LoneContinuation", "\x80", false}, Utf8Case{"TruncatedAtEnd", "ab\xe5\x92", false},
                      Utf8Case{"MissingContinuation", "\xc3" "a", false},
                      Utf8Case{"OverlongSlash", "\xc0\xaf", false}, Utf8Case{"OverlongNul", "\xe0\x80\x80", false},
                      Utf8Case{"Surrogate", "\xed\xa0\x80", false},
                      Utf8Case{"AboveHighestCodePoint", "\xf4\x90\x80\x80", false},
                      Utf8Case{"FiveByteLead", "\xf8\x88\x80\x80\x80", false},
                      Utf8Case{"ByteFF", "\xff", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallowen::db
