// The company commands as the page calls them: creation, the start-up
// payload's shape, the active company, preferences and number sequences.

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "application/companies/company_test_support.hpp"
#include "support/intruding_writer.hpp"

namespace tallowen::testing::companies {
namespace {

// Matches only lower-case ids in the version 7 layout: the third group starts with 7 and the
// fourth with 8, 9, a or b. The tests use regex_match, which needs the whole text to fit, so
// braces or trailing characters would fail too.
const std::regex uuid_v7("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Compared with the result of keys_of as a vector, so a key that is missing, added or in another
// place fails each test that uses it. A new payload field has to be added here at the position
// where the command writes it.
const std::vector<std::string> payload_keys = {"activeCompanyId", "companies", "dashboard", "platform",
                                               "appVersion",      "locale",    "theme",     "appTheme"};

// Applies a change to an object: a key whose value is the text "<absent>" is
// removed, any other is set.
Json patched(Json base, const Json& change) {
  // The base is taken by value, so the caller's object stays as it was. The merge is one level
  // deep: a change to defaultTax replaces the whole nested object. A JSON null is stored as null
  // and not removed, which lets tests tell a null field from a missing one.
  for (auto it = change.begin(); it != change.end(); ++it) {
    // The marker is compared as plain text, so a test cannot use this helper to send "<absent>" as
    // a real value. Erasing a key the base does not have does nothing.
    if (it.value() == "<absent>")
      base.erase(it.key());
    else
      base[it.key()] = it.value();
  }
  return base;
}

// One entry of the payload's company list.
OJson company_entry(const std::string& id, const char* name, const char* currency, bool active) {
  OJson e = OJson::object();
  e["id"] = id;
  e["name"] = name;
  e["currencyCode"] = currency;
  e["isActive"] = active;
  return e;
}

// ---------------------------------------------------------------- start-up payload

TEST(BootstrapPayload, AFreshDatabaseAnswersDefaultsAndNoCompany) {
  CommandHarness h;
  auto r = h.call("bootstrap_get");
  ASSERT_TRUE(r.ok()) << r.text;
  // Compares the raw text and not the parsed JSON, so it also pins the key order, the lack of
  // spaces and the explicit nulls for the active company and the dashboard. The literal holds the
  // application version and has to change along with it.
  EXPECT_EQ(r.text,
            R"({"activeCompanyId":null,"companies":[],"dashboard":null,"platform":"linux","appVersion":"1.0.5",)"
            R"("locale":"en","theme":"light","appTheme":"office"})");
}

// The rows go in by SQL because preferences_update refuses all three values. The start-up payload
// neither checks nor repairs them: "Dark" keeps its capital and the empty app theme stays empty.
// The defaults stand in for a missing row, not for an odd or empty value.
TEST(BootstrapPayload, StoredPreferencesArePassedThroughAsStored) {
  CommandHarness h;
  sql_run(h, "INSERT INTO app_settings (key, value) VALUES ('locale', 'fr'), ('theme', 'Dark'), ('app_theme', '')");
  auto r = h.call("bootstrap_get");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["locale"], "fr");
  EXPECT_EQ(r.json["theme"], "Dark");
  EXPECT_EQ(r.json["appTheme"], "");
}

// Names are compared by bytes, so capitals come before small letters: "Banana" (B is 0x42),
// "Zebra" (Z is 0x5A), then "apple" (a is 0x61). An order that ignored case would put apple first.
// "Aardvark" would lead the list if soft-deleted companies were still shown.
TEST(BootstrapPayload, ListsLiveCompaniesInByteOrderWithTheActiveOneMarked) {
  CommandHarness h;
  const auto apple = create_company(h, company_input("apple", "USD"));
  const auto zebra = create_company(h, company_input("Zebra", "EUR"));
  const auto banana = create_company(h, company_input("Banana"));
  const auto gone = create_company(h, company_input("Aardvark"));
  // With an empty id the soft delete below would match no row, and the test would then fail
  // further on for a misleading reason.
  ASSERT_FALSE(gone.empty());
  sql_run(h, "UPDATE companies SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", gone);
  // Creating a company also makes it active, so at this point the stored active id is that of the
  // deleted Aardvark. Without this switch bootstrap_get would answer not found.
  ASSERT_TRUE(h.call("company_set_active", {{"companyId", zebra}}).ok());

  auto r = h.call("bootstrap_get");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), payload_keys);
  EXPECT_EQ(r.json["activeCompanyId"], zebra);
  const OJson expected = OJson::array({company_entry(banana, "Banana", "MYR", false),
                                       company_entry(zebra, "Zebra", "EUR", true),
                                       company_entry(apple, "apple", "USD", false)});
  EXPECT_EQ(r.json["companies"], expected);
  // The three live companies have different currencies, so EUR in the first metric shows that the
  // dashboard was built for the active company and not for the first or last one listed.
  EXPECT_EQ(r.json["dashboard"]["metrics"][0]["value"]["currencyCode"], "EUR");
}

// Only a missing row means that no company is active, as on a fresh database. A stored id that
// leads nowhere is an error, and this includes the empty text.
TEST(BootstrapPayload, AnActiveIdNamingNoLiveCompanyIsNotFound) {
  CommandHarness h;
  // Creating a company also stores the active_company_id row. The UPDATE statements below rely on
  // it, since they would change nothing if the row were not there.
  const auto id = create_company(h);
  ASSERT_FALSE(id.empty());
  for (const char* stored : {"no-such-company", "", "<deleted>"}) {
    SCOPED_TRACE(stored);
    // "<deleted>" is a marker for this loop and is never stored. It has to come last, because it
    // removes the only company: in the two cases before it a live company still exists, so their
    // failure can only come from the stored id.
    if (std::string(stored) == "<deleted>") {
      sql_run(h, "UPDATE app_settings SET value = ? WHERE key = 'active_company_id'", id);
      sql_run(h, "UPDATE companies SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", id);
    } else {
      sql_run(h, "UPDATE app_settings SET value = ? WHERE key = 'active_company_id'", stored);
    }
    auto r = h.call("bootstrap_get");
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, not_found_error());
  }
}

// ---------------------------------------------------------------- company_create

TEST(CompanyCreate, MinimalInputWritesTheCompanyWithItsDefaults) {
  CommandHarness h;
  // The blanks around both values and the small letters of the currency are deliberate: " Acme
  // Trading " must be stored as "Acme Trading" and " myr " as "MYR", in the payload as well as in
  // the table.
  auto r = h.call("company_create", {{"input", company_input(" Acme Trading ", " myr ")}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), payload_keys);
  const std::string id = r.json["activeCompanyId"];
  EXPECT_TRUE(std::regex_match(id, uuid_v7)) << id;
  EXPECT_EQ(r.json["companies"], OJson::array({company_entry(id, "Acme Trading", "MYR", true)}));
  EXPECT_EQ(r.json["platform"], "linux");

  EXPECT_EQ(sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'active_company_id'"), id);
  // Joining NULL with || makes the whole text NULL in SQLite, so the optional columns are tested
  // with IS NULL instead of being joined directly. Each test gives 1 when the column is empty,
  // hence "11111" for the five of them.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT name || '|' || currency_code || '|' || locale || '|' || revision || '|' || "
                                   "fiscal_year_start_month || '|' || (logo_path IS NULL) || (website IS NULL) || "
                                   "(business_address IS NULL) || (business_address_html IS NULL) || (email IS NULL) "
                                   "FROM companies WHERE id = ?",
                                   id),
            "Acme Trading|MYR|en-MY|1|1|11111");
  // Flags are joined without separators to keep the text short. "1111" means that line discount,
  // document discount, shipping and tax are all shown. The closing "10" means that the signature
  // is shown and the invoice QR is not.
  EXPECT_EQ(sql_value<std::string>(
                h,
                "SELECT date_format || '|' || number_format || '|' || currency_format || '|' || "
                "default_invoice_template_id || '|' || default_quote_template_id || '|' || "
                "default_receipt_template_id || '|' || default_credit_note_template_id || '|' || "
                "default_show_line_discount || default_show_document_discount || default_show_shipping || "
                "default_show_tax || '|' || default_rounding_minor || '|' || default_payment_terms_days || '|' || "
                "custom_fields_json || '|' || default_chop_style || '|' || default_show_signature || show_invoice_qr "
                "FROM company_settings WHERE company_id = ?",
                id),
            "dd MMM yyyy|1,234.56|code|builtin:default|builtin:default|receipt:classic|credit:classic|1111|0|30|[]|"
            "classic|10");
  // Reading one entry, "invoice:INV::5:1:1:0:-:1" is prefix INV, an empty suffix, padding 5, next
  // value 1, yearly reset on, random values off, no year yet and revision 1. The ifnull is needed
  // because a NULL year would turn the entry into NULL and group_concat would skip it. Ordering by
  // rowid pins the order in which the rows were inserted.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(document_type || ':' || prefix || ':' || suffix || ':' || "
                                   "padding || ':' || next_value || ':' || reset_yearly || ':' || randomize_value || "
                                   "':' || ifnull(current_year, '-') || ':' || revision, ' ') "
                                   "FROM (SELECT * FROM company_number_sequences WHERE company_id = ? ORDER BY rowid)",
                                   id),
            "invoice:INV::5:1:1:0:-:1 quote:QUO::5:1:1:0:-:1 credit_note:CN::5:1:1:0:-:1 "
            "receipt:REC::5:1:1:0:-:1");
  // Showing tax is on by default, yet no tax row appears: that also takes a defaultTax in the
  // input.
  EXPECT_EQ(count_rows(h, "taxes"), 0);
  // There is no WHERE clause, so this also proves that the creation wrote one audit row and
  // nothing else.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(company_id || '|' || entity_type || '|' || entity_id || '|' || "
                                   "action || '|' || summary, ' / ') FROM audit_logs"),
            id + "|company|" + id + "|created|Company profile created");
}

TEST(CompanyCreate, StoresEveryGivenChoiceAndTheDefaultTax) {
  CommandHarness h;
  // Several values sit on an edge. The bare "builtin:" and "credit:no-such-design" are accepted,
  // so a template id is judged by its prefix and not by whether the design exists. The blank
  // receipt template falls back to its default. The rounding and the tax rate are at their limits,
  // and the unknown key is ignored. defaultShowTax is left out on purpose so that its default
  // applies.
  const Json input = {
      {"name", "Kedai Maju"},
      {"logoDataUrl", " data:image/png;base64,iVBORw0KGgo= "},
      {"registrationNumber", " 2020-01 "},
      {"taxNumber", "T-9"},
      {"email", " hello@example.com "},
      {"phone", "+60 3 1234"},
      {"address", "1 Jalan Satu"},
      {"currencyCode", "SGD"},
      {"locale", "ms-MY"},
      {"defaultInvoiceTemplateId", "builtin:"},
      {"defaultQuoteTemplateId", "quote:modern"},
      {"defaultReceiptTemplateId", " "},
      {"defaultCreditNoteTemplateId", "credit:no-such-design"},
      {"defaultShowLineDiscount", false},
      {"defaultShowDocumentDiscount", false},
      {"defaultShowShipping", false},
      {"defaultRoundingMinor", -100000000},
      {"defaultTax", {{"name", " SST "}, {"rateBasisPoints", 100000}, {"calculationType", "inclusive"}}},
      {"unknownKey", Json::array({1, 2})}};
  const auto id = create_company(h, input);
  ASSERT_FALSE(id.empty());
  // The columns can be joined directly here because each of them was given. If one were stored as
  // NULL the whole text would be NULL and the comparison would fail.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT logo_path || '|' || registration_number || '|' || tax_number || '|' || "
                                   "email || '|' || phone || '|' || business_address || '|' || locale "
                                   "FROM companies WHERE id = ?",
                                   id),
            "data:image/png;base64,iVBORw0KGgo=|2020-01|T-9|hello@example.com|+60 3 1234|1 Jalan Satu|ms-MY");
  // "0001" is the three flags switched off by the input, followed by the tax flag, which was not
  // given and keeps its default of 1.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT default_invoice_template_id || '|' || default_quote_template_id || '|' || "
                                   "default_receipt_template_id || '|' || default_credit_note_template_id || '|' || "
                                   "default_show_line_discount || default_show_document_discount || "
                                   "default_show_shipping || default_show_tax || '|' || default_rounding_minor "
                                   "FROM company_settings WHERE company_id = ?",
                                   id),
            "builtin:|quote:modern|receipt:classic|credit:no-such-design|0001|-100000000");
  const auto tax_id = sql_value<std::string>(h, "SELECT id FROM taxes WHERE company_id = ?", id);
  EXPECT_TRUE(std::regex_match(tax_id, uuid_v7)) << tax_id;
  // The rate is in basis points, where 100 make one percent, so 100000 is 1000%, the highest rate
  // accepted. "11" says that the tax is both the default one and active.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT name || '|' || rate_basis_points || '|' || calculation_type || '|' || "
                                   "tax_category || '|' || is_default || is_active || '|' || revision FROM taxes"),
            "SST|100000|inclusive|standard|11|1");
  // One audit row per created thing: the tax first, then the company.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(entity_type || '|' || entity_id || '|' || action || '|' || "
                                   "summary, ' / ') FROM (SELECT * FROM audit_logs WHERE company_id = ? ORDER BY id)",
                                   id),
            "tax|" + tax_id + "|created|Default tax created during onboarding / company|" + id +
                "|created|Company profile created");
}

// One row of the table-driven test for company_create: a change to a valid input and the single
// error it must lead to, or no error at all.
struct CreateCase {
  // Used as the suffix of the generated test name, so it must be unique in the table and made only
  // of letters and digits.
  const char* name;
  std::string change;  // merged over the minimal input
  // This is the field name in the error, which can differ from the input key: a bad name inside
  // defaultTax is reported as defaultTaxName.
  const char* field;   // empty: accepted
  // The exact sentence expected. It is not looked at when the field is empty.
  std::string message;
};

// Has no state of its own. Each case builds a new CommandHarness in the test body, so the row
// counts of one case do not depend on another.
class CompanyCreateChecks : public ::testing::TestWithParam<CreateCase> {};

// Merges the change over a valid input and calls the command once. Since the rest of the input is
// valid, the error can be put down to the change alone. Comparing the whole error object shows
// that one rule is reported, not a list of them.
TEST_P(CompanyCreateChecks, AnswerTheFirstFailingRuleAndWriteNothing) {
  const auto& c = GetParam();
  CommandHarness h;
  auto r = h.call("company_create", {{"input", patched(company_input(), Json::parse(c.change))}});
  // Accepted cases return early. They are the counterpart of the refusals, showing that a value
  // exactly on a limit still passes.
  if (std::string(c.field).empty()) {
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(count_rows(h, "companies"), 1);
    return;
  }
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, validation_error(c.field, c.message));
  EXPECT_EQ(count_rows(h, "companies"), 0);
  // The text after the table name goes into the count as a condition. The setting must be missing
  // altogether, because a refused first company must leave the database looking fresh.
  EXPECT_EQ(count_rows(h, "app_settings WHERE key = 'active_company_id'"), 0);
}

const std::string built_in_sentence = "Choose a built-in template during first-time setup.";
// The range in the sentence is in percent while the input is in basis points: 0 to 100000 is
// accepted, and -1 and 100001 are refused.
const std::string rate_sentence = "Use a tax rate between 0% and 1000%.";
// The match is exact. "Exclusive" and "exclusive " are both refused, although names and currencies
// in the same input are trimmed.
const std::string calculation_sentence = "Choose exclusive or inclusive tax.";

// Length cases go one character past the limit: 161 for a name of at most 160, or "builtin:" with
// its 8 characters plus 153 more for a template id. Cases with two faults pin the order of the
// checks: the name before the currency, the logo before the email. "MYRR" fails on length but "MY"
// on the currency rule, because only the upper limit is a length error. A line break is refused in
// a phone number but kept in an address.
INSTANTIATE_TEST_SUITE_P(
    CompanyCreate, CompanyCreateChecks,
    ::testing::Values(
        CreateCase{"NameBlank", R"({"name":"   "})", "name", required_sentence},
        CreateCase{"NameTooLong", (R"({"name":")" + std::string(161, 'n') + R"("})"), "name", length_sentence(160)},
        CreateCase{"NameChecksBeforeCurrency", R"({"name":"","currencyCode":"1"})", "name", required_sentence},
        CreateCase{"CurrencyBlank", R"({"currencyCode":" "})", "currencyCode", required_sentence},
        CreateCase{"CurrencyWithDigit", R"({"currencyCode":"MY1"})", "currencyCode", iso_sentence},
        CreateCase{"CurrencyFourLetters", R"({"currencyCode":"MYRR"})", "currencyCode", length_sentence(3)},
        CreateCase{"CurrencyTwoLetters", R"({"currencyCode":"MY"})", "currencyCode", iso_sentence},
        CreateCase{"LocaleBlank", R"({"locale":""})", "locale", required_sentence},
        CreateCase{"LocaleTooLong", (R"({"locale":")" + std::string(36, 'l') + R"("})"), "locale", length_sentence(35)},
        CreateCase{"LogoGif", R"({"logoDataUrl":"data:image/gif;base64,R0lG"})", "logoDataUrl",
                   "Use a PNG, JPEG, or WebP image."},
        CreateCase{"LogoBeforeTexts", R"({"logoDataUrl":"x","email":")" + std::string(255, 'e') + R"("})",
                   "logoDataUrl", "Use a PNG, JPEG, or WebP image."},
        CreateCase{"LogoPrefixWithMarkup", R"({"logoDataUrl":"data:image/png;base64,\"><script>"})", "logoDataUrl",
                   "Use a PNG, JPEG, or WebP image."},
        CreateCase{"NameWithNul", R"({"name":"Acme\u0000"})", "name", control_sentence},
        CreateCase{"PhoneWithLineBreak", R"({"phone":"+60\n3"})", "phone", control_sentence},
        CreateCase{"TaxNameWithNul",
                   R"({"defaultTax":{"name":"S\u0000ST","rateBasisPoints":600,"calculationType":"exclusive"}})",
                   "defaultTaxName", control_sentence},
        CreateCase{"AddressLinesKept", R"({"address":"1 Jalan Satu\n50450 Kuala Lumpur"})", "", ""},
        CreateCase{"RegistrationNumberTooLong", (R"({"registrationNumber":")" + std::string(81, 'r') + R"("})"),
                   "registrationNumber", length_sentence(80)},
        CreateCase{"TaxNumberTooLong", (R"({"taxNumber":")" + std::string(81, 't') + R"("})"), "taxNumber",
                   length_sentence(80)},
        CreateCase{"EmailTooLong", (R"({"email":")" + std::string(255, 'e') + R"("})"), "email", length_sentence(254)},
        CreateCase{"EmailWithoutAt", R"({"email":"accounts.example.com"})", "email", "Enter a valid email address."},
        CreateCase{"EmailWithoutDomainDot", R"({"email":"accounts@example"})", "email", "Enter a valid email address."},
        CreateCase{"EmailEndingInDot", R"({"email":"accounts@example.com."})", "email", "Enter a valid email address."},
        CreateCase{"PhoneTooLong", (R"({"phone":")" + std::string(51, '1') + R"("})"), "phone", length_sentence(50)},
        CreateCase{"AddressTooLong", (R"({"address":")" + std::string(1001, 'a') + R"("})"), "address",
                   length_sentence(1000)},
        CreateCase{"QuoteDesignAsInvoice", R"({"defaultInvoiceTemplateId":"quote:modern"})", "defaultInvoiceTemplateId",
                   built_in_sentence},
        CreateCase{"CustomInvoiceTemplate", R"({"defaultInvoiceTemplateId":"0190a0b0-custom"})",
                   "defaultInvoiceTemplateId", built_in_sentence},
        CreateCase{"CreditDesignAsQuote", R"({"defaultQuoteTemplateId":"credit:classic"})", "defaultQuoteTemplateId",
                   built_in_sentence},
        CreateCase{"InvoiceDesignAsReceipt", R"({"defaultReceiptTemplateId":"builtin:default"})",
                   "defaultReceiptTemplateId", built_in_sentence},
        CreateCase{"ReceiptDesignAsCreditNote", R"({"defaultCreditNoteTemplateId":"receipt:classic"})",
                   "defaultCreditNoteTemplateId", built_in_sentence},
        CreateCase{"TemplateIdTooLong", (R"({"defaultInvoiceTemplateId":"builtin:)" + std::string(153, 'd') + R"("})"),
                   "defaultInvoiceTemplateId", length_sentence(160)},
        CreateCase{"RoundingBelowRange", R"({"defaultRoundingMinor":-100000001})", "defaultRoundingMinor",
                   rounding_sentence},
        CreateCase{"RoundingAboveRange", R"({"defaultRoundingMinor":100000001})", "defaultRoundingMinor",
                   rounding_sentence},
        CreateCase{"TaxNameBlank", R"({"defaultTax":{"name":" ","rateBasisPoints":600,"calculationType":"exclusive"}})",
                   "defaultTaxName", required_sentence},
        CreateCase{"TaxNameTooLong",
                   (R"({"defaultTax":{"name":")" + std::string(81, 's') +
                    R"(","rateBasisPoints":600,"calculationType":"exclusive"}})"),
                   "defaultTaxName", length_sentence(80)},
        CreateCase{"TaxRateNegative",
                   R"({"defaultTax":{"name":"SST","rateBasisPoints":-1,"calculationType":"exclusive"}})",
                   "defaultTaxRate", rate_sentence},
        CreateCase{"TaxRateAbove1000Percent",
                   R"({"defaultTax":{"name":"SST","rateBasisPoints":100001,"calculationType":"exclusive"}})",
                   "defaultTaxRate", rate_sentence},
        CreateCase{"TaxCalculationCapitalised",
                   R"({"defaultTax":{"name":"SST","rateBasisPoints":600,"calculationType":"Exclusive"}})",
                   "defaultTaxCalculationType", calculation_sentence},
        CreateCase{"TaxCalculationNotTrimmed",
                   R"({"defaultTax":{"name":"SST","rateBasisPoints":600,"calculationType":"exclusive "}})",
                   "defaultTaxCalculationType", calculation_sentence},
        CreateCase{"RoundingAtLowerLimit", R"({"defaultRoundingMinor":-100000000})", "", ""},
        CreateCase{"RoundingAtUpperLimit", R"({"defaultRoundingMinor":100000000})", "", ""},
        CreateCase{"TaxRateZero", R"({"defaultTax":{"name":"Zero","rateBasisPoints":0,"calculationType":"exclusive"}})",
                   "", ""},
        CreateCase{
            "NullOptionalsAreAbsent",
            R"({"email":null,"logoDataUrl":null,"defaultTax":null,"defaultShowTax":null,"defaultRoundingMinor":null})",
            "", ""},
        CreateCase{"BlankLogoIsNoLogo", R"({"logoDataUrl":"   "})", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompanyCreate, TheDefaultTaxFollowsTheEffectiveShowTaxFlag) {
  // Wrong in all three parts, so a creation that succeeds with it shows that none of them was
  // checked.
  const Json bad_tax = {{"name", ""}, {"rateBasisPoints", -5}, {"calculationType", "sideways"}};
  const Json good_tax = {{"name", "SST"}, {"rateBasisPoints", 600}, {"calculationType", "exclusive"}};
  {
    SCOPED_TRACE("tax shown off: the tax input is not even checked");
    CommandHarness h;
    auto input = company_input();
    // The flag is set explicitly because its default is on, and the bad tax would then be refused.
    input["defaultShowTax"] = false;
    input["defaultTax"] = bad_tax;
    ASSERT_FALSE(create_company(h, input).empty());
    EXPECT_EQ(count_rows(h, "taxes"), 0);
    EXPECT_EQ(count_rows(h, "audit_logs WHERE entity_type = 'tax'"), 0);
    // The flag itself is still stored as off. Skipping the tax does not fall back to the default
    // setting.
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT default_show_tax FROM company_settings"), 0);
  }
  {
    SCOPED_TRACE("tax shown by default: the tax is made");
    CommandHarness h;
    // defaultShowTax is not given here. The decision rests on the flag after defaults are applied,
    // so leaving it out counts as on.
    auto input = company_input();
    input["defaultTax"] = good_tax;
    ASSERT_FALSE(create_company(h, input).empty());
    EXPECT_EQ(count_rows(h, "taxes WHERE name = 'SST' AND rate_basis_points = 600 AND is_default = 1"), 1);
    EXPECT_EQ(count_rows(h, "audit_logs WHERE entity_type = 'tax'"), 1);
  }
}

TEST(CompanyCreate, TheNewCompanyBecomesActiveAndDuplicateNamesAreAllowed) {
  CommandHarness h;
  const auto first = create_company(h);
  // Uses the same default input as the first call, so the two companies share a name and differ by
  // id.
  auto r = h.call("company_create", {{"input", company_input()}});
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string second = r.json["activeCompanyId"];
  EXPECT_NE(second, first);
  ASSERT_EQ(r.json["companies"].size(), 2u);
  // Checks both directions at once: the new company must be marked active and the older one must
  // have lost its mark.
  for (const auto& entry : r.json["companies"]) EXPECT_EQ(entry["isActive"], entry["id"] == second) << entry;
  EXPECT_EQ(sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'active_company_id'"), second);
  // Each company gets its own four sequences, so two companies make eight. Sharing or reusing rows
  // between companies would show up here.
  EXPECT_EQ(count_rows(h, "company_number_sequences"), 8);
}

// There are two kinds of refusal. A rejected reply comes from reading the arguments and is plain
// text, while a failed reply comes from the command's own rules and carries a JSON error. Input
// with a missing required field or a wrong type has to end in the first kind.
TEST(CompanyCreate, UnreadableInputIsRefusedByTheShellBeforeAnyCheck) {
  CommandHarness h;
  // Nothing is converted to fit: the text "true" is not a flag and 1.5 is not rounded to a whole
  // number. The last case shows that a nested object has to be complete as well.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"input missing", Json::object()},
      {"name missing", {{"input", {{"currencyCode", "MYR"}, {"locale", "en"}}}}},
      {"name a number", {{"input", patched(company_input(), {{"name", 5}})}}},
      {"flag as text", {{"input", patched(company_input(), {{"defaultShowTax", "true"}})}}},
      {"fractional rounding", {{"input", patched(company_input(), Json::parse(R"({"defaultRoundingMinor":1.5})"))}}},
      {"tax without calculation type",
       {{"input", patched(company_input(), {{"defaultTax", {{"name", "SST"}, {"rateBasisPoints", 1}}}})}}},
  };
  for (const auto& [label, args] : cases) {
    SCOPED_TRACE(label);
    auto r = h.call("company_create", args);
    ASSERT_TRUE(r.rejected()) << r.text;
    // Calling rfind with position 0 and comparing with 0 is a starts-with test. The rest of the
    // message is left open, since it differs from case to case.
    EXPECT_EQ(r.text.rfind("invalid args `input` for command `company_create`", 0), 0u) << r.text;
  }
  EXPECT_EQ(count_rows(h, "companies"), 0);
}

TEST(CompanyCreate, AFailingStatementLeavesNoPartOfTheCompany) {
  CommandHarness h;
  const auto previous = create_company(h, company_input("Previous"));
  ASSERT_FALSE(previous.empty());
  // The trigger is added after the first company, which needs its own receipt sequence. Receipt is
  // the last of the four sequences to be inserted, so when it is refused the other three are
  // already written and only a rollback can remove them.
  sql_run(h,
          "CREATE TRIGGER refuse_receipts BEFORE INSERT ON company_number_sequences "
          "WHEN NEW.document_type = 'receipt' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto input = company_input("Doomed");
  input["defaultTax"] = {{"name", "SST"}, {"rateBasisPoints", 600}, {"calculationType", "exclusive"}};
  auto r = h.call("company_create", {{"input", input}});
  ASSERT_TRUE(r.failed()) << r.text;
  // The answer is a general sentence. The trigger's own text, 'refused', must not reach the page.
  EXPECT_EQ(r.json, plain_error("database", "The local database could not complete the operation."));
  EXPECT_EQ(count_rows(h, "companies"), 1);
  EXPECT_EQ(count_rows(h, "company_settings"), 1);
  // The four rows belong to the earlier company. A count of 7 would mean that the three sequences
  // written before the refusal had stayed.
  EXPECT_EQ(count_rows(h, "company_number_sequences"), 4);
  EXPECT_EQ(count_rows(h, "taxes"), 0);
  // The one row is the creation of the earlier company, which had no tax. The audit entries of the
  // failed creation must go with it.
  EXPECT_EQ(count_rows(h, "audit_logs"), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'active_company_id'"), previous);
}

// ---------------------------------------------------------------- company_set_active

TEST(ActiveCompany, SwitchesAndAnswersThatCompanysPayload) {
  CommandHarness h;
  const auto first = create_company(h, company_input("First", "USD"));
  // This second creation takes over as the active company, so the switch back to the first is a
  // real change and not a repeat.
  ASSERT_FALSE(create_company(h, company_input("Second", "EUR")).empty());
  // The id is padded with blanks and a tab to show that it is trimmed before the lookup.
  auto r = h.call("company_set_active", {{"companyId", "  " + first + "\t"}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), payload_keys);
  EXPECT_EQ(r.json["activeCompanyId"], first);
  // The list is sorted by name, so index 0 is "First" and index 1 is "Second".
  EXPECT_EQ(r.json["companies"][0]["isActive"], true);
  EXPECT_EQ(r.json["companies"][1]["isActive"], false);
  EXPECT_EQ(r.json["dashboard"]["metrics"][0]["value"]["currencyCode"], "USD");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'active_company_id'"), first);

  // Switching to the active company again is fine.
  auto again = h.call("company_set_active", {{"companyId", first}});
  ASSERT_TRUE(again.ok()) << again.text;
  EXPECT_EQ(again.json, r.json);
  // Both switches happened, yet the audit log holds only creations: changing the active company is
  // not audited.
  EXPECT_EQ(count_rows(h, "audit_logs WHERE action <> 'created'"), 0);
}

TEST(ActiveCompany, RefusalsLeaveTheActiveCompanyInPlace) {
  CommandHarness h;
  const auto gone = create_company(h, company_input("Gone"));
  // Created last, so it is the active company throughout the test, and deleting "Gone" below does
  // not touch the active setting.
  const auto active = create_company(h, company_input("Active"));
  sql_run(h, "UPDATE companies SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", gone);
  // The text of the id is checked before any lookup: blank after trimming, then longer than 64
  // characters. An unknown id and a soft-deleted one get the same answer, so the caller cannot
  // tell them apart.
  const std::vector<std::pair<std::string, OJson>> cases = {
      {"", validation_error("companyId", required_sentence)},
      {" \n ", validation_error("companyId", required_sentence)},
      {std::string(65, 'c'), validation_error("companyId", length_sentence(64))},
      {"no-such-company", not_found_error()},
      {gone, not_found_error()},
  };
  for (const auto& [id, error] : cases) {
    SCOPED_TRACE(id);
    auto r = h.call("company_set_active", {{"companyId", id}});
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, error);
    // Checked after each refusal and not once at the end, so a failure names the id that changed
    // the setting.
    EXPECT_EQ(sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'active_company_id'"), active);
  }
  // A number is the wrong type, so it is refused while the arguments are read and never reaches
  // the checks above.
  auto r = h.call("company_set_active", {{"companyId", 7}});
  EXPECT_TRUE(r.rejected()) << r.text;
}

TEST(ActiveCompany, CreatesTheSettingWhenNoneWasStored) {
  CommandHarness h;
  // Inserting the company by SQL avoids company_create, which would store the active id itself.
  // This company has no settings or sequence rows either, and switching to it must still work.
  sql_run(h,
          "INSERT INTO companies (id, name, currency_code, created_at, updated_at) "
          "VALUES ('imported-1', 'Imported', 'JPY', '2025-01-01', '2025-01-01')");
  // Guards the point of the test: with a stored row, the call below would only show an update.
  ASSERT_EQ(count_rows(h, "app_settings WHERE key = 'active_company_id'"), 0);
  auto r = h.call("company_set_active", {{"companyId", "imported-1"}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["activeCompanyId"], "imported-1");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'active_company_id'"), "imported-1");
}

// ---------------------------------------------------------------- preferences_update

const std::string preference_keys = "WHERE key IN ('locale', 'theme', 'app_theme')";

TEST(Preferences, OneGivenPreferenceChangesOnlyItsOwnKey) {
  CommandHarness h;
  auto r = h.call("preferences_update", {{"input", {{"theme", "dark"}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), payload_keys);
  EXPECT_EQ(r.json["theme"], "dark");
  EXPECT_EQ(r.json["locale"], "en");
  EXPECT_EQ(r.json["appTheme"], "office");
  // Only the given key is stored. The locale and the app theme in the answer are defaults filled
  // in while reading and are not written to the table.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(key || '=' || value) FROM app_settings " + preference_keys),
            "theme=dark");

  // The unknown key "other" is ignored. Theme is not given, so the "dark" saved by the first call
  // has to survive.
  r = h.call("preferences_update", {{"input", {{"locale", "zh-CN"}, {"appTheme", "classic"}, {"other", 1}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["locale"], "zh-CN");
  EXPECT_EQ(r.json["theme"], "dark");
  EXPECT_EQ(r.json["appTheme"], "classic");

  // The same value again is accepted.
  r = h.call("preferences_update", {{"input", {{"locale", "zh-CN"}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  // One row for each preference after three calls: saving a key again replaces its value and does
  // not add a row.
  EXPECT_EQ(count_rows(h, "app_settings " + preference_keys), 3);
}

TEST(Preferences, EveryListedValueIsAccepted) {
  CommandHarness h;
  // All pairs run against one database, so each value is also saved over an earlier one of the
  // same key.
  for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{{"locale", "en"},
                                                                                   {"locale", "ms-MY"},
                                                                                   {"locale", "zh-CN"},
                                                                                   {"theme", "light"},
                                                                                   {"theme", "dark"},
                                                                                   {"appTheme", "office"},
                                                                                   {"appTheme", "classic"}}) {
    auto r = h.call("preferences_update", {{"input", {{key, value}}}});
    ASSERT_TRUE(r.ok()) << key << "=" << value << ": " << r.text;
    EXPECT_EQ(r.json[key], value);
  }
}

TEST(Preferences, RefusalsWriteNothing) {
  CommandHarness h;
  const std::string locale_sentence = "Choose English, Simplified Chinese, or Malay (Malaysia).";
  // Values must match exactly, without the trimming or change of case that company_create applies
  // to names and currencies. A null counts as not given, while an empty text counts as given and
  // is refused. In the case with a good locale and a bad theme, the locale must not be saved. In
  // the last case both are wrong and the locale is reported first.
  const std::vector<std::pair<const char*, OJson>> cases = {
      {R"({})", validation_error("preferences", "Choose at least one preference to update.")},
      {R"({"locale":null,"theme":null,"appTheme":null})",
       validation_error("preferences", "Choose at least one preference to update.")},
      {R"({"locale":"EN"})", validation_error("locale", locale_sentence)},
      {R"({"locale":" en"})", validation_error("locale", locale_sentence)},
      {R"({"locale":"zh-cn"})", validation_error("locale", locale_sentence)},
      {R"({"locale":""})", validation_error("locale", locale_sentence)},
      {R"({"theme":"Dark"})", validation_error("theme", "Choose light or dark mode.")},
      {R"({"theme":""})", validation_error("theme", "Choose light or dark mode.")},
      {R"({"appTheme":"modern"})", validation_error("appTheme", "Choose the Classic or Office app theme.")},
      {R"({"appTheme":""})", validation_error("appTheme", "Choose the Classic or Office app theme.")},
      {R"({"locale":"en","theme":"blue"})", validation_error("theme", "Choose light or dark mode.")},
      {R"({"locale":"xx","theme":"blue"})", validation_error("locale", locale_sentence)},
  };
  for (const auto& [input, error] : cases) {
    SCOPED_TRACE(input);
    auto r = h.call("preferences_update", {{"input", Json::parse(input)}});
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, error);
    // No preference was stored beforehand, so any row at all means that a refused call wrote
    // something.
    EXPECT_EQ(count_rows(h, "app_settings " + preference_keys), 0);
  }
  auto r = h.call("preferences_update", {{"input", {{"locale", 1}}}});
  EXPECT_TRUE(r.rejected()) << r.text;
  // Here the whole input has the wrong type, not one field in it. The refusal then names the
  // expected structure, which the next check looks for.
  r = h.call("preferences_update", {{"input", "dark"}});
  ASSERT_TRUE(r.rejected()) << r.text;
  EXPECT_NE(r.text.find("struct UpdatePreferencesInput"), std::string::npos) << r.text;
}

TEST(Preferences, AreSavedAllOrNone) {
  CommandHarness h;
  // The trigger refuses only the app_theme row, while all three preferences in the call are valid.
  // Whatever was written for the locale and the theme before the refusal has to be rolled back.
  sql_run(h,
          "CREATE TRIGGER refuse_app_theme BEFORE INSERT ON app_settings "
          "WHEN NEW.key = 'app_theme' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto r = h.call("preferences_update", {{"input", {{"locale", "ms-MY"}, {"theme", "dark"}, {"appTheme", "classic"}}}});
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, plain_error("database", "The local database could not complete the operation."));
  EXPECT_EQ(count_rows(h, "app_settings " + preference_keys), 0);
}

TEST(PayloadWriters, ReadTheirAnswerInsideTheirTransaction) {
  CommandHarness h;
  const auto first = create_company(h, company_input("First"));
  // Sets up a competing write aimed at the read of the settings. If it got in between a command's
  // save and its answer, the theme in that answer would be "intruder".
  IntrudingWriter intruder(h.pool(), "SELECT value FROM app_settings",
                           "INSERT INTO app_settings (key, value) VALUES ('theme', ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           "intruder");
  const std::vector<std::pair<const char*, Json>> calls = {
      {"preferences_update", {{"input", {{"locale", "ms-MY"}}}}},
      {"company_set_active", {{"companyId", first}}},
      {"company_create", {{"input", company_input("Second")}}},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    // The counter keeps running over all three calls, so each call is measured against its value
    // just before.
    const int attempted = intruder.attempts();
    intruder.arm();
    auto r = h.call(command, args);
    ASSERT_TRUE(r.ok()) << r.text;
    // Without this check, zero intrusions could simply mean that the competing write was never
    // tried.
    EXPECT_EQ(intruder.attempts(), attempted + 1);
    EXPECT_EQ(intruder.intrusions(), 0) << "the answer was read after the write lock was given up";
    // No theme was ever stored, so the answer must still show the default.
    EXPECT_EQ(r.json["theme"], "light");
  }
}

TEST(Preferences, AreNotSavedWhenTheirAnswerCannotBeRead) {
  // The payload is read inside the saving transaction: a command that
  // answers a failure has changed nothing.
  CommandHarness h;
  // No company exists at all, so the stored id leads nowhere. The theme itself is valid, which
  // leaves reading the answer as the only step that can fail.
  sql_run(h, "INSERT INTO app_settings (key, value) VALUES ('active_company_id', 'vanished')");
  auto r = h.call("preferences_update", {{"input", {{"theme", "dark"}}}});
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, not_found_error());
  EXPECT_EQ(count_rows(h, "app_settings WHERE key = 'theme'"), 0);
}

// ---------------------------------------------------------------- number sequences

const std::vector<std::string> sequence_keys = {"id",          "documentType", "prefix",         "suffix",
                                                "padding",     "nextValue",    "randomizeValue", "resetYearly",
                                                "currentYear", "revision"};

// Gives each test a new database with one company and the list of its sequences as it stood at the
// start. Tests pick a sequence by index: 0 is the invoice, 1 the quote, 2 the credit note and 3
// the receipt.
class NumberSequences : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can index the list without
  // checking it again.
  void SetUp() override {
    company_ = create_company(h_);
    ASSERT_FALSE(company_.empty());
    auto r = h_.call("company_number_sequences_list", {{"companyId", company_}});
    ASSERT_TRUE(r.ok()) << r.text;
    listed_ = r.json;
  }

  // The update input for one listed sequence, with the given changes.
  Json update_of(std::size_t index, const Json& change = Json::object()) {
    // Builds on the list read in SetUp, which is never refreshed. Unless the change says otherwise
    // the input carries revision 1, and once a row has been updated this makes the input stale.
    const auto& s = listed_[index];
    Json input = {{"companyId", company_},
                  {"sequenceId", s["id"]},
                  {"prefix", s["prefix"]},
                  {"suffix", s["suffix"]},
                  {"padding", s["padding"]},
                  {"nextValue", s["nextValue"]},
                  {"randomizeValue", s["randomizeValue"]},
                  {"resetYearly", s["resetYearly"]},
                  {"revision", s["revision"]}};
    // The changes go in last, so a test can override the company, the sequence id or the revision
    // as easily as a plain value.
    return patched(input, change);
  }

  Reply update(const Json& input) { return h_.call("company_number_sequence_update", {{"input", input}}); }

  CommandHarness h_;
  std::string company_;
  // A snapshot, not a live view: rows changed later through the command or by SQL still show their
  // first values here.
  OJson listed_;
};

TEST_F(NumberSequences, ListsTheFourSequencesInDocumentOrder) {
  // Has to stop the test, because the loop below indexes four entries.
  ASSERT_EQ(listed_.size(), 4u);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"invoice", "INV"}, {"quote", "QUO"}, {"credit_note", "CN"}, {"receipt", "REC"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& s = listed_[i];
    EXPECT_EQ(keys_of(s), sequence_keys);
    EXPECT_TRUE(std::regex_match(s["id"].get<std::string>(), uuid_v7));
    const OJson tail = {{"documentType", expected[i].first},
                        {"prefix", expected[i].second},
                        {"suffix", ""},
                        {"padding", 5},
                        {"nextValue", 1},
                        {"randomizeValue", false},
                        {"resetYearly", true},
                        {"currentYear", nullptr},
                        {"revision", 1}};
    // The id is new on each run, so its form is checked on its own and it is taken out of a copy
    // before the rest is compared.
    OJson without_id = s;
    without_id.erase("id");
    EXPECT_EQ(without_id, tail);
  }
}

// An unknown company gives an empty list and not a not-found error, unlike company_set_active.
// Only a blank id is refused here, and blanks around a good id are trimmed.
TEST_F(NumberSequences, ListingChecksOnlyTheIdText) {
  auto r = h_.call("company_number_sequences_list", {{"companyId", "no-such-company"}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text, "[]");
  r = h_.call("company_number_sequences_list", {{"companyId", " " + company_ + " "}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json.size(), 4u);
  r = h_.call("company_number_sequences_list", {{"companyId", "  "}});
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.json, validation_error("companyId", required_sentence));
}

TEST_F(NumberSequences, UpdateStoresTrimmedValuesAndRaisesTheRevision) {
  // The year is set by SQL because the update input has no field for it. The statement leaves the
  // revision alone, so the listed revision 1 is still current for the update that follows.
  sql_run(h_, "UPDATE company_number_sequences SET current_year = 2024 WHERE id = ?",
          listed_[3]["id"].get<std::string>());
  // Padding 12 and next value 999999999 are the highest values accepted.
  auto r = update(update_of(3, {{"prefix", "  RCPT "},
                                {"suffix", " /KL "},
                                {"padding", 12},
                                {"nextValue", 999999999},
                                {"randomizeValue", true},
                                {"resetYearly", false}}));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), sequence_keys);
  // Starting from the listed row means that the id and the document type, which are not set below,
  // have to come back unchanged.
  OJson expected = listed_[3];
  expected["prefix"] = "RCPT";
  expected["suffix"] = "/KL";
  expected["padding"] = 12;
  expected["nextValue"] = 999999999;
  expected["randomizeValue"] = true;
  expected["resetYearly"] = false;
  expected["currentYear"] = 2024;  // the remembered year is kept
  expected["revision"] = 2;
  EXPECT_EQ(r.json, expected);

  // An empty suffix is stored as empty text; 40 characters of Chinese pass.
  std::string chinese;
  // The character takes three bytes in UTF-8, so 40 of them are 120 bytes. Passing shows that the
  // limit of 40 counts characters and not bytes.
  for (int i = 0; i < 40; ++i) chinese += "号";
  r = update(update_of(0, {{"suffix", chinese}}));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["suffix"], chinese);
  r = update(update_of(1, {{"suffix", "   "}}));
  ASSERT_TRUE(r.ok()) << r.text;
  // The brackets separate an empty suffix from a NULL one: empty text gives "[]", while NULL would
  // make the whole result NULL.
  EXPECT_EQ(sql_value<std::string>(h_, "SELECT '[' || suffix || ']' FROM company_number_sequences WHERE id = ?",
                                   listed_[1]["id"].get<std::string>()),
            "[]");
}

TEST_F(NumberSequences, UpdateRefusesOutOfRangeValues) {
  const std::string range_sentence =
      "Use a padding from 1 to 12, a next value from 1 to 999999999, and a suffix up to 40 characters.";
  std::string chinese41;
  for (int i = 0; i < 41; ++i) chinese41 += "号";
  // Padding, next value and suffix length share one error under the name numberSequence, while the
  // prefix has errors of its own and is checked before them, as the case with an empty prefix and
  // padding 0 shows. The texts with a NUL are built with an explicit length, since a plain literal
  // would end at the NUL and the case would test nothing.
  const std::vector<std::pair<Json, OJson>> cases = {
      {{{"companyId", " "}}, validation_error("companyId", required_sentence)},
      {{{"companyId", std::string(65, 'c')}}, validation_error("companyId", length_sentence(64))},
      {{{"sequenceId", ""}}, validation_error("sequenceId", required_sentence)},
      {{{"sequenceId", std::string(65, 's')}}, validation_error("sequenceId", length_sentence(64))},
      {{{"prefix", "  "}}, validation_error("prefix", required_sentence)},
      {{{"prefix", std::string(41, 'P')}}, validation_error("prefix", length_sentence(40))},
      {{{"prefix", ""}, {"padding", 0}}, validation_error("prefix", required_sentence)},
      {{{"prefix", std::string("INV\0", 4)}}, validation_error("prefix", control_sentence)},
      {{{"prefix", "IN\x1BV"}}, validation_error("prefix", control_sentence)},
      {{{"suffix", "/\tKL"}}, validation_error("suffix", control_sentence)},
      {{{"suffix", std::string(1, '\0')}}, validation_error("suffix", control_sentence)},
      {{{"suffix", chinese41}}, validation_error("numberSequence", range_sentence)},
      {{{"padding", 0}}, validation_error("numberSequence", range_sentence)},
      {{{"padding", 13}}, validation_error("numberSequence", range_sentence)},
      {{{"nextValue", 0}}, validation_error("numberSequence", range_sentence)},
      {{{"nextValue", -1}}, validation_error("numberSequence", range_sentence)},
      {{{"nextValue", 1000000000}}, validation_error("numberSequence", range_sentence)},
  };
  for (const auto& [change, error] : cases) {
    SCOPED_TRACE(change.dump());
    auto r = update(update_of(0, change));
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, error);
  }
  // Each stored row starts at revision 1 and an update raises it, so no other value may appear
  // after the refusals.
  EXPECT_EQ(count_rows(h_, "company_number_sequences WHERE revision <> 1"), 0);
}

TEST_F(NumberSequences, UpdateConflictsUnlessItNamesTheCurrentRowOfTheCompany) {
  const auto other = create_company(h_, company_input("Other"));
  // This edit succeeds and moves the invoice sequence to revision 2. The snapshot used by
  // update_of still says 1.
  ASSERT_TRUE(update(update_of(0, {{"prefix", "A"}})).ok());
  // Listed revision 1 is now stale.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"stale revision", update_of(0, {{"prefix", "B"}})},
      {"future revision", update_of(0, {{"revision", 3}})},
      {"unknown sequence", update_of(1, {{"sequenceId", "no-such-sequence"}})},
      {"another company's sequence", update_of(1, {{"companyId", other}})},
  };
  // The four causes give the same conflict error, so the caller learns only that its row is not
  // the current one. The revision has to be equal, not merely high enough: 3 is refused while 2 is
  // stored. In the last case the sequence exists and its revision is right, but it belongs to the
  // first company.
  for (const auto& [label, input] : cases) {
    SCOPED_TRACE(label);
    auto r = update(input);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, conflict_error());
  }
  // "A2" is prefix A at revision 2, the state left by the one good edit.
  EXPECT_EQ(sql_value<std::string>(h_, "SELECT prefix || revision FROM company_number_sequences WHERE id = ?",
                                   listed_[0]["id"].get<std::string>()),
            "A2");
}

TEST_F(NumberSequences, TheAnswerIsReadInsideTheUpdatingTransaction) {
  const std::string id = listed_[0]["id"];
  // The competing write aims at the read of the sequence row. It would change the prefix and raise
  // the revision as well, so an answer read too late would show INTRUDER and revision 3.
  IntrudingWriter intruder(
      h_.pool(), "SELECT id, document_type, prefix",
      "UPDATE company_number_sequences SET prefix = 'INTRUDER', revision = revision + 1 WHERE id = ?", id);
  intruder.arm();
  auto r = update(update_of(0, {{"prefix", "MINE"}}));
  ASSERT_TRUE(r.ok()) << r.text;
  // Proves that the competing write was tried, so the zero below means that it was kept out.
  ASSERT_EQ(intruder.attempts(), 1);
  EXPECT_EQ(intruder.intrusions(), 0) << "the answer was read after the write lock was given up";
  EXPECT_EQ(r.json["prefix"], "MINE");
  EXPECT_EQ(r.json["revision"], 2);
}

TEST_F(NumberSequences, EachOfManyConcurrentUpdatesAnswersWhatItSaved) {
  // Twenty writers each update the invoice sequence until their own edit
  // lands; each answer must be the row as that writer's transaction left
  // it.
  constexpr int writers = 20;
  // Each result is the saved row, or empty if that writer never got its edit in.
  std::vector<std::future<std::optional<OJson>>> runs;
  for (int w = 0; w < writers; ++w)
    runs.push_back(std::async(std::launch::async, [this, w]() -> std::optional<OJson> {
      const std::string prefix = "W" + std::to_string(w);
      // The limit turns a writer that can never save into a failed test instead of an endless
      // loop.
      for (int attempt = 0; attempt < 200; ++attempt) {
        auto listed = h_.call("company_number_sequences_list", {{"companyId", company_}});
        if (!listed.ok()) return std::nullopt;
        // Another writer may save between this read and the update below. The revision sent is
        // then stale, the update answers a conflict, and the loop reads again.
        const auto held = listed.json[0]["revision"].get<std::int64_t>();
        auto r = update(update_of(0, {{"prefix", prefix}, {"nextValue", w + 1}, {"revision", held}}));
        if (r.ok()) {
          // Exactly one more than the revision sent: nobody else saved in between, and the answer
          // was not read after a later writer's change. EXPECT is used because ASSERT returns
          // without a value, which does not compile in a function with a result.
          EXPECT_EQ(r.json["revision"], held + 1) << prefix;
          return r.json;
        }
        // Losing the race is the only refusal allowed. A database error caused by so many writers
        // at once would fail here instead of being retried unnoticed.
        EXPECT_EQ(r.json, conflict_error()) << r.text;
      }
      return std::nullopt;
    }));
  std::set<std::int64_t> revisions;
  for (int w = 0; w < writers; ++w) {
    const auto answer = runs[static_cast<std::size_t>(w)].get();
    ASSERT_TRUE(answer) << "writer " << w << " never saved";
    EXPECT_EQ((*answer)["prefix"], "W" + std::to_string(w));
    EXPECT_EQ((*answer)["nextValue"], w + 1);
    revisions.insert((*answer)["revision"].get<std::int64_t>());
  }
  // Twenty different revisions mean that no two writers saved over the same state. Starting from
  // 1, the saved revisions run from 2 to 21.
  EXPECT_EQ(revisions.size(), static_cast<std::size_t>(writers));
}

TEST_F(NumberSequences, ANumberAllocatedSinceTheListingMakesTheEditStale) {
  // An allocation raises the revision as an edit does.
  sql_run(h_, "UPDATE company_number_sequences SET next_value = next_value + 1, revision = revision + 1 WHERE id = ?",
          listed_[3]["id"].get<std::string>());
  // The input still carries revision 1 while the row is at 2, so saving it would also put the next
  // value back to 1.
  auto r = update(update_of(3, {{"prefix", "R"}}));
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, conflict_error());
}

TEST_F(NumberSequences, ANextValueBelowIssuedNumbersIsAccepted) {
  // The invoices below refer to this customer, so it is inserted first.
  sql_run(h_,
          "INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, updated_at) "
          "VALUES ('cust', ?, 'company', 'Buyer', 'MYR', '2025-01-01', '2025-01-01')",
          company_);
  for (const char* number : {"INV-00001", "INV-00002", "INV-00003"})
    sql_run(h_,
            "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
            "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, "
            "balance_minor, created_at, updated_at) VALUES (?, ?, 'cust', ?, 'issued', '2025-01-01', '2025-01-31', "
            "'MYR', 'Buyer', 'Acme', 100, 100, 100, '2025-01-01', '2025-01-01')",
            std::string("id-") + number, company_, number);
  // Moves the sequence past the three invoices without raising the revision, so the listed row is
  // still accepted as current.
  sql_run(h_, "UPDATE company_number_sequences SET next_value = 4 WHERE id = ?", listed_[0]["id"].get<std::string>());
  // Goes back from 4 to 1 although three invoices exist. The update checks the range of the next
  // value but does not compare it with numbers already issued.
  auto r = update(update_of(0, {{"prefix", "INV-"}, {"nextValue", 1}}));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["nextValue"], 1);
}

TEST_F(NumberSequences, UnreadableInputIsRefusedByTheShell) {
  const auto& s = listed_[0];
  const std::string id = s["id"];
  // A repeated key in the input object.
  const std::string repeated = R"({"input":{"companyId":")" + company_ + R"(","sequenceId":")" + id +
                               R"(","prefix":"A","prefix":"B","suffix":"","padding":5,"nextValue":1,)"
                               R"("randomizeValue":false,"resetYearly":true,"revision":1}})";
  // Sent as raw text because a JSON object in the test could not hold the same key twice.
  auto r = h_.call_text("company_number_sequence_update", repeated);
  ASSERT_TRUE(r.rejected()) << r.text;
  // A rejected reply is plain text, so there is no JSON error to read.
  EXPECT_TRUE(r.json.is_null());
  EXPECT_EQ(r.text.rfind("invalid args `input` for command `company_number_sequence_update`", 0), 0u) << r.text;
  EXPECT_NE(r.text.find("duplicate key"), std::string::npos) << r.text;

  // "<absent>" makes update_of drop the revision, while the suffix case sends a real null. Both
  // are refused: unlike the optional company fields, these may be neither missing nor null.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"fractional padding", update_of(0, Json::parse(R"({"padding":5.5})"))},
      {"flag as text", update_of(0, {{"randomizeValue", "true"}})},
      {"revision missing", update_of(0, {{"revision", "<absent>"}})},
      {"suffix null", update_of(0, {{"suffix", nullptr}})},
  };
  for (const auto& [label, input] : cases) {
    SCOPED_TRACE(label);
    r = update(input);
    ASSERT_TRUE(r.rejected()) << r.text;
    EXPECT_EQ(r.text.rfind("invalid args `input` for command `company_number_sequence_update`", 0), 0u) << r.text;
  }
  // "INV1" is the original prefix at revision 1, so none of the refused inputs was saved, and
  // neither was the one with the repeated key.
  EXPECT_EQ(sql_value<std::string>(h_, "SELECT prefix || revision FROM company_number_sequences WHERE id = ?", id),
            "INV1");

  // A repeated key elsewhere in the arguments is not the input's concern.
  const std::string outer = R"({"other":1,"other":2,"input":)" + update_of(0, {{"prefix", "C"}}).dump() + "}";
  // Only the object under "input" is held to the rule on repeated keys. The listed revision is
  // still current because none of the calls before this one saved anything.
  r = h_.call_text("company_number_sequence_update", outer);
  EXPECT_TRUE(r.ok()) << r.text;
}

}  // namespace
}  // namespace tallowen::testing::companies
