// The template store: the save checks and their exact messages, creation and
// update by revision, the list by type, archiving with the company defaults
// it clears, and the audit rows.

#include <gtest/gtest.h>

#include <string>

#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::invoice_templates {
namespace {

using companies::conflict_error;
using companies::control_sentence;
using companies::create_company;
using companies::Json;
using companies::keys_of;
using companies::length_sentence;
using companies::OJson;
using companies::required_sentence;
using companies::sql_run;
using companies::sql_value;

// Drives the template commands through a harness and compares each refusal with its exact
// sentence, then reads the tables by SQL to see what was really stored. A save without id creates
// a record at revision 1; an update or archive must send the revision it last saw, and success
// raises it by one. The tests of refusals therefore look at two things: the answer, and that row
// counts, revisions or defaults stayed as they were. Where several conflicts are tried in turn,
// the input is put right between steps so that one cause is left for each.
const std::string html_message = "Scripts, embedded pages, forms, and event handlers are not allowed.";
const std::string css_message = "Template CSS cannot load remote resources or scripts.";

// "field: message" of a failed answer, or the answer's text.
std::string failure_of(const Reply& r) {
  // An answer that did not fail comes back as its raw text, so a save that was wrongly accepted
  // shows its record in the mismatch. A failure without a field gives ": message", with nothing
  // before the colon.
  if (!r.failed()) return r.text;
  return r.json.value("field", std::string()) + ": " + r.json["message"].get<std::string>();
}

// Repeats a whole piece, not one char, so a character of several bytes can be multiplied to tell
// character limits from byte limits.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// googletest builds a new fixture object for each test, so each one starts with its own harness
// and its own company.
class TemplateStore : public ::testing::Test {
 protected:
  // Must stay declared above company: members are initialised in declaration order, and creating
  // the company already calls through h.
  CommandHarness h;
  std::string company = create_company(h);

  // The smallest input that saves cleanly. The null id and revision make it a create; tests turn
  // it into an update by filling both.
  Json input(const std::string& type = "invoice", const std::string& name = "Studio") const {
    return {{"id", nullptr},         {"revision", nullptr},
            {"companyId", company},  {"documentType", type},
            {"name", name},          {"description", nullptr},
            {"htmlContent", "<main class=\"sheet\">{{invoice.number}}</main>"},
            {"cssContent", ".sheet{color:#171b24}"}};
  }
  Reply save(const Json& in) { return h.call("invoice_template_save", {{"input", in}}); }
  OJson saved(const Json& in) {
    auto r = save(in);
    return must_succeed(r);
  }
  Reply list(const std::string& type, const std::string& company_id) {
    return h.call("invoice_template_list", {{"companyId", company_id}, {"documentType", type}});
  }
  Reply list(const std::string& type) { return list(type, company); }
  // The revision is passed apart from the record, so a test can send a stale or a later number
  // than the one the record carries.
  Reply archive(const OJson& record, std::int64_t revision) {
    return h.call("invoice_template_archive",
                  {{"input", {{"companyId", company}, {"templateId", record["id"]}, {"revision", revision}}}});
  }
  std::int64_t templates() { return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM invoice_templates"); }
  // Counts over all templates in the store, not one, so a test that expects 1 also proves that its
  // refused attempts wrote no row of that action.
  std::int64_t audit_rows(const std::string& action) {
    return sql_value<std::int64_t>(
        h, "SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'invoice_template' AND action = ?", action);
  }
};

struct SaveCheck {
  const char* what;
  const char* key;
  Json value;
  // The table mixes refusals with inputs just inside a limit; the empty string marks the latter
  // and picks the branch in the loop.
  std::string refusal;  // "field: message"; empty when the save is accepted
};

// Trimming comes before the checks: a name of one tab is answered as blank, while a tab inside a
// name is a control character, and " receipt " passes although "Invoice" in capitals does not. The
// forbidden HTML and CSS pieces are found in either case, and a tag is matched by its beginning,
// so embedded-widget is refused like embed.
TEST_F(TemplateStore, SaveChecksEachKeyInOrderWithItsMessage) {
  const std::string tag_message = "htmlContent: " + html_message;
  const std::string style_message = "cssContent: " + css_message;
  // The two content limits count differently. 200,000 times 汉 passes as HTML though it takes
  // 600,000 bytes in UTF-8, so HTML counts characters; CSS counts bytes, and 33,333 × 3 + 1 gives
  // exactly the 100,000 allowed. Outer white space is cut first, so 2 + 100,000 + 1 bytes still
  // pass. The NUL case states its length, 3 + 1 + 4 = 8, because a string built from the bare
  // literal would end at the NUL.
  const SaveCheck cases[] = {
      {"blank company", "companyId", " ", "companyId: " + required_sentence},
      {"long company", "companyId", repeat("c", 65), "companyId: " + length_sentence(64)},
      {"blank type", "documentType", "", "documentType: " + required_sentence},
      {"long type", "documentType", repeat("t", 33), "documentType: " + length_sentence(32)},
      {"type in capitals", "documentType", "Invoice", "documentType: Choose a supported template type."},
      {"unknown type", "documentType", "statement", "documentType: Choose a supported template type."},
      {"spaced type", "documentType", " receipt ", ""},
      {"blank name", "name", "\t", "name: " + required_sentence},
      {"long name", "name", repeat("n", 121), "name: " + length_sentence(120)},
      {"long description", "description", repeat("d", 501), "description: " + length_sentence(500)},
      {"name with a tab", "name", "Pro\tposal", "name: " + control_sentence},
      {"html with NUL", "htmlContent", std::string("<p>\0</p>", 8), "htmlContent: " + control_sentence},
      {"blank html", "htmlContent", "  ", "htmlContent: " + required_sentence},
      {"html of 200,000 characters", "htmlContent", repeat("汉", 200000), ""},
      {"html of 200,001 characters", "htmlContent", repeat("x", 200001), "htmlContent: " + length_sentence(200000)},
      {"css of 100,000 bytes", "cssContent", repeat("汉", 33333) + "a", ""},
      {"css of 100,001 bytes", "cssContent", repeat("a", 100001),
       "cssContent: Template CSS must be smaller than 100 KB."},
      {"css of 100,000 bytes inside white space", "cssContent", "  " + repeat("a", 100000) + "\n", ""},
      {"script", "htmlContent", "<p>x</p><script>1</script>", tag_message},
      {"script in capitals", "htmlContent", "<SCRIPT src=a.js></SCRIPT>", tag_message},
      {"frame", "htmlContent", "<iframe src=\"/\"></iframe>", tag_message},
      {"object", "htmlContent", "<object data=x></object>", tag_message},
      {"longer tag beginning with embed", "htmlContent", "<embedded-widget></embedded-widget>", tag_message},
      {"form", "htmlContent", "<form><input></form>", tag_message},
      {"javascript address", "htmlContent", "<a href=\"JavaScript:go()\">x</a>", tag_message},
      {"load handler", "htmlContent", "<img src=x onload=go()>", tag_message},
      {"click handler", "htmlContent", "<p ONCLICK=go()>x</p>", tag_message},
      {"error handler", "htmlContent", "<img src=x onerror=go()>", tag_message},
      {"import", "cssContent", "@IMPORT 'x.css';", style_message},
      {"remote picture", "cssContent", "body{background:url(HTTP://x/a.png)}", style_message},
      {"secure remote picture", "cssContent", "body{background:URL(https://x/a.png)}", style_message},
      {"javascript in css", "cssContent", "a{b:javascript:go()}", style_message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json in = input();
    in[c.key] = c.value;
    // Read anew for each case, because accepted cases leave their template in the shared store.
    // Several of them save the same type and name for one company, so a repeated name is no ground
    // for refusal.
    const auto before = templates();
    auto r = save(in);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.ok()) << r.text;
      EXPECT_EQ(templates(), before + 1);
    } else {
      EXPECT_EQ(failure_of(r), c.refusal);
      EXPECT_EQ(templates(), before);
    }
  }
}

// Each input breaks two rules at once, and the answer shows which is checked first: type before
// name, HTML before CSS.
TEST_F(TemplateStore, FirstFailingCheckIsAnswered) {
  Json in = input("bad");
  in["name"] = "";
  EXPECT_EQ(failure_of(save(in)), "documentType: Choose a supported template type.");
  in = input();
  in["htmlContent"] = "<script>";
  in["cssContent"] = "@import 'x'";
  EXPECT_EQ(failure_of(save(in)), "htmlContent: " + html_message);
  in = input();
  // 8 × 20,000 = 160,000 bytes that are both too long and full of imports; the size is answered,
  // so it is tested before the content.
  in["cssContent"] = repeat("@import ", 20000);
  EXPECT_EQ(failure_of(save(in)), "cssContent: Template CSS must be smaller than 100 KB.");
  in = input();
  // A blank id without a revision does not hide the CSS refusal: the content is checked before
  // anything about the id is answered.
  in["id"] = " ";
  in["cssContent"] = "url(http://x)";
  EXPECT_EQ(failure_of(save(in)), "cssContent: " + css_message);
}

TEST_F(TemplateStore, CreateStoresTrimmedTextsAndAnswersTheRecord) {
  Json in = input(" quote ", "  Proposal  ");
  // A blank description is stored as null, but blank CSS below becomes an empty string. In the
  // HTML only the outer white space goes; inner line breaks and tabs stay and do not count as
  // forbidden control characters.
  in["description"] = "   ";
  in["htmlContent"] = "\n <main>\n\t<p>{{invoice.number}}</p>\n</main> \n";
  in["cssContent"] = " \n\t ";
  const auto record = saved(in);
  EXPECT_EQ(keys_of(record), (std::vector<std::string>{"id", "companyId", "documentType", "name", "description",
                                                       "htmlContent", "cssContent", "revision", "updatedAt"}));
  EXPECT_EQ(record["id"].get<std::string>().size(), 36u);
  // In the 36-character text form of a UUID, index 14 (8 + 1 + 4 + 1) holds the version digit, so
  // this expects version 7.
  EXPECT_EQ(record["id"].get<std::string>()[14], '7');
  EXPECT_EQ(record["companyId"], company);
  EXPECT_EQ(record["documentType"], "quote");
  EXPECT_EQ(record["name"], "Proposal");
  EXPECT_TRUE(record["description"].is_null());
  EXPECT_EQ(record["htmlContent"], "<main>\n\t<p>{{invoice.number}}</p>\n</main>");
  EXPECT_EQ(record["cssContent"], "");
  EXPECT_EQ(record["revision"], 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'created'",
                                   record["id"].get<std::string>()),
            "Invoice template created");
}

TEST_F(TemplateStore, UpdateNeedsTheCurrentRevisionAndKeepsTheType) {
  const auto record = saved(input("receipt"));
  const std::string id = record["id"];
  Json change = input("receipt", "Renamed");
  change["id"] = id;
  // A missing revision is a mistake in the input and names its field, unlike a wrong revision,
  // which is answered as a conflict.
  EXPECT_EQ(failure_of(save(change)), "revision: An existing template requires its revision.");
  EXPECT_EQ(audit_rows("updated"), 0);

  change["revision"] = 1;
  change["description"] = " Monthly ";
  const auto updated = saved(change);
  EXPECT_EQ(updated["id"], id);
  EXPECT_EQ(updated["name"], "Renamed");
  EXPECT_EQ(updated["description"], "Monthly");
  EXPECT_EQ(updated["revision"], 2);
  EXPECT_EQ(audit_rows("updated"), 1);

  EXPECT_EQ(save(change).json, conflict_error());  // revision 1 is stale now
  // From here the revision is the current one, so each conflict has another single cause: first
  // the changed type, then an unknown id, then a company that does not own the template. Each
  // value is put right before the next is spoiled.
  change["revision"] = 2;
  change["documentType"] = "invoice";
  EXPECT_EQ(save(change).json, conflict_error());
  change["documentType"] = "receipt";
  change["id"] = "unknown-template";
  EXPECT_EQ(save(change).json, conflict_error());
  const auto other = create_company(h, companies::company_input("Other"));
  change["id"] = id;
  change["companyId"] = other;
  EXPECT_EQ(save(change).json, conflict_error());
  // Still 2, with one audit row: none of the four conflicts changed the template or left a trace.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM invoice_templates WHERE id = ?", id), 2);
  EXPECT_EQ(audit_rows("updated"), 1);
}

TEST_F(TemplateStore, ListAnswersTheLiveTemplatesOfOneTypeNewestFirst) {
  const auto older = saved(input("invoice", "Beta"));
  const auto tie = saved(input("invoice", "Alpha"));
  const auto receipt = saved(input("receipt", "Receipt"));
  const auto newest = saved(input("invoice", "Zeta"));
  // Times are set by hand, since templates saved in quick succession could not give a dependable
  // order. Beta and Alpha share one time to show how a tie falls: Alpha comes first although Beta
  // was saved first.
  sql_run(h, "UPDATE invoice_templates SET updated_at = '2026-01-01 10:00:00' WHERE id IN (?, ?)",
          older["id"].get<std::string>(), tie["id"].get<std::string>());
  sql_run(h, "UPDATE invoice_templates SET updated_at = '2026-02-01 10:00:00' WHERE id = ?",
          newest["id"].get<std::string>());
  const auto other = create_company(h, companies::company_input("Other"));
  Json foreign = input("invoice", "Foreign");
  foreign["companyId"] = other;
  saved(foreign);

  auto r = list("invoice");
  ASSERT_TRUE(r.ok()) << r.text;
  std::vector<std::string> names;
  for (const auto& item : r.json) names.push_back(item["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Alpha", "Beta"}));
  EXPECT_EQ(keys_of(r.json[0]), keys_of(newest));

  r = list("receipt");
  ASSERT_EQ(r.json.size(), 1u);
  EXPECT_EQ(r.json[0]["id"], receipt["id"]);
  // A supported type with no templates gives an empty list, while an unknown type is refused, so a
  // misspelt type cannot pass for an empty one.
  EXPECT_EQ(list("credit_note").text, "[]");
  EXPECT_EQ(failure_of(list("receipts")), "documentType: Choose a supported template type.");
  EXPECT_EQ(failure_of(list("invoice", "")), "companyId: " + required_sentence);
}

TEST_F(TemplateStore, ArchiveClearsOnlyTheDefaultThatNamedTheTemplate) {
  const auto receipt = saved(input("receipt"));
  saved(input("invoice"));
  const std::string receipt_id = receipt["id"];
  const auto other = create_company(h, companies::company_input("Other"));
  // Both defaults of both companies name the receipt template, so four values could be cleared and
  // the checks below can show that just one is.
  sql_run(h, "UPDATE company_settings SET default_receipt_template_id = ?, default_invoice_template_id = ? "
             "WHERE company_id IN (?, ?)",
          receipt_id, receipt_id, company, other);

  // The record is at revision 1, so 2 is refused, and the default must survive the refused
  // archive.
  EXPECT_EQ(archive(receipt, 2).json, conflict_error());
  EXPECT_EQ(sql_value<std::string>(h, "SELECT default_receipt_template_id FROM company_settings WHERE company_id = ?",
                                   company),
            receipt_id);

  auto r = archive(receipt, 1);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(sql_value<std::int64_t>(
                h, "SELECT default_receipt_template_id IS NULL FROM company_settings WHERE company_id = ?", company),
            1);
  // The invoice default named the same id, but the template is a receipt one.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT default_invoice_template_id FROM company_settings WHERE company_id = ?",
                                   company),
            receipt_id);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT default_receipt_template_id FROM company_settings WHERE company_id = ?",
                                   other),
            receipt_id);
  // Archiving keeps the row and raises its revision from 1 to 2; the list below simply no longer
  // shows it.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM invoice_templates WHERE id = ?", receipt_id), 2);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'archived'",
                                   receipt_id),
            "Invoice template archived");
  EXPECT_EQ(list("receipt").text, "[]");
  EXPECT_EQ(list("invoice").json.size(), 1u);

  // Revision 2 matches the stored one, so this conflict and that of the save below come from the
  // archived state, not from a stale number.
  EXPECT_EQ(archive(receipt, 2).json, conflict_error());
  Json change = input("receipt");
  change["id"] = receipt_id;
  change["revision"] = 2;
  EXPECT_EQ(save(change).json, conflict_error());
  EXPECT_EQ(audit_rows("archived"), 1);
}

TEST_F(TemplateStore, ArchiveRefusesBlankIdsAndOtherCompanies) {
  const auto record = saved(input());
  auto call = [&](const std::string& company_id, const std::string& template_id) {
    return h.call("invoice_template_archive",
                  {{"input", {{"companyId", company_id}, {"templateId", template_id}, {"revision", 1}}}});
  };
  EXPECT_EQ(failure_of(call(" ", record["id"])), "companyId: " + required_sentence);
  EXPECT_EQ(failure_of(call(company, "")), "templateId: " + required_sentence);
  EXPECT_EQ(call(create_company(h, companies::company_input("Other")), record["id"]).json, conflict_error());
  // Succeeds at revision 1 only because the refused calls above left the template live and
  // unchanged. It also shows that the ids are trimmed before the lookup.
  EXPECT_TRUE(call(company, " " + record["id"].get<std::string>() + " ").ok());
}

TEST_F(TemplateStore, InputRecordsAreReadByTheirRules) {
  Json in = input();
  in.erase("cssContent");
  // A missing key is rejected while the record is being read, before the field checks; the same
  // key with an empty text is accepted.
  EXPECT_TRUE(save(in).rejected());
  in = input();
  in["cssContent"] = "";
  EXPECT_TRUE(save(in).ok());
  const auto record = saved(input("credit_note"));
  // The three values without keys form a JSON array, so the record is read by position: company,
  // template, revision.
  auto r = h.call("invoice_template_archive", {{"input", {company, record["id"], 1}}});
  EXPECT_TRUE(r.ok()) << r.text;
}

}  // namespace
}  // namespace tallowen::testing::invoice_templates
