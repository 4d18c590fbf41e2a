/*
 * Checks apply_field_rules, which walks the field list a record declares, cleans the values in
 * place and stops at the first fault. Small records made for these tests declare their rules
 * beside their members, and good() supplies one that passes. The refusal cases spoil a fresh copy
 * of it and compare the error's kind, key and message. Further records cover fields that are
 * passed by and rules that do not fit their member's type.
 */
#include "domain/validation/field_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallowen::validation {
namespace {

using fields::field;

// Stands as an element of NoteInput::lines, so its rules are reached through the outer record.
struct LineInput {
  std::string item_id;
  std::int64_t amount_minor = 0;

  using I = LineInput;
  // The list must follow the members it names: a static member's initializer sees just what the
  // class has declared above it.
  static constexpr auto fields = std::make_tuple(field("item_id", &I::item_id).as(fields::id()),
                                                 field("amount_minor", &I::amount_minor).as(fields::amount()));
};

// Holds plain and optional texts, a nested list of records and a list of texts, so that one walk
// meets all these shapes.
struct NoteInput {
  std::string company_id;
  std::string title;
  std::string issue_date;
  std::optional<std::string> due_date;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::optional<std::string> footer_html;
  std::optional<std::string> logo;
  std::string untouched;
  std::vector<LineInput> lines;
  std::vector<std::string> tags;

  using I = NoteInput;
  // "untouched" has no rule and must come out as it went in. "lines" has none either, but its
  // elements bring a list of their own. The limits are small so that short texts can break them.
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("title", &I::title).as(fields::single_line(10)),
      field("issue_date", &I::issue_date).as(fields::date()), field("due_date", &I::due_date).as(fields::date()),
      field("reference", &I::reference).as(fields::single_line(5)), field("notes", &I::notes).as(fields::multi_line(12)),
      field("footer_html", &I::footer_html).as(fields::rich_text(100)), field("logo", &I::logo).as(fields::image()),
      field("untouched", &I::untouched), field("lines", &I::lines), field("tags", &I::tags).as(fields::single_line(4)));
};

// Passes the rules but is not yet clean: several texts carry outer white space and two optional
// ones are blank, so the first test can see the cleaning. A refusal case changes it in one or two
// places.
NoteInput good() {
  NoteInput input;
  input.company_id = " c1 ";
  input.title = "  Title ";
  input.issue_date = " 2026-02-28 ";
  input.due_date = "  ";
  input.reference = "  ";
  input.notes = " two\nlines ";
  input.footer_html = "<b>Thanks</b>";
  input.untouched = "  kept\t as sent ";
  input.lines = {{" i1 ", 5}};
  input.tags = {" red ", "blue"};
  return input;
}

TEST(FieldRules, CleanEveryDeclaredFieldInPlaceAndLeaveTheOthers) {
  NoteInput input = good();
  ASSERT_TRUE(apply_field_rules(input).has_value());
  EXPECT_EQ(input.company_id, "c1");  // an id is read trimmed, as every text
  EXPECT_EQ(input.title, "Title");
  EXPECT_EQ(input.issue_date, "2026-02-28");
  // A blank optional text becomes absent, not an empty text, and its date rule does not refuse it.
  EXPECT_EQ(input.due_date, std::nullopt);
  EXPECT_EQ(input.reference, std::nullopt);
  EXPECT_EQ(input.notes, "two\nlines");
  // The outer spaces and the tab would not survive a text rule.
  EXPECT_EQ(input.untouched, "  kept\t as sent ");
  EXPECT_EQ(input.lines[0].item_id, "i1");
  EXPECT_EQ(input.tags, (std::vector<std::string>{"red", "blue"}));  // each text of a list by the list's rule
}

// A field whose rule its use case applies itself: passed by, alone or in a
// nested record, while its declared rule stays readable.
struct LabelInput {
  std::string label;
  std::string code;
  using I = LabelInput;
  // Both fields have the same limit, so a difference in how they are treated can come from
  // checked_apart() alone.
  static constexpr auto fields = std::make_tuple(field("label", &I::label).as(fields::single_line(4)).checked_apart(),
                                                 field("code", &I::code).as(fields::single_line(4)));
};

struct StampInput {
  LabelInput stamp;
  std::vector<std::string> options;
  using I = StampInput;
  static constexpr auto fields = std::make_tuple(
      field("stamp", &I::stamp), field("options", &I::options).as(fields::single_line(3)).checked_apart());
};

TEST(FieldRules, PassByAFieldCheckedApart) {
  // The empty label, the blank option and the eight-character option would all be refused if their
  // declared rules were applied.
  StampInput input{{"", " ab "}, {" ", "too long"}};
  ASSERT_TRUE(apply_field_rules(input).has_value());
  EXPECT_EQ(input.stamp.label, "");
  EXPECT_EQ(input.stamp.code, "ab");  // the record's other fields keep their rules
  EXPECT_EQ(input.options, (std::vector<std::string>{" ", "too long"}));
  // The label now exceeds its limit of 4 and stands before the code, yet the error must name the
  // code.
  input.stamp.label = "far too long";
  input.stamp.code = "";
  const auto refused = apply_field_rules(input);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().field(), "code");
  // checked_apart() leaves the declared rule equal to one written without it, so the use case can
  // still read its limit from the record.
  EXPECT_EQ(fields::rule_of<&LabelInput::label>, fields::single_line(4));
  EXPECT_EQ(fields::rule_of<&StampInput::options>, fields::single_line(3));
}

// The key in the error is the camel-case form of the declared name, company_id giving companyId. A
// fault in a nested record answers with the inner key alone, itemId, without the list's name or a
// position.
TEST(FieldRules, RefuseTheFirstFieldAtFaultByItsKey) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(NoteInput&);
    const char* field;
    const char* message;
  };
  // The texts sit just past their limits: "eleven char" has 11 characters against 10, "thirteen
  // char" 13 against 12. The last row breaks title and notes together and expects title, which is
  // declared first.
  const Case cases[] = {
      {"blank id", [](NoteInput& i) { i.company_id = " "; }, "companyId", "This field is required."},
      {"long id", [](NoteInput& i) { i.company_id = std::string(65, 'a'); }, "companyId", "Use 64 characters or fewer."},
      {"long line", [](NoteInput& i) { i.title = "eleven char"; }, "title", "Use 10 characters or fewer."},
      {"line break in a line", [](NoteInput& i) { i.title = "a\nb"; }, "title",
       "Remove control characters from this field."},
      {"bad date", [](NoteInput& i) { i.issue_date = "2026-02-30"; }, "issueDate", "Use a valid ISO date."},
      {"bad optional date", [](NoteInput& i) { i.due_date = "tomorrow"; }, "dueDate", "Use a valid ISO date."},
      {"long optional line", [](NoteInput& i) { i.reference = "123456"; }, "reference", "Use 5 characters or fewer."},
      {"NUL in notes", [](NoteInput& i) { i.notes = std::string("a\0b", 3); }, "notes",
       "Remove control characters from this field."},
      {"long notes", [](NoteInput& i) { i.notes = "thirteen char"; }, "notes", "Use 12 characters or fewer."},
      {"unsafe rich text", [](NoteInput& i) { i.footer_html = "<script>x</script>"; }, "footerHtml",
       "Rich text contains an unsupported or unsafe element."},
      {"not an image", [](NoteInput& i) { i.logo = "data:text/plain;base64,AAAA"; }, "logo",
       "Use a PNG, JPEG, or WebP image."},
      {"nested id", [](NoteInput& i) { i.lines.push_back({"", 1}); }, "itemId", "This field is required."},
      {"nested amount", [](NoteInput& i) { i.lines[0].amount_minor = std::int64_t{1} << 62; }, "amountMinor",
       "This amount is too large."},
      {"long text in a list", [](NoteInput& i) { i.tags.push_back("green"); }, "tags", "Use 4 characters or fewer."},
      {"blank text in a list", [](NoteInput& i) { i.tags.push_back(" "); }, "tags", "This field is required."},
      {"first of two faults", [](NoteInput& i) { i.title = ""; i.notes = std::string("\0", 1); }, "title",
       "This field is required."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, because the rules write into it and the fault of one case must
    // not reach the next.
    NoteInput input = good();
    c.spoil(input);
    auto status = apply_field_rules(input);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind, AppError::Kind::Validation);
    EXPECT_EQ(status.error().field(), c.field);
    EXPECT_EQ(status.error().message, c.message);
  }
}

// A text rule on a bool: it compiles, and the mismatch is answered when the rules are applied.
struct MisfitInput {
  bool flag = false;
  static constexpr auto fields = std::make_tuple(field("flag", &MisfitInput::flag).as(fields::single_line(3)));
};

// The opposite mismatch, an amount rule on a text.
struct AmountOnText {
  std::string text;
  static constexpr auto fields = std::make_tuple(field("text", &AmountOnText::text).as(fields::amount()));
};

TEST(FieldRules, ARuleThatDoesNotFitItsFieldIsAProgrammingFault) {
  MisfitInput misfit;
  // Internal and not Validation, since no value a user could enter would make the rule fit.
  EXPECT_EQ(apply_field_rules(misfit).error().kind, AppError::Kind::Internal);
  AmountOnText text;
  EXPECT_EQ(apply_field_rules(text).error().kind, AppError::Kind::Internal);
}

}  // namespace
}  // namespace tallowen::validation
