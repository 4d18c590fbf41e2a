// The company profile: reading it (company_profile_get) and saving it whole
// (company_profile_update) under the company's revision.

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <vector>

#include "application/companies/companies.hpp"
#include "application/companies/company_test_support.hpp"
#include "support/intruding_writer.hpp"

namespace tallowen::testing::companies {
namespace {

// Drives the two profile commands through a harness and checks both the JSON answers and the rows
// left in the database. A test usually reads the profile, turns it into an update input with a few
// changes, sends it, and compares the answer, the stored revision and the audit count. The
// revision ties these together: a save must carry the one last read, raises it by one, and is
// refused as a conflict when it is out of date. Later tests run saves from several threads,
// interrupt one, and make one fail halfway. This list fixes the key order of an answer.
const std::vector<std::string> profile_keys = {"id",
                                               "name",
                                               "logoDataUrl",
                                               "registrationNumber",
                                               "taxNumber",
                                               "businessAddress",
                                               "businessAddressHtml",
                                               "phone",
                                               "email",
                                               "website",
                                               "currencyCode",
                                               "locale",
                                               "fiscalYearStartMonth",
                                               "invoiceFooter",
                                               "invoiceFooterHtml",
                                               "termsAndConditions",
                                               "termsAndConditionsHtml",
                                               "bankDetails",
                                               "bankDetailsHtml",
                                               "signatureDataUrl",
                                               "companyChopDataUrl",
                                               "showInvoiceQr",
                                               "templateContentScope",
                                               "defaultPaymentTermsDays",
                                               "defaultInvoiceTemplateId",
                                               "defaultQuoteTemplateId",
                                               "defaultReceiptTemplateId",
                                               "defaultCreditNoteTemplateId",
                                               "defaultShowLineDiscount",
                                               "defaultShowDocumentDiscount",
                                               "defaultShowShipping",
                                               "defaultShowTax",
                                               "defaultShowSignature",
                                               "defaultDocumentDiscountType",
                                               "defaultShippingMinor",
                                               "defaultRoundingMinor",
                                               "defaultChopStyle",
                                               "customFields",
                                               "revision"};

// An image that the checks accept, used for the logo and for the company chop. The full save sends
// it with spaces around it and expects it back without them.
const std::string png = "data:image/png;base64,iVBORw0KGgo=";

// GoogleTest builds a new fixture for each test and for each parameter value, so a test starts
// with its own harness and one company at revision 1. The literal revisions and audit counts below
// depend on that.
class CompanyProfile : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on company_
  // holding a real id.
  void SetUp() override {
    company_ = create_company(h_, company_input("Acme Trading", "MYR"));
    ASSERT_FALSE(company_.empty());
  }

  Reply get(const std::string& id) { return h_.call("company_profile_get", {{"companyId", id}}); }

  OJson profile() {
    auto r = get(company_);
    return must_succeed(r);
  }

  // The update input the settings screen sends: the profile it holds with
  // the company id added, changed as given ("<absent>" removes a key).
  Json input_from(const OJson& held, const Json& change = Json::object()) {
    // The copy keeps the "id" and "revision" keys of the profile. The revision is what makes the
    // update refer to the state that was read, so an input built from an older profile is
    // deliberately stale.
    Json input = held;
    // Set before the changes are merged, so a case can still replace the company id, as the blank,
    // overlong and unknown id cases do.
    input["companyId"] = held["id"];
    for (auto it = change.begin(); it != change.end(); ++it) {
      // The marker stands for a missing key, which null cannot express: a null in the change is
      // assigned and sent as null. The clearing test uses both forms, and a missing required key
      // is how the shell's refusal is provoked.
      if (it.value() == "<absent>")
        input.erase(it.key());
      else
        input[it.key()] = it.value();
    }
    return input;
  }

  Reply update(const Json& input) { return h_.call("company_profile_update", {{"input", input}}); }

  // Read from the table and not through the command, so it also works once the company is marked
  // deleted and the profile can no longer be read.
  std::int64_t stored_revision() {
    return sql_value<std::int64_t>(h_, "SELECT revision FROM companies WHERE id = ?", company_);
  }
  // Counts such rows for the whole database, not for one company. Creating a company adds none of
  // them, which is why a refused first update is expected to leave 0.
  std::int64_t update_audit_rows() {
    return count_rows(h_, "audit_logs WHERE entity_type = 'company' AND action = 'updated'");
  }

  // The concurrent tests call this one harness from several threads at once through get and
  // update. Both members must outlive those threads, so a test has to collect its futures before
  // it ends.
  CommandHarness h_;
  std::string company_;
};

// ---------------------------------------------------------------- reading

TEST_F(CompanyProfile, ANewCompanyReadsBackWithItsDefaults) {
  auto r = get(company_);
  ASSERT_TRUE(r.ok()) << r.text;
  // The keys are compared as a list, so a missing, added or moved key fails here with a shorter
  // message than the full comparison below.
  EXPECT_EQ(keys_of(r.json), profile_keys);
  // The id is generated, so it is spliced into the expected text; the rest is literal. Texts and
  // images nobody supplied must appear as null and not be left out, and the revision starts at 1.
  const OJson expected = OJson::parse(R"({"id":")" + company_ + R"(","name":"Acme Trading","logoDataUrl":null,)" +
                                      R"("registrationNumber":null,"taxNumber":null,"businessAddress":null,)"
                                      R"("businessAddressHtml":null,"phone":null,"email":null,"website":null,)"
                                      R"("currencyCode":"MYR","locale":"en-MY","fiscalYearStartMonth":1,)"
                                      R"("invoiceFooter":null,"invoiceFooterHtml":null,"termsAndConditions":null,)"
                                      R"("termsAndConditionsHtml":null,"bankDetails":null,"bankDetailsHtml":null,)"
                                      R"("signatureDataUrl":null,"companyChopDataUrl":null,"showInvoiceQr":false,)"
                                      R"("templateContentScope":"new_only","defaultPaymentTermsDays":30,)"
                                      R"("defaultInvoiceTemplateId":"builtin:default",)"
                                      R"("defaultQuoteTemplateId":"builtin:default",)"
                                      R"("defaultReceiptTemplateId":"receipt:classic",)"
                                      R"("defaultCreditNoteTemplateId":"credit:classic",)"
                                      R"("defaultShowLineDiscount":true,"defaultShowDocumentDiscount":true,)"
                                      R"("defaultShowShipping":true,"defaultShowTax":true,"defaultShowSignature":true,)"
                                      R"("defaultDocumentDiscountType":"none","defaultShippingMinor":0,)"
                                      R"("defaultRoundingMinor":0,"defaultChopStyle":"classic","customFields":[],)"
                                      R"("revision":1})");
  EXPECT_EQ(r.json, expected);
}

TEST_F(CompanyProfile, ReadingChecksTheIdAndFindsOnlyLiveCompanies) {
  // Outer blanks, a line break included, are trimmed from the id before the lookup, and the answer
  // holds the stored id, not the text that was sent.
  auto padded = get("  " + company_ + "\n");
  ASSERT_TRUE(padded.ok()) << padded.text;
  EXPECT_EQ(padded.json["id"], company_);

  // Deletion is a timestamp on the row. The company still exists in the table, yet reading it must
  // answer exactly as for an id that was never there.
  const auto gone = create_company(h_, company_input("Gone"));
  sql_run(h_, "UPDATE companies SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", gone);
  // A company row without a company_settings row. The profile is put together from both, so the
  // half that exists is not answered with gaps: the result is not found.
  sql_run(h_,
          "INSERT INTO companies (id, name, currency_code, created_at, updated_at) "
          "VALUES ('no-settings', 'Bare', 'MYR', '2025-01-01', '2025-01-01')");
  // Blank and overlong ids are validation errors on "companyId", with 65 characters being one over
  // the limit of 64. A well-formed id that matches no live, complete company is not found instead.
  const std::vector<std::pair<std::string, OJson>> cases = {
      {"", validation_error("companyId", required_sentence)},
      {"   ", validation_error("companyId", required_sentence)},
      {std::string(65, 'x'), validation_error("companyId", length_sentence(64))},
      {"no-such-company", not_found_error()},
      {gone, not_found_error()},
      {"no-settings", not_found_error()},
  };
  for (const auto& [id, error] : cases) {
    SCOPED_TRACE(id);
    auto r = get(id);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, error);
  }
  // Leaving the argument out is a different outcome from sending a bad one: the call is rejected
  // before the command can answer with an error of its own.
  EXPECT_TRUE(h_.call("company_profile_get", Json::object()).rejected());
}

TEST_F(CompanyProfile, StoredCustomFieldsAreReadLeniently) {
  // Reading never fails on a bad column, but it is all or nothing: one malformed entry, a repeated
  // key or trailing text turns the whole list into []. Both stored shapes are understood, the
  // object and the two-element array, even mixed in one list. Unknown keys are ignored, and outer
  // white space does no harm.
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"[]", "[]"},
      {"not json", "[]"},
      {R"({"label":"a","value":"b"})", "[]"},
      {R"([{"label":"a"}])", "[]"},
      {R"([{"label":1,"value":"b"}])", "[]"},
      {R"([["only one"]])", "[]"},
      {R"([{"label":"a","value":"b"}] trailing)", "[]"},
      {R"([{"label":"a","label":"c","value":"b"}])", "[]"},
      {R"([["VAT","123"]])", R"([{"label":"VAT","value":"123"}])"},
      {R"([{"value":"b","extra":[1],"label":"a"}])", R"([{"label":"a","value":"b"}])"},
      {" \n[ {\"label\":\"a\",\"value\":\"b\"} , [\"c\",\"d\"] ]\t",
       R"([{"label":"a","value":"b"},{"label":"c","value":"d"}])"},
  };
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    // Written straight into the column, because the update command stores only its own normalised
    // form and could not produce these texts.
    sql_run(h_, "UPDATE company_settings SET custom_fields_json = ? WHERE company_id = ?", stored, company_);
    auto r = get(company_);
    ASSERT_TRUE(r.ok()) << r.text;
    // Comparing the dumped text also fixes the order inside an entry: label comes before value
    // even where the stored object had them the other way round.
    EXPECT_EQ(r.json["customFields"].dump(), expected);
  }
}

// ---------------------------------------------------------------- saving

TEST_F(CompanyProfile, AnUnchangedProfileSavesOnceUnderItsRevision) {
  // Saving a profile with nothing changed still counts as a save: the revision goes from 1 to 2
  // and one audit row is written. There is no shortcut for equal content.
  const auto held = profile();
  auto r = update(input_from(held));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), profile_keys);
  OJson expected = held;
  expected["revision"] = 2;
  EXPECT_EQ(r.json, expected);
  EXPECT_EQ(update_audit_rows(), 1);
  // The parts are joined in SQL so that one value shows the owner, the entity and the summary.
  // Company and entity are the same id here, since the edited thing is the company itself.
  EXPECT_EQ(sql_value<std::string>(h_,
                                   "SELECT company_id || '|' || entity_id || '|' || summary FROM audit_logs "
                                   "WHERE action = 'updated'"),
            company_ + "|" + company_ + "|Company profile updated");

  // The same edit against the old revision is stale.
  auto stale = update(input_from(held, {{"name", "Late Edit"}}));
  // The stale input still carries revision 1 while the row is at 2. It has to be refused without a
  // trace: no new revision, no audit row, and the old name still in place.
  ASSERT_TRUE(stale.failed()) << stale.text;
  EXPECT_EQ(stale.json, conflict_error());
  EXPECT_EQ(stored_revision(), 2);
  EXPECT_EQ(update_audit_rows(), 1);
  EXPECT_EQ(profile()["name"], "Acme Trading");

  // The answered revision is the one to send next.
  auto next = update(input_from(r.json, {{"name", "Acme Holdings"}}));
  ASSERT_TRUE(next.ok()) << next.text;
  // An answer can be fed back without another read. The second accepted save takes revision 2 to
  // 3.
  EXPECT_EQ(next.json["revision"], 3);
  EXPECT_EQ(next.json["name"], "Acme Holdings");
}

TEST_F(CompanyProfile, SavingReplacesEveryColumnAndClearsAbsentOptionals) {
  // Each value differs from what a new company starts with, so a column missing from the update
  // would show up as its old default. Padding and a lower-case currency are mixed in to show
  // cleaning, one custom field is sent as an array pair, and the chop style "company" is allowed
  // because the same input brings a chop image.
  const Json full = {{"name", "  Acme Sdn Bhd "},
                     {"logoDataUrl", " " + png + " "},
                     {"registrationNumber", "201901000001"},
                     {"taxNumber", "W10-1808-32000001"},
                     {"businessAddress", "1 Jalan Ampang"},
                     {"businessAddressHtml", "<p>1 <b>Jalan</b> Ampang</p>"},
                     {"phone", "+60 3-1234 5678"},
                     {"email", "billing@acme.example"},
                     {"website", "https://acme.example"},
                     {"currencyCode", " usd "},
                     {"locale", "ms-MY"},
                     {"fiscalYearStartMonth", 4},
                     {"invoiceFooter", "Thank you"},
                     {"invoiceFooterHtml", "<p>Thank you</p>"},
                     {"termsAndConditions", "Net 30"},
                     {"termsAndConditionsHtml", "<ol><li>Net 30</li></ol>"},
                     {"bankDetails", "Maybank 1234"},
                     {"bankDetailsHtml", "<p>Maybank 1234</p>"},
                     {"signatureDataUrl", "data:image/jpeg;base64,/9j/"},
                     {"companyChopDataUrl", "data:image/webp;base64,UklGRgAAAABXRUJQ"},
                     {"showInvoiceQr", true},
                     {"templateContentScope", "all_templates"},
                     {"defaultPaymentTermsDays", 14},
                     {"defaultInvoiceTemplateId", "builtin:modern"},
                     {"defaultQuoteTemplateId", "quote:minimal"},
                     {"defaultReceiptTemplateId", "receipt:compact"},
                     {"defaultCreditNoteTemplateId", "builtin:default"},
                     {"defaultShowLineDiscount", false},
                     {"defaultShowDocumentDiscount", false},
                     {"defaultShowShipping", false},
                     {"defaultShowTax", false},
                     {"defaultShowSignature", false},
                     {"defaultDocumentDiscountType", "percentage"},
                     {"defaultShippingMinor", 1500},
                     {"defaultRoundingMinor", -3},
                     {"defaultChopStyle", "company"},
                     {"customFields", Json::parse(R"([{"label":" SST No ","value":" B16-1808 "},["Licence","L-9"]])")}};
  auto r = update(input_from(profile(), full));
  ASSERT_TRUE(r.ok()) << r.text;
  // The expectation starts as what was sent, and only the keys the save is meant to change are
  // replaced: trimmed name and logo, " usd " as "USD", custom fields as trimmed objects, and the
  // new revision.
  OJson expected = OJson::parse(Json(full).dump());
  expected["id"] = company_;
  expected["name"] = "Acme Sdn Bhd";
  expected["logoDataUrl"] = png;
  expected["currencyCode"] = "USD";
  expected["customFields"] =
      Json::parse(R"([{"label":"SST No","value":"B16-1808"},{"label":"Licence","value":"L-9"}])");
  expected["revision"] = 2;
  OJson reordered = OJson::object();
  // The id was appended after the sent keys, so the expected object is not yet in the answer's
  // order. Rebuilding it along profile_keys makes both sides line up.
  for (const auto& key : profile_keys) reordered[key] = expected[key];
  EXPECT_EQ(r.json, reordered);
  // The column holds the normalised list too. The pair ["Licence","L-9"] is stored as an object,
  // so cleaning happens before the write and not merely in the answer.
  EXPECT_EQ(
      sql_value<std::string>(h_, "SELECT custom_fields_json FROM company_settings WHERE company_id = ?", company_),
      R"([{"label":"SST No","value":"B16-1808"},{"label":"Licence","value":"L-9"}])");

  // A full replacement: every optional key left out, blank or null clears its column.
  Json cleared = input_from(r.json, {{"logoDataUrl", "<absent>"},
                                     {"registrationNumber", nullptr},
                                     {"taxNumber", "   "},
                                     {"businessAddress", "<absent>"},
                                     {"businessAddressHtml", "<absent>"},
                                     {"phone", "<absent>"},
                                     {"email", "<absent>"},
                                     {"website", "<absent>"},
                                     {"invoiceFooter", "<absent>"},
                                     {"invoiceFooterHtml", ""},
                                     {"termsAndConditions", "<absent>"},
                                     {"termsAndConditionsHtml", "<absent>"},
                                     {"bankDetails", "<absent>"},
                                     {"bankDetailsHtml", "<absent>"},
                                     {"signatureDataUrl", "<absent>"},
                                     {"companyChopDataUrl", "<absent>"},
                                     {"defaultChopStyle", "none"},
                                     {"defaultInvoiceTemplateId", "<absent>"},
                                     {"defaultQuoteTemplateId", nullptr},
                                     {"defaultReceiptTemplateId", "<absent>"},
                                     {"defaultCreditNoteTemplateId", " "},
                                     {"customFields", Json::array()}});
  // The chop style goes to "none" in the same input. The held style is "company", and keeping it
  // while the chop image is dropped would be refused, as the CompanyChopWithoutImage case shows.
  r = update(cleared);
  ASSERT_TRUE(r.ok()) << r.text;
  // These optional keys were sent in three ways, left out, null or blank, and must read back as
  // null alike. A template choice is cleared as well and does not fall back to the built-in design
  // a new company gets.
  for (const char* key : {"logoDataUrl",
                          "registrationNumber",
                          "taxNumber",
                          "businessAddress",
                          "businessAddressHtml",
                          "phone",
                          "email",
                          "website",
                          "invoiceFooter",
                          "invoiceFooterHtml",
                          "termsAndConditions",
                          "termsAndConditionsHtml",
                          "bankDetails",
                          "bankDetailsHtml",
                          "signatureDataUrl",
                          "companyChopDataUrl",
                          "defaultInvoiceTemplateId",
                          "defaultQuoteTemplateId",
                          "defaultReceiptTemplateId",
                          "defaultCreditNoteTemplateId"})
    EXPECT_TRUE(r.json[key].is_null()) << key << ": " << r.json[key];
  // An empty custom list is an empty array, both here and in the column, never null.
  EXPECT_EQ(r.json["customFields"], OJson::array());
  EXPECT_EQ(r.json["defaultChopStyle"], "none");
  EXPECT_EQ(r.json["revision"], 3);
  EXPECT_EQ(
      sql_value<std::string>(h_, "SELECT custom_fields_json FROM company_settings WHERE company_id = ?", company_),
      "[]");
  // Columns the profile does not carry keep their values; sequences are untouched.
  EXPECT_EQ(sql_value<std::string>(h_,
                                   "SELECT date_format || '|' || number_format || '|' || currency_format "
                                   "FROM company_settings WHERE company_id = ?",
                                   company_),
            "dd MMM yyyy|1,234.56|code");
  // The company's four number sequences have their own revisions. The count would drop below 4 if
  // either save above had moved one of them.
  EXPECT_EQ(count_rows(h_, "company_number_sequences WHERE revision = 1"), 4);
}

// One change laid over a valid profile, with the answer it must get. The error's field can differ
// from the key that was sent: a bad "logoDataUrl" is reported on "logo", and a bad entry of
// "customFields" on "customFieldLabel" or "customFieldValue".
struct ProfileCase {
  const char* name;
  Json change;
  const char* field;    // empty: accepted
  std::string message;  // accepted: unused
};

// Adds the case parameter to the fixture, so each case runs against its own new company and cannot
// be affected by an earlier one that was accepted.
class CompanyProfileChecks : public CompanyProfile, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(CompanyProfileChecks, RefuseTheFirstFailingRuleAndWriteNothing) {
  const auto& c = GetParam();
  auto r = update(input_from(profile(), c.change));
  // An empty field name marks an accepted case. It returns early because the checks below expect
  // an untouched row, while an accepted save leaves revision 2.
  if (std::string(c.field).empty()) {
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["revision"], 2);
    return;
  }
  ASSERT_TRUE(r.failed()) << r.text;
  // Comparing the whole error shows which rule answered first when a case breaks two of them: a
  // blank name together with the currency "1" must be reported on the name.
  EXPECT_EQ(r.json, validation_error(c.field, c.message));
  EXPECT_EQ(stored_revision(), 1);
  EXPECT_EQ(update_audit_rows(), 0);
}

// Used to land exactly on a limit or one past it. The overlong template id is "receipt:" with 8
// characters plus chars(153), which makes 161 against a limit of 160.
std::string chars(std::size_t n, char c = 'x') { return std::string(n, c); }

// The entries share one label and differ only in their values v0, v1 and so on, so the accepted
// list of 20 also shows that labels may repeat. With an empty label and 21 entries two rules are
// broken, and the count must be reported first.
Json custom_fields(std::size_t n, const std::string& label = "Label") {
  Json list = Json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back({{"label", label}, {"value", "v" + std::to_string(i)}});
  return list;
}

// These sentences are compared word for word with the error message, so a change of wording in the
// application has to be made here too.
const std::string rich_sentence = "Rich text contains an unsupported or unsafe element.";
const std::string image_sentence = "Use a PNG, JPEG, or WebP image.";
const std::string month_sentence = "Choose a month from 1 to 12.";
const std::string terms_sentence = "Payment terms must be between 0 and 3650 days.";
const std::string scope_sentence = "Choose new templates only or all templates.";
const std::string discount_sentence = "Choose no discount, fixed amount, or percentage.";
const std::string shipping_sentence = "Default shipping or charges must be a valid non-negative amount.";
const std::string chop_sentence = "Choose a supported chop design.";
const std::string chop_upload_sentence = "Upload a company chop before selecting Company Chop.";

// The order of the cases matters only to the reader, but several pin the order of the checks: the
// month comes before the locale, and the signature before the logo. Limits are tested from both
// sides, such as 3650 days accepted and 3651 refused. Markup is looked for in the HTML fields
// only, so a script tag in the plain footer passes. An image needs a payload that fits its
// declared type, not just the right prefix. The lambda turns each case name into a test name, so
// names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    CompanyProfileUpdate, CompanyProfileChecks,
    ::testing::Values(
        // Identity and ranges, in checking order.
        ProfileCase{"CompanyIdBlank", {{"companyId", " "}}, "companyId", required_sentence},
        ProfileCase{"CompanyIdTooLong", {{"companyId", chars(65)}}, "companyId", length_sentence(64)},
        ProfileCase{"NameBlank", {{"name", ""}, {"currencyCode", "1"}}, "name", required_sentence},
        ProfileCase{"NameTooLong", {{"name", chars(161)}}, "name", length_sentence(160)},
        ProfileCase{"CurrencyWithDigit", {{"currencyCode", "MY1"}}, "currencyCode", iso_sentence},
        ProfileCase{"CurrencyFourLetters", {{"currencyCode", "MYRR"}}, "currencyCode", length_sentence(3)},
        ProfileCase{"MonthZero", {{"fiscalYearStartMonth", 0}}, "fiscalYearStartMonth", month_sentence},
        ProfileCase{"MonthThirteen", {{"fiscalYearStartMonth", 13}}, "fiscalYearStartMonth", month_sentence},
        ProfileCase{
            "MonthBeforeLocale", {{"fiscalYearStartMonth", 0}, {"locale", ""}}, "fiscalYearStartMonth", month_sentence},
        ProfileCase{"TermsNegative", {{"defaultPaymentTermsDays", -1}}, "defaultPaymentTermsDays", terms_sentence},
        ProfileCase{
            "TermsAboveTenYears", {{"defaultPaymentTermsDays", 3651}}, "defaultPaymentTermsDays", terms_sentence},
        ProfileCase{"LocaleBlank", {{"locale", " "}}, "locale", required_sentence},
        ProfileCase{"LocaleTooLong", {{"locale", chars(36)}}, "locale", length_sentence(35)},
        // Control characters: refused in single-line texts, NUL in any.
        ProfileCase{"NameWithNul", {{"name", std::string("Acme\0Trading", 12)}}, "name", control_sentence},
        ProfileCase{"NameWithEscape", {{"name", "Acme\x1B[2J"}}, "name", control_sentence},
        ProfileCase{"TaxNumberWithLineBreak", {{"taxNumber", "W10\n1808"}}, "taxNumber", control_sentence},
        ProfileCase{"CustomFieldLabelWithTab",
                    {{"customFields", Json::array({Json::array({"SST\tNo", "1"})})}},
                    "customFieldLabel",
                    control_sentence},
        ProfileCase{
            "FooterWithNul", {{"invoiceFooter", std::string("Thanks\0", 7)}}, "invoiceFooter", control_sentence},
        ProfileCase{"FooterLinesKept", {{"invoiceFooter", "Thank you\r\nfor your business"}}, "", ""},
        // Texts.
        ProfileCase{
            "RegistrationTooLong", {{"registrationNumber", chars(81)}}, "registrationNumber", length_sentence(80)},
        ProfileCase{"AddressTooLong", {{"businessAddress", chars(1001)}}, "businessAddress", length_sentence(1000)},
        ProfileCase{"EmailWithoutAt", {{"email", "accounts.example.com"}}, "email", "Enter a valid email address."},
        ProfileCase{"EmailStartingWithAt", {{"email", "@example.com"}}, "email", "Enter a valid email address."},
        ProfileCase{"EmailDomainStartingWithDot", {{"email", "a@.example.com"}}, "email", "Enter a valid email address."},
        ProfileCase{"WebsiteTooLong", {{"website", chars(501)}}, "website", length_sentence(500)},
        ProfileCase{"FooterTooLong", {{"invoiceFooter", chars(4001)}}, "invoiceFooter", length_sentence(4000)},
        ProfileCase{
            "TermsTextTooLong", {{"termsAndConditions", chars(8001)}}, "termsAndConditions", length_sentence(8000)},
        ProfileCase{"AddressHtmlUpperCaseScript",
                    {{"businessAddressHtml", "<p>Hi<SCRIPT>x()</SCRIPT></p>"}},
                    "businessAddressHtml",
                    rich_sentence},
        ProfileCase{"FooterHtmlUpperCaseOnclick",
                    {{"invoiceFooterHtml", R"~(<p ONCLICK="x()">Hi</p>)~"}},
                    "invoiceFooterHtml",
                    rich_sentence},
        ProfileCase{"FooterHtmlTagBeginningWithScript",
                    {{"invoiceFooterHtml", "<scripted>Hi</scripted>"}},
                    "invoiceFooterHtml",
                    rich_sentence},
        ProfileCase{"TermsHtmlJavascriptLink",
                    {{"termsAndConditionsHtml", R"~(<a href="JavaScript:go()">x</a>)~"}},
                    "termsAndConditionsHtml",
                    rich_sentence},
        ProfileCase{
            "BankHtmlImport", {{"bankDetailsHtml", "<style>@import url(x)</style>"}}, "bankDetailsHtml", rich_sentence},
        ProfileCase{"BankHtmlIframe", {{"bankDetailsHtml", "<IFRAME src=x>"}}, "bankDetailsHtml", rich_sentence},
        ProfileCase{"TermsHtmlTooLong",
                    {{"termsAndConditionsHtml", chars(32001)}},
                    "termsAndConditionsHtml",
                    length_sentence(32000)},
        ProfileCase{"AddressHtmlTooLong",
                    {{"businessAddressHtml", chars(16001)}},
                    "businessAddressHtml",
                    length_sentence(16000)},
        ProfileCase{
            "FooterHtmlTooLong", {{"invoiceFooterHtml", chars(16001)}}, "invoiceFooterHtml", length_sentence(16000)},
        ProfileCase{"BankHtmlTooLong", {{"bankDetailsHtml", chars(16001)}}, "bankDetailsHtml", length_sentence(16000)},
        // Images.
        ProfileCase{
            "SignatureGif", {{"signatureDataUrl", "data:image/gif;base64,R0lG"}}, "signatureDataUrl", image_sentence},
        ProfileCase{"ChopPrefixCaseMatters",
                    {{"companyChopDataUrl", "data:image/PNG;base64,x"}},
                    "companyChopDataUrl",
                    image_sentence},
        ProfileCase{"LogoGifIsReportedOnLogo", {{"logoDataUrl", "data:image/gif;base64,R0lG"}}, "logo", image_sentence},
        ProfileCase{"SignatureChecksBeforeLogo",
                    {{"logoDataUrl", "data:image/gif;base64,R0lG"}, {"signatureDataUrl", "svg"}},
                    "signatureDataUrl",
                    image_sentence},
        // Choices and amounts.
        ProfileCase{"ScopeUnknown", {{"templateContentScope", "everything"}}, "templateContentScope", scope_sentence},
        ProfileCase{"ScopeBlank", {{"templateContentScope", ""}}, "templateContentScope", required_sentence},
        ProfileCase{"TemplateIdTooLong",
                    {{"defaultReceiptTemplateId", "receipt:" + chars(153)}},
                    "defaultReceiptTemplateId",
                    length_sentence(160)},
        ProfileCase{"DiscountTypeCapitalised",
                    {{"defaultDocumentDiscountType", "Fixed"}},
                    "defaultDocumentDiscountType",
                    discount_sentence},
        ProfileCase{"ShippingNegative", {{"defaultShippingMinor", -1}}, "defaultShippingMinor", shipping_sentence},
        ProfileCase{
            "ShippingTooLarge", {{"defaultShippingMinor", 9000000000001}}, "defaultShippingMinor", shipping_sentence},
        ProfileCase{
            "RoundingBelowRange", {{"defaultRoundingMinor", -100000001}}, "defaultRoundingMinor", rounding_sentence},
        ProfileCase{
            "RoundingAboveRange", {{"defaultRoundingMinor", 100000001}}, "defaultRoundingMinor", rounding_sentence},
        ProfileCase{"ChopStyleCapitalised", {{"defaultChopStyle", "Company"}}, "defaultChopStyle", chop_sentence},
        ProfileCase{
            "CompanyChopWithoutImage", {{"defaultChopStyle", "company"}}, "defaultChopStyle", chop_upload_sentence},
        ProfileCase{"CompanyChopWithBlankImage",
                    {{"defaultChopStyle", "company"}, {"companyChopDataUrl", "  "}},
                    "defaultChopStyle",
                    chop_upload_sentence},
        // Custom fields.
        ProfileCase{"TwentyOneCustomFields",
                    {{"customFields", custom_fields(21, "")}},
                    "customFields",
                    "Add no more than 20 custom company fields."},
        ProfileCase{
            "CustomFieldBlankLabel", {{"customFields", custom_fields(1, "  ")}}, "customFieldLabel", required_sentence},
        ProfileCase{"CustomFieldBlankValue",
                    {{"customFields", Json::parse(R"([{"label":"a","value":" "}])")}},
                    "customFieldValue",
                    required_sentence},
        ProfileCase{"CustomFieldLabelTooLong",
                    {{"customFields", custom_fields(1, chars(81, 'L'))}},
                    "customFieldLabel",
                    length_sentence(80)},
        ProfileCase{"CustomFieldValueTooLong",
                    {{"customFields", Json::array({Json::array({"a", chars(501)})})}},
                    "customFieldValue",
                    length_sentence(500)},
        // Accepted limits.
        ProfileCase{"MonthOne", {{"fiscalYearStartMonth", 1}}, "", ""},
        ProfileCase{"MonthTwelve", {{"fiscalYearStartMonth", 12}}, "", ""},
        ProfileCase{"TermsZero", {{"defaultPaymentTermsDays", 0}}, "", ""},
        ProfileCase{"TermsTenYears", {{"defaultPaymentTermsDays", 3650}}, "", ""},
        ProfileCase{"ShippingLimits", {{"defaultShippingMinor", 9000000000000}}, "", ""},
        ProfileCase{"RoundingLimits", {{"defaultRoundingMinor", -100000000}}, "", ""},
        ProfileCase{"TermsHtmlAtLimit", {{"termsAndConditionsHtml", chars(32000)}}, "", ""},
        ProfileCase{"PlainTextIsNotScanned", {{"invoiceFooter", "<script>alert(1)</script>"}}, "", ""},
        ProfileCase{"EventWordWithoutSpaceOrEquals", {{"invoiceFooterHtml", "<p>onclick handlers: none</p>"}}, "", ""},
        ProfileCase{"PrefixAloneIsNoImage", {{"logoDataUrl", "data:image/webp;base64,"}}, "logo", image_sentence},
        ProfileCase{"PayloadNotBase64", {{"signatureDataUrl", R"(data:image/png;base64,"><script>)"}},
                    "signatureDataUrl", image_sentence},
        ProfileCase{"PayloadOfAnotherType", {{"companyChopDataUrl", "data:image/png;base64,/9j/4A=="}},
                    "companyChopDataUrl", image_sentence},
        ProfileCase{"CompanyChopWithImage", {{"defaultChopStyle", "company"}, {"companyChopDataUrl", png}}, "", ""},
        ProfileCase{"TwentyCustomFields", {{"customFields", custom_fields(20)}}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompanyProfile, TemplateChoicesOtherThanBuiltInDesignsMustBeTheCompanysOwn) {
  const auto other = create_company(h_, company_input("Other"));
  // The last placeholder is deleted_at: an empty optional leaves the template live, a date marks
  // it deleted. Together with company and document type this gives one usable template for
  // invoices, one for receipts, and two that must not be found.
  const char* insert =
      "INSERT INTO invoice_templates (id, company_id, name, html_content, document_type, created_at, updated_at, "
      "deleted_at) VALUES (?, ?, 'Mine', '<div></div>', ?, '2025-01-01', '2025-01-01', ?)";
  sql_run(h_, insert, "tpl-invoice", company_, "invoice", std::optional<std::string>());
  sql_run(h_, insert, "tpl-receipt", company_, "receipt", std::optional<std::string>());
  sql_run(h_, insert, "tpl-deleted", company_, "invoice", std::optional<std::string>("2025-02-01"));
  sql_run(h_, insert, "tpl-foreign", other, "invoice", std::optional<std::string>());

  struct Case {
    const char* key;
    const char* id;
    bool accepted;
  };
  // Ids with the "builtin:" prefix pass for the credit note and the receipt, but "quote:" passes
  // only for the quote field and "receipt:" not for the credit note. Another id has to be a live
  // template of this company with the field's document type, so the receipt template is refused as
  // an invoice choice.
  const Case cases[] = {
      {"defaultInvoiceTemplateId", "tpl-invoice", true},
      {"defaultReceiptTemplateId", "tpl-receipt", true},
      {"defaultQuoteTemplateId", "quote:unknown-design", true},  // by prefix, no lookup
      {"defaultCreditNoteTemplateId", "builtin:anything", true},
      {"defaultReceiptTemplateId", "builtin:anything", true},
      {"defaultInvoiceTemplateId", "quote:unknown-design", false},
      {"defaultInvoiceTemplateId", "tpl-receipt", false},
      {"defaultQuoteTemplateId", "tpl-invoice", false},
      {"defaultInvoiceTemplateId", "tpl-deleted", false},
      {"defaultInvoiceTemplateId", "tpl-foreign", false},
      {"defaultCreditNoteTemplateId", "receipt:classic", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.id);
    // Read again on each turn because accepted cases build on each other. The five accepted ones
    // take the revision from 1 to 6, and the refused ones after them must leave it at 6.
    const auto held = profile();
    const auto revision = stored_revision();
    auto r = update(input_from(held, {{c.key, c.id}}));
    if (c.accepted) {
      ASSERT_TRUE(r.ok()) << r.text;
      EXPECT_EQ(r.json[c.key], c.id);
    } else {
      ASSERT_TRUE(r.failed()) << r.text;
      // A template that is deleted, of another type or owned by another company gets the same
      // plain not found answer, so the reply does not tell these apart.
      EXPECT_EQ(r.json, not_found_error());
      EXPECT_EQ(stored_revision(), revision);
    }
  }
}

TEST_F(CompanyProfile, OfEditsMadeAgainstOneRevisionExactlyOneIsSaved) {
  // Read once, before the threads start, so that the four inputs all carry revision 1 and only one
  // of them can match the row. It is also declared before the futures: they wait for their threads
  // when destroyed, and the threads hold a reference to it.
  const auto held = profile();
  std::vector<std::future<Reply>> replies;
  // std::launch::async forces a real thread for each call; the default policy could run them one
  // after another on get(). The counter is captured by value, as it changes while the threads run.
  for (int i = 0; i < 4; ++i)
    replies.push_back(std::async(std::launch::async, [this, &held, i] {
      return update(input_from(held, {{"name", "Writer " + std::to_string(i)}}));
    }));
  int saved = 0;
  for (auto& f : replies) {
    auto r = f.get();
    if (r.ok()) {
      ++saved;
      EXPECT_EQ(r.json["revision"], 2);
    } else {
      // A loser must hear that its revision is stale. Any other error, such as one about a busy
      // database, would fail here.
      EXPECT_EQ(r.json, conflict_error()) << r.text;
    }
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(stored_revision(), 2);
  EXPECT_EQ(update_audit_rows(), 1);
}

TEST_F(CompanyProfile, TheAnswerIsReadInsideTheSavingTransaction) {
  // The arguments name the start of the profile's SELECT and an UPDATE that renames the company
  // and raises its revision. If that write got in between the save and the read of its answer, the
  // answer would show "Intruder" at revision 3.
  IntrudingWriter intruder(h_.pool(), "SELECT c.id, c.name, c.logo_path",
                           "UPDATE companies SET name = 'Intruder', revision = revision + 1 WHERE id = ?", company_);
  const auto held = profile();
  // Armed only after the profile has been read, so that this first read is not taken for the one
  // inside the save.
  intruder.arm();
  auto r = update(input_from(held, {{"name", "Mine"}}));
  ASSERT_TRUE(r.ok()) << r.text;
  // Without this check the next one could pass for the wrong reason: zero intrusions prove
  // something only if an intrusion was tried.
  ASSERT_EQ(intruder.attempts(), 1);
  EXPECT_EQ(intruder.intrusions(), 0) << "the answer was read after the write lock was given up";
  EXPECT_EQ(r.json["name"], "Mine");
  EXPECT_EQ(r.json["revision"], 2);
  EXPECT_EQ(stored_revision(), 2);
}

TEST_F(CompanyProfile, EachOfManyConcurrentSavesAnswersWhatItSaved) {
  // Twenty writers each save until their own edit lands; every answer must
  // be the profile as that writer's transaction left it, never a later
  // writer's.
  constexpr int writers = 20;
  std::vector<std::future<std::vector<OJson>>> runs;
  for (int w = 0; w < writers; ++w)
    runs.push_back(std::async(std::launch::async, [this, w] {
      // Holds at most one answer and doubles as the loop's stop signal. A writer that never saves
      // returns it empty, and the main thread reports that.
      std::vector<OJson> answers;
      const std::string name = "Writer " + std::to_string(w);
      // Another writer stops after its first save, so a writer should lose to at most 19 others.
      // The cap of 200 leaves ample room and ends the loop if saves never succeed.
      for (int attempt = 0; attempt < 200 && answers.empty(); ++attempt) {
        // Read again on each attempt. After a conflict the held revision is out of date, and
        // sending it once more would be refused again.
        const auto held = profile();
        auto r = update(input_from(held, {{"name", name}, {"phone", std::to_string(w)}}));
        if (r.ok()) {
          // The save was accepted against the held revision, so its own result is exactly one
          // higher. A larger number would mean that the answer was read after another writer had
          // saved. EXPECT is used because a fatal assertion does not compile in a lambda that
          // returns a value.
          EXPECT_EQ(r.json["revision"], held["revision"].get<std::int64_t>() + 1) << name;
          answers.push_back(r.json);
        } else {
          EXPECT_EQ(r.json, conflict_error()) << r.text;
        }
      }
      return answers;
    }));
  std::set<std::int64_t> revisions;
  for (int w = 0; w < writers; ++w) {
    const auto answers = runs[static_cast<std::size_t>(w)].get();
    ASSERT_EQ(answers.size(), 1u) << "writer " << w << " never saved";
    // Name and phone both carry the writer's number, so an answer mixing two writers' saves would
    // be caught as well.
    EXPECT_EQ(answers[0]["name"], "Writer " + std::to_string(w));
    EXPECT_EQ(answers[0]["phone"], std::to_string(w));
    revisions.insert(answers[0]["revision"].get<std::int64_t>());
  }
  EXPECT_EQ(revisions.size(), static_cast<std::size_t>(writers));  // each answer its own revision
  // The company starts at 1 and each of the 20 writers saves once, which gives 21. The audit count
  // of 20 shows that lost attempts left no row.
  EXPECT_EQ(stored_revision(), 1 + writers);
  EXPECT_EQ(update_audit_rows(), writers);
}

TEST_F(CompanyProfile, AGoneCompanyCannotBeSaved) {
  const auto held = profile();
  // The change replaces the company id that input_from filled in. Saving under an unknown id
  // answers with a conflict, unlike reading, which answers not found.
  auto unknown = update(input_from(held, {{"companyId", "no-such-company"}}));
  ASSERT_TRUE(unknown.failed()) << unknown.text;
  EXPECT_EQ(unknown.json, conflict_error());

  // The profile was read while the company was live, and marking it deleted leaves the revision at
  // 1. The refusal below therefore comes from the deletion and not from a stale revision.
  sql_run(h_, "UPDATE companies SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", company_);
  auto deleted = update(input_from(held));
  ASSERT_TRUE(deleted.failed()) << deleted.text;
  EXPECT_EQ(deleted.json, conflict_error());
  EXPECT_EQ(update_audit_rows(), 0);
  EXPECT_EQ(stored_revision(), 1);
}

TEST_F(CompanyProfile, AFailingStatementChangesNeitherRow) {
  // The trigger aborts any update of company_settings, so the save breaks at that table while the
  // rename belongs to the companies table. This is how a save that fails partway is produced.
  sql_run(h_, "CREATE TRIGGER refuse_settings BEFORE UPDATE ON company_settings BEGIN SELECT RAISE(ABORT, 'x'); END");
  const auto held = profile();
  auto r = update(input_from(held, {{"name", "Renamed"}, {"website", "https://example.com"}}));
  ASSERT_TRUE(r.failed()) << r.text;
  // The caller gets the general database sentence; the trigger's own text 'x' does not come
  // through.
  EXPECT_EQ(r.json, plain_error("database", "The local database could not complete the operation."));
  // Equality with the profile read before covers the name and the revision too, so a change to the
  // companies row must have been rolled back with the failed statement.
  EXPECT_EQ(profile(), held);
  EXPECT_EQ(update_audit_rows(), 0);
}

TEST_F(CompanyProfile, UnreadableInputIsRefusedByTheShell) {
  const auto held = profile();
  // Mistakes of shape, not of value: a required key left out, a number for a flag, a fraction for
  // the month, an entry without its value. Unlike the optional texts, "customFields" cannot be
  // omitted; an empty list has to be sent instead.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"revision missing", input_from(held, {{"revision", "<absent>"}})},
      {"customFields missing", input_from(held, {{"customFields", "<absent>"}})},
      {"flag as number", input_from(held, {{"showInvoiceQr", 1}})},
      {"fractional month", input_from(held, Json::parse(R"({"fiscalYearStartMonth":1.5})"))},
      {"custom field without value", input_from(held, {{"customFields", Json::parse(R"([{"label":"a"}])")}})},
  };
  for (const auto& [label, input] : cases) {
    SCOPED_TRACE(label);
    auto r = update(input);
    // Such input counts as rejected, not failed: the reply is a plain text naming the argument and
    // the command, not an error object with a field.
    ASSERT_TRUE(r.rejected()) << r.text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The detail after the prefix is left open.
    EXPECT_EQ(r.text.rfind("invalid args `input` for command `company_profile_update`", 0), 0u) << r.text;
  }
  EXPECT_EQ(stored_revision(), 1);
}

}  // namespace
}  // namespace tallowen::testing::companies
