// Ordinary mistakes in a request are answered as what they are (a validation
// error naming the field, or not found), never as the database error, and a
// refused argument never repeats a large value back.

#include <functional>
#include <string>
#include <vector>

#include "application/catalog/catalog.hpp"
#include "application/credit_notes/credit_note_test_support.hpp"
#include "application/customers/customers.hpp"
#include "application/sales_documents/document_list.hpp"

namespace tallowen::testing::credit_notes {
namespace {

// Adds nothing to the fixture but a suite name of its own; the harness h, the company and the
// customer used below are set up outside this class.
class OrdinaryMistakesTest : public CreditNotesTest {};

TEST_F(OrdinaryMistakesTest, SearchTextsWithControlCharactersOrTooLongAreValidationErrors) {
  // The length is passed because a string built from the literal alone would end at the NUL.
  // "Acme", the NUL and "Trading" make 4 + 1 + 7 = 12 bytes.
  const std::string nul("Acme\0Trading", 12);
  // Fills in the rest of the customer list request, so that the cases differ in the search alone.
  const auto customers = [&](const std::string& search) {
    return Json{{"companyId", company}, {"search", search}, {"includeArchived", false}, {"limit", 25}, {"offset", 0}};
  };
  const std::string long_search(501, 'a');
  struct Case {
    const char* command;
    Json input;
    std::string expected;
  };
  // Expected texts are field name, colon and message, the form failure_of() gives back. The
  // wording has to be the same for the three lists.
  const std::vector<Case> cases = {
      {"document_list", {{"companyId", company}, {"kind", "invoice"}, {"search", nul}},
       "search: Remove control characters from this field."},
      {"customer_list", customers(nul), "search: Remove control characters from this field."},
      {"item_list", {{"companyId", company}, {"search", nul}}, "search: Remove control characters from this field."},
      {"document_list", {{"companyId", company}, {"kind", "invoice"}, {"search", long_search}},
       "search: Use 500 characters or fewer."},
      {"customer_list", customers(long_search), "search: Use 500 characters or fewer."},
      // Past the database's own pattern limit once escaped.
      {"item_list", {{"companyId", company}, {"search", std::string(60'000, '%')}},
       "search: Use 500 characters or fewer."},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.command, {{"input", c.input}});
    EXPECT_EQ(failure_of(r), c.expected) << c.command;
  }
  // A search of exactly the longest length is a search.
  auto r = h.call("customer_list", {{"input", customers(std::string(500, 'a'))}});
  EXPECT_TRUE(r.ok()) << r.text;
}

TEST_F(OrdinaryMistakesTest, EachListSearchIsTakenUpToTheLimitItsFieldDeclares) {
  struct Case {
    const char* command;
    fields::FieldRule rule;  // as the list's input declares it
    std::function<Json(const std::string&)> input;
  };
  // rule_of reads the rule from the member pointer, so the test checks the declared rule as well
  // as the command's behaviour; changing only one of them fails here.
  const std::vector<Case> cases = {
      {"customer_list", fields::rule_of<&tallowen::customers::ListCustomersInput::search>,
       [&](const std::string& search) {
         return Json{{"companyId", company}, {"search", search}, {"includeArchived", false}};
       }},
      {"document_list", fields::rule_of<&tallowen::sales_documents::ListDocumentsInput::search>,
       [&](const std::string& search) { return Json{{"companyId", company}, {"kind", "quote"}, {"search", search}}; }},
      {"item_list", fields::rule_of<&tallowen::catalog::ListItemsInput::search>,
       [&](const std::string& search) { return Json{{"companyId", company}, {"search", search}}; }},
  };
  std::string wide;
  // Each é takes two bytes in UTF-8, so these 500 characters are 1000 bytes and would be refused
  // if the limit counted bytes.
  for (int i = 0; i < 500; ++i) wide += "\u00e9";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(c.rule, fields::single_line(500));
    // At the limit, counted in characters of the trimmed text.
    for (const std::string& search : {std::string(500, 'a'), "  " + wide + "\t"}) {
      auto r = h.call(c.command, {{"input", c.input(search)}});
      EXPECT_TRUE(r.ok()) << r.text;
    }
    EXPECT_EQ(failure_of(h.call(c.command, {{"input", c.input(std::string(501, 'a'))}})),
              "search: Use 500 characters or fewer.");
    EXPECT_EQ(failure_of(h.call(c.command, {{"input", c.input(wide + "e")}})), "search: Use 500 characters or fewer.");
    // The line break sits inside the text, where trimming does not reach it.
    EXPECT_EQ(failure_of(h.call(c.command, {{"input", c.input("Acme\nTrading")}})),
              "search: Remove control characters from this field.");
  }
}

TEST_F(OrdinaryMistakesTest, ACreditLineIdOfAnotherNoteIsRefusedLikeADocumentLine) {
  const std::string invoice = issued_invoice();
  // Both notes are made from the same invoice, so the invoice cannot be the ground for refusing
  // the swapped line.
  const OJson first = created(invoice);
  const OJson second = created(invoice);
  Json input = save_input(second);
  // Puts the first note's line id into the second note's input. A save that matched lines by id
  // alone would change the first note's line.
  input["lines"][0]["id"] = first["lines"][0]["id"];
  auto r = save_note(input);
  EXPECT_EQ(failure_of(r), "lines: A line item belongs to another document. Reload the document and try again.");
  // The other note keeps its line.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT credit_note_id FROM credit_note_items WHERE id = ?",
                                   first["lines"][0]["id"].get<std::string>()),
            first["id"].get<std::string>());
}

TEST_F(OrdinaryMistakesTest, AnUnknownCompanyIsNotFound) {
  // The company is the part meant to fail in both requests. The code must be not_found; a failure
  // raised by the database would carry the code `database` instead.
  auto variable = h.call("contact_variable_save", {{"input",
                                                    {{"companyId", "no-such-company"},
                                                     {"label", "Region"},
                                                     {"variableKey", "region"},
                                                     {"variableType", "text"},
                                                     {"options", Json::array()}}}});
  EXPECT_TRUE(variable.failed()) << variable.text;
  EXPECT_EQ(variable.json["code"], "not_found") << variable.text;

  auto saved_template = h.call("invoice_template_save", {{"input",
                                                          {{"companyId", "no-such-company"},
                                                           {"documentType", "invoice"},
                                                           {"name", "Plain"},
                                                           {"htmlContent", "<p>{{document.number}}</p>"},
                                                           {"cssContent", ""}}}});
  EXPECT_TRUE(saved_template.failed()) << saved_template.text;
  EXPECT_EQ(saved_template.json["code"], "not_found") << saved_template.text;
}

TEST_F(OrdinaryMistakesTest, TextsWrittenInABoxOfSeveralLinesKeepTheirLineBreaks) {
  // Holds a CRLF and a tab. The comparison at the end is exact, so neither may be normalized,
  // trimmed or turned into a space on the way through.
  const std::string two_lines = "Maybank 5140 1234 5678\r\nSwift MBBEMYKL\tKuala Lumpur";
  // Time entries and timers name a project, so one has to exist before the cases run.
  auto project = h.call("project_save", {{"input", {{"companyId", company}, {"name", "Rebuild"}, {"status", "active"}}}});
  ASSERT_TRUE(project.ok()) << project.text;
  const std::string project_id = project.json["id"];
  auto profile = h.call("company_profile_get", {{"companyId", company}});
  ASSERT_TRUE(profile.ok()) << profile.text;
  // The update is built from the stored profile, so the other fields go back as they were read.
  // The profile names the company `id`, which is copied to `companyId` for the input, and
  // customFields is replaced by a single entry that the pointer /customFields/0/value finds again.
  Json held = profile.json;
  held["companyId"] = held["id"];
  held["customFields"] = Json::array({{{"label", "Bank"}, {"value", two_lines}}});
  struct Case {
    const char* command;
    Json input;
    Json::json_pointer answered;
  };
  const std::vector<Case> cases = {
      {"reminder_rule_save",
       {{"companyId", company}, {"name", "Overdue"}, {"offsetDays", 3}, {"isActive", true},
        {"messageTemplate", two_lines}},
       Json::json_pointer("/messageTemplate")},
      {"contact_group_save",
       {{"companyId", company}, {"name", "Wholesale"}, {"description", two_lines}, {"customerIds", {customer}}},
       Json::json_pointer("/description")},
      {"time_entry_add",
       {{"companyId", company}, {"projectId", project_id}, {"startedAt", "2025-03-02T09:00:00+08:00"},
        {"durationSeconds", 60}, {"notes", two_lines}, {"isBillable", true}},
       Json::json_pointer("/notes")},
      {"timer_start", {{"companyId", company}, {"projectId", project_id}, {"notes", two_lines}, {"isBillable", true}},
       Json::json_pointer("/notes")},
      // A stored value with a line break no longer stops every autosave of the profile.
      {"company_profile_update", held, Json::json_pointer("/customFields/0/value")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto r = h.call(c.command, {{"input", c.input}});
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(Json(r.json)[c.answered], two_lines);
  }
}

TEST_F(OrdinaryMistakesTest, ACreateUnderATakenIdIsAConflictAndWritesNothing) {
  const std::string invoice = issued_invoice();
  // The caller chooses the id here, which is what lets the same create be sent twice.
  const Json note = {{"id", "note-1"},
                     {"companyId", company},
                     {"invoiceId", invoice},
                     {"issueDate", "2025-04-02"},
                     {"lines", Json::array({documents::line_input("Refund", 1000, 500)})}};
  const Json rule = {{"companyId", company}, {"id", "rule-1"},    {"name", "Overdue"},
                     {"offsetDays", 3},      {"isActive", true}, {"messageTemplate", "Invoice {invoice_number} is due."}};
  // Settings carry no id of their own. What the second save repeats is revision 0 for a company
  // whose settings the first save has already stored, and that is answered as a conflict.
  const Json settings = {{"companyId", company},     {"enabled", true},        {"invoiceDueSoon", true},
                         {"invoiceOverdue", true},   {"quoteExpiring", true},  {"paymentReminders", true},
                         {"recurringActivity", true}, {"lowStock", true},      {"backupReminders", true},
                         {"timerReminders", true},   {"dueSoonDays", 3},       {"quoteExpiryDays", 3},
                         {"timerHours", 8},          {"revision", 0}};
  const Json expense = {{"companyId", company},      {"id", "expense-1"},         {"expenseDate", "2025-03-04"},
                        {"description", "Paper"},    {"amountMinor", 1890},       {"taxMinor", 0},
                        {"currencyCode", "MYR"},     {"paymentMethod", "cash"},   {"isBillable", false}};
  const Json project = {{"companyId", company}, {"id", "project-1"}, {"name", "Rebuild"}, {"status", "active"}};
  // Label and key vary separately, so the second create can use a new label and collide on the key
  // alone.
  const auto variable = [&](const char* label, const char* key) {
    return Json{{"companyId", company}, {"label", label}, {"variableKey", key}, {"variableType", "text"},
                {"options", Json::array()}};
  };
  struct Case {
    const char* command;
    Json first;
    Json again;  // a second create that names what the first one took
    const char* table;
  };
  const std::vector<Case> cases = {
      {"reminder_rule_save", rule, rule, "reminder_rules"},
      // The key is stored lower-cased: "Tier" is the key "tier" again.
      {"contact_variable_save", variable("Tier", "tier"), variable("Level", "Tier"), "contact_variable_definitions"},
      {"credit_note_save_draft", note, note, "credit_notes"},
      {"notification_settings_update", settings, settings, "company_notification_settings"},
      {"expense_save", expense, expense, "expenses"},
      {"project_save", project, project, "projects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto first = h.call(c.command, {{"input", c.first}});
    ASSERT_TRUE(first.ok()) << first.text;
    // Counted after the first create and before the second, so equal counts afterwards show that
    // the refused create left neither a row nor an audit entry.
    const auto rows = count_rows(h, c.table);
    const auto audit = count_rows(h, "audit_logs");
    auto again = h.call(c.command, {{"input", c.again}});
    EXPECT_EQ(again.json, conflict_error()) << again.text;
    EXPECT_EQ(count_rows(h, c.table), rows);
    EXPECT_EQ(count_rows(h, "audit_logs"), audit);
  }
}

TEST_F(OrdinaryMistakesTest, ARefusedArgumentRepeatsOnlyTheStartOfItsValue) {
  // 1 << 20 is 1,048,576 characters, far over the 1000 that the whole rejection must stay under.
  const std::string huge(1 << 20, 'x');
  // Three ways to a refusal: a text that is not an accepted kind, a number where a text belongs,
  // and a text where a number belongs. payment_get takes its arguments directly, the other two
  // inside `input`.
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"document_list", {{"input", {{"companyId", company}, {"kind", huge}}}}},
           {"payment_get", {{"companyId", company}, {"paymentId", 7}}},
           {"customer_list", {{"input", {{"companyId", company}, {"limit", huge}}}}},
       }) {
    auto r = h.call(command, args);
    ASSERT_TRUE(r.rejected()) << command;
    EXPECT_LT(r.text.size(), 1000u) << command;
  }
  auto r = h.call("customer_list", {{"input", {{"companyId", company}, {"limit", huge}}}});
  // The value is cut to its first 64 characters, followed by three dots inside the quotes. Should
  // the check fail, only 300 characters of the reply are printed.
  EXPECT_NE(r.text.find("\"" + std::string(64, 'x') + "...\""), std::string::npos) << r.text.substr(0, 300);
}

TEST_F(OrdinaryMistakesTest, ADatabaseFailureWritesItsCauseWithTheCommandToStandardError) {
  // The table is renamed away so that the list query fails inside the database. This comes before
  // the capture starts, so the captured text covers the call alone.
  sql_run(h, "ALTER TABLE contact_variable_definitions RENAME TO contact_variable_definitions_gone");
  ::testing::internal::CaptureStderr();
  auto r = h.call("contact_variable_list", {{"companyId", company}, {"includeArchived", false}});
  // Read before the first ASSERT, which can leave the test early and would otherwise leave the
  // capture running for the tests after it.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json["code"], "database");
  // The log has to name the command and carry the database's own text, whereas the answer is
  // checked for its code only.
  EXPECT_NE(logged.find("contact_variable_list: Database"), std::string::npos) << logged;
  EXPECT_NE(logged.find("no such table: contact_variable_definitions"), std::string::npos) << logged;
}

}  // namespace
}  // namespace tallowen::testing::credit_notes
