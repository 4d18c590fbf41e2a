// Saving quote and invoice drafts and loading them back: the checks of a
// draft in their order, new and existing drafts, revisions, snapshots, the
// typed new customer, line ids, templates and the loaded record.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "application/financial_common/contact_change_hooks.hpp"
#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::documents {
namespace {

// The 7 opening the third group is the version and 8, 9, a or b opening the fourth is the variant.
// Letters must be lower case. The pattern needs no anchors because regex_match tests the whole
// string.
const std::regex uuid_v7("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Repeats a whole unit, so limits can be tested in characters and not bytes: 41 times "印" is 41
// characters but 123 bytes in UTF-8.
std::string text_of(std::size_t characters, const std::string& unit = "a") {
  std::string out;
  for (std::size_t i = 0; i < characters; ++i) out += unit;
  return out;
}

// The comparison with keys_of is element by element, so the order counts as well as the names. A
// field added to the answer has to be added here at the same place.
const std::vector<std::string> head_keys = {
    "id", "kind", "number", "status", "companyId", "customerId", "sourceQuoteId", "convertedInvoiceId",
    "issueDate", "dueDate", "customerReference", "currencyCode", "customerName", "customerAddress",
    "customerTaxNumber", "customerEmail", "customerPhone", "companyName", "companyAddress", "companyAddressHtml",
    "companyTaxNumber", "companyEmail", "companyPhone", "companyWebsite", "companyRegistrationNumber",
    "companyLogo", "companyInvoiceFooterHtml", "companyTermsHtml", "companyBankDetailsHtml", "companySignature",
    "companyChop", "showInvoiceQr", "presentationJson", "verificationCode", "companyCustomFieldsJson",
    "invoiceTemplateId", "invoiceTemplateHtml", "invoiceTemplateCss", "documentDiscountType",
    "documentDiscountValue", "subtotalMinor", "lineDiscountMinor", "documentDiscountMinor", "taxMinor",
    "shippingMinor", "roundingMinor", "totalMinor", "paidMinor", "creditMinor", "balanceMinor", "customerNotes",
    "internalNotes", "terms", "revision", "issuedAt", "voidedAt", "createdAt", "updatedAt", "lines"};

// There is no position key: a line's place in the array carries it.
const std::vector<std::string> line_keys = {
    "id", "itemId", "description", "subDescription", "unit", "quantityScaled", "quantityScale", "unitPriceMinor",
    "discountBasisPoints", "taxId", "taxName", "taxRateBasisPoints", "taxCalculationType", "subtotalMinor",
    "lineDiscountMinor", "documentDiscountMinor", "taxableMinor", "taxMinor", "totalMinor"};

// What the empty presentation object of draft turns into once saved. It is compared as text, so
// key order and the absence of spaces matter too.
const std::string default_presentation =
    R"({"showLineDiscount":true,"showDocumentDiscount":true,"showShipping":true,"showTax":true,)"
    R"("showSignature":true,"chopLabel":"","chopStyle":"classic"})";

// ---------------------------------------------------------------- saving new drafts

TEST_F(DocumentsTest, ANewInvoiceDraftIsStoredAndAnsweredWithItsAmounts) {
  auto r = save(draft());
  ASSERT_TRUE(r.ok()) << r.text;
  // A reference into r, which therefore has to stay in scope for the rest of the test.
  const OJson& d = r.json;
  EXPECT_EQ(keys_of(d), head_keys);
  EXPECT_EQ(keys_of(d["lines"][0]), line_keys);
  EXPECT_TRUE(std::regex_match(d["id"].get<std::string>(), uuid_v7));
  EXPECT_TRUE(std::regex_match(d["verificationCode"].get<std::string>(), uuid_v7));
  // Both values match the same id pattern, so a verification code that merely repeated the
  // document id would pass the two checks above.
  EXPECT_NE(d["id"], d["verificationCode"]);
  EXPECT_EQ(d["kind"], "invoice");
  EXPECT_EQ(d["status"], "draft");
  EXPECT_EQ(d["revision"], 1);
  // A draft has neither a number nor an issue time.
  EXPECT_TRUE(d["number"].is_null());
  EXPECT_TRUE(d["issuedAt"].is_null());
  EXPECT_EQ(d["companyId"], company);
  EXPECT_EQ(d["customerId"], customer);
  EXPECT_EQ(d["currencyCode"], "MYR");
  EXPECT_EQ(d["presentationJson"], default_presentation);
  EXPECT_EQ(d["companyCustomFieldsJson"], "[]");
  EXPECT_EQ(d["invoiceTemplateId"], "builtin:default");
  EXPECT_TRUE(d["invoiceTemplateHtml"].is_null());

  // The amounts are the calculator's for the same lines.
  const Json preview_input = {
      {"currencyCode", "MYR"},
      {"lines",
       Json::array({{{"quantityScaled", 2000}, {"quantityScale", 1000}, {"unitPriceMinor", 15000},
                     {"discountBasisPoints", 0}, {"taxRateBasisPoints", 0}, {"taxCalculationType", "exclusive"}},
                    {{"quantityScaled", 1500}, {"quantityScale", 1000}, {"unitPriceMinor", 2000},
                     {"discountBasisPoints", 0}, {"taxRateBasisPoints", 600}, {"taxCalculationType", "exclusive"}}})},
      {"documentDiscountType", "none"},
      {"documentDiscountValue", 0},
      {"shippingMinor", 0},
      {"roundingMinor", 0}};
  // The preview input spells out rate 600 where the draft just names tax-sst. Equal amounts
  // therefore show that the save looked the tax up and then calculated as the preview does.
  auto preview = h.call("invoice_calculate_preview", {{"input", preview_input}});
  ASSERT_TRUE(preview.ok()) << preview.text;
  for (const char* key : {"subtotalMinor", "lineDiscountMinor", "documentDiscountMinor", "taxMinor", "shippingMinor",
                          "roundingMinor", "totalMinor"})
    EXPECT_EQ(d[key], preview.json[key]) << key;
  // Worked by hand: 2 × 15000 = 30000 for the untaxed line, 1.5 × 2000 = 3000 plus 6% tax of 180
  // for the other, 33180 together. The fixed number guards against both commands being wrong in
  // the same way.
  EXPECT_EQ(d["totalMinor"], 33180);
  // Nothing is paid or credited yet, so the balance equals the total.
  EXPECT_EQ(d["balanceMinor"], 33180);
  EXPECT_EQ(d["paidMinor"], 0);
  EXPECT_EQ(d["creditMinor"], 0);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& amounts = preview.json["lines"][i];
    const auto& line = d["lines"][i];
    EXPECT_EQ(line["subtotalMinor"], amounts["subtotalMinor"]);
    // The same amount has two names: discountMinor in the preview line, lineDiscountMinor in the
    // document line.
    EXPECT_EQ(line["lineDiscountMinor"], amounts["discountMinor"]);
    EXPECT_EQ(line["documentDiscountMinor"], amounts["documentDiscountMinor"]);
    EXPECT_EQ(line["taxableMinor"], amounts["taxableMinor"]);
    EXPECT_EQ(line["taxMinor"], amounts["taxMinor"]);
    EXPECT_EQ(line["totalMinor"], amounts["totalMinor"]);
  }
  EXPECT_EQ(d["lines"][1]["taxId"], "tax-sst");
  EXPECT_EQ(d["lines"][1]["taxName"], "SST");
  EXPECT_EQ(d["lines"][1]["taxRateBasisPoints"], 600);
  EXPECT_EQ(d["lines"][1]["itemId"], "item-1");
  // A line without a tax: rate 0, exclusive.
  EXPECT_TRUE(d["lines"][0]["taxId"].is_null());
  EXPECT_EQ(d["lines"][0]["taxRateBasisPoints"], 0);
  EXPECT_EQ(d["lines"][0]["taxCalculationType"], "exclusive");
  // Positions count from zero. The inner query sorts the rows before group_concat joins them.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(position, ',') FROM (SELECT position FROM invoice_items "
                                      "WHERE invoice_id = ? ORDER BY position)",
                                   d["id"].get<std::string>()),
            "0,1");

  // document_get answers the same document, field for field.
  auto loaded = get("invoice", id_of(d));
  ASSERT_TRUE(loaded.ok()) << loaded.text;
  // Comparing the raw text also covers key order and number format, which a comparison of single
  // fields would miss.
  EXPECT_EQ(loaded.text, r.text);
  // group_concat joins whatever rows exist for the document, so a second audit row would show up
  // after a comma and fail the test.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(entity_type || ':' || action || ':' || summary) FROM "
                                   "audit_logs WHERE entity_id = ?",
                                   d["id"].get<std::string>()),
            "invoice:created:Draft created");
}

// The steps build on each other: save, change the source rows, read, save again, issue, try once
// more. The typed document in between is a separate one and leaves the revision of d at 1.
TEST_F(DocumentsTest, SnapshotsCopyTheCustomerAndCompanyAsTheyAreAtTheSave) {
  auto d = saved(draft());
  EXPECT_EQ(d["customerName"], "Bright Buyer");
  EXPECT_EQ(d["customerEmail"], "buyer@example.test");
  EXPECT_EQ(d["customerPhone"], "+60123456789");
  EXPECT_EQ(d["customerTaxNumber"], "T-9");
  EXPECT_EQ(d["customerAddress"], "2 Side Street\nUnit 5\nKuala Lumpur, WP 50000\nMY");
  EXPECT_EQ(d["companyName"], "Acme Trading");
  EXPECT_EQ(d["companyTaxNumber"], "C-123");
  EXPECT_EQ(d["companyEmail"], "billing@acme.test");
  EXPECT_EQ(d["companyAddress"], "1 Main Road");
  EXPECT_EQ(d["showInvoiceQr"], false);

  // Typed values show on the document and leave the saved customer alone.
  Json typed = draft();
  // The name is trimmed, but the email keeps its capitals because it belongs to the document
  // alone. A typed new customer's email is put in lower case instead.
  typed["customerName"] = "  Bright Buyer Sdn Bhd ";
  typed["customerEmail"] = "Accounts@Bright.test";
  auto t = saved(typed);
  EXPECT_EQ(t["customerId"], customer);
  EXPECT_EQ(t["customerName"], "Bright Buyer Sdn Bhd");
  EXPECT_EQ(t["customerEmail"], "Accounts@Bright.test");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT display_name || '|' || email FROM customers WHERE id = ?", customer),
            "Bright Buyer|buyer@example.test");

  // Later changes of the company and customer do not reach the stored
  // document until its next save refreshes the snapshots.
  sql_run(h, "UPDATE companies SET name = 'Acme Renamed' WHERE id = ?", company);
  // Written straight into the tables, so no command has had a chance to refresh the document on
  // the way.
  sql_run(h, "UPDATE customers SET display_name = 'Bright Renamed' WHERE id = ?", customer);
  sql_run(h, "UPDATE company_settings SET custom_fields_json = '[{\"label\":\"SST\",\"value\":\"W10\"}]', "
             "show_invoice_qr = 1, invoice_footer_html = '<p>Thanks</p>' WHERE company_id = ?",
          company);
  // The reply must come from the columns stored with the invoice; reading the names from the live
  // rows would give the renamed ones.
  auto frozen = get("invoice", id_of(d));
  ASSERT_TRUE(frozen.ok());
  EXPECT_EQ(frozen.json["companyName"], "Acme Trading");
  EXPECT_EQ(frozen.json["customerName"], "Bright Buyer");

  // Sends revision 1, which is still current for d, and so raises it to 2. The typed name and
  // email are absent here, so the customer's present values are taken.
  auto refreshed = saved(resave_of(draft(), d));
  EXPECT_EQ(refreshed["companyName"], "Acme Renamed");
  EXPECT_EQ(refreshed["customerName"], "Bright Renamed");
  EXPECT_EQ(refreshed["companyCustomFieldsJson"], "[{\"label\":\"SST\",\"value\":\"W10\"}]");
  EXPECT_EQ(refreshed["showInvoiceQr"], true);
  EXPECT_EQ(refreshed["companyInvoiceFooterHtml"], "<p>Thanks</p>");

  // Once issued, nothing refreshes them and the draft can no longer be saved.
  sql_run(h, "UPDATE invoices SET status = 'issued', invoice_number = 'INV-1' WHERE id = ?",
          d["id"].get<std::string>());
  sql_run(h, "UPDATE companies SET name = 'Acme Again' WHERE id = ?", company);
  // The input carries revision 2, which is the current one, so the conflict comes from the issued
  // status and not from a stale revision.
  auto issued = save(resave_of(draft(), refreshed));
  ASSERT_TRUE(issued.failed());
  EXPECT_EQ(issued.json, conflict_error());
  // Acme Renamed is the name written by the second save. Acme Again would mean that the refused
  // save had still refreshed the snapshot.
  EXPECT_EQ(get("invoice", id_of(d)).json["companyName"], "Acme Renamed");
}

// Quotes and invoices live in separate tables but answer in one shape, so this test checks both
// the stored columns and the fields a quote has no use for.
TEST_F(DocumentsTest, AQuoteDraftIsStoredInTheQuoteTablesAndReadsAsAQuote) {
  Json input = draft("quote");
  input["customerNotes"] = "Valid for thirty days\nPrices in euros";
  auto d = saved(input);
  EXPECT_EQ(d["kind"], "quote");
  EXPECT_EQ(d["status"], "draft");
  EXPECT_EQ(d["dueDate"], "2025-03-31");
  EXPECT_EQ(d["customerNotes"], "Valid for thirty days\nPrices in euros");
  EXPECT_EQ(d["paidMinor"], 0);
  EXPECT_EQ(d["creditMinor"], 0);
  // With paid and credit at zero, a quote's balance is simply its total.
  EXPECT_EQ(d["balanceMinor"], d["totalMinor"]);
  EXPECT_TRUE(d["sourceQuoteId"].is_null());
  EXPECT_TRUE(d["voidedAt"].is_null());
  EXPECT_TRUE(d["convertedInvoiceId"].is_null());
  const std::string id = d["id"];
  // The shared field dueDate is stored as expiry_date and customerNotes as notes. The line break
  // in the notes has to survive.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT expiry_date || '|' || notes FROM quotes WHERE id = ?", id),
            "2025-03-31|Valid for thirty days\nPrices in euros");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM quote_items WHERE quote_id = ?", id), 2);
  EXPECT_EQ(count_rows(h, "invoices"), 0);
  // dump gives the reply's own text again because OJson keeps the keys in the order they were
  // read.
  EXPECT_EQ(get("quote", id).text, d.dump());
  // The id exists, but under the other kind, and that counts as not found.
  EXPECT_EQ(get("invoice", id).json, not_found_error());
}

// ---------------------------------------------------------------- existing drafts and revisions

TEST_F(DocumentsTest, SavingAgainRaisesTheRevisionAndAStaleRevisionChangesNothing) {
  auto first = saved(draft());
  // Names revision 1, the value the first save answered. The stored draft moves to 2 when this
  // save succeeds.
  Json again = resave_of(draft(), first);
  again["lines"][0]["description"] = "Consulting, revised";
  auto second = saved(again);
  EXPECT_EQ(second["id"], first["id"]);
  EXPECT_EQ(second["revision"], 2);
  // The verification code is made with the document and must outlive later saves.
  EXPECT_EQ(second["verificationCode"], first["verificationCode"]);
  EXPECT_EQ(second["lines"][0]["id"], first["lines"][0]["id"]);
  EXPECT_EQ(second["lines"][0]["description"], "Consulting, revised");

  // A copy of the input that has just succeeded, so everything but its revision is acceptable: it
  // says 1 while the stored draft is at 2.
  Json stale = again;
  stale["lines"][0]["description"] = "Lost change";
  auto r = save(stale);  // still names revision 1
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.json, conflict_error());
  auto now = get("invoice", id_of(first));
  EXPECT_EQ(now.json["revision"], 2);
  EXPECT_EQ(now.json["lines"][0]["description"], "Consulting, revised");
  // One row stands for the save that worked. The refused one must not leave a trace in the audit
  // log.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = ? AND action = 'updated'",
                                    first["id"].get<std::string>()),
            1);
}

// Naming a draft that cannot be updated answers the same conflict as a stale revision, and must
// not quietly create a new document.
TEST_F(DocumentsTest, SavesThatNameNoLiveDraftOfTheCompanyAndKindAreConflicts) {
  auto d = saved(draft());
  const std::string id = d["id"];
  const std::string other_company = create_company(h, company_input("Other Co"));
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    // Does nothing by default, so a case supplies it just when the database has to change before
    // the save.
    std::function<void()> before = [] {};
  };
  // The deleted case stands last because it alters the row that the cases before it share.
  const std::vector<Case> cases = {
      {"unknown id", [](Json& in) { in["id"] = "no-such-draft"; }},
      {"revision without id", [](Json& in) { in.erase("id"); }},
      {"other kind", [&](Json& in) { in["kind"] = "quote"; }},
      {"deleted", [](Json&) {}, [&] { sql_run(h, "UPDATE invoices SET deleted_at = 'x' WHERE id = ?", id); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    // The input also carries the line ids of d. In the case without an id these belong to another
    // document, yet the answer is a conflict, so the draft is checked before the ownership of its
    // lines.
    Json input = resave_of(draft(), d);
    c.change(input);
    auto r = save(input);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, conflict_error());
  }
  // Another company's id with a typed customer: the new customer is
  // written, the update finds no draft of that company, and the whole save
  // rolls back.
  Json foreign = resave_of(draft(), d);
  foreign["companyId"] = other_company;
  foreign.erase("customerId");
  foreign["customerName"] = "Walk-in";
  // The item and the tax belong to the first company. Left in, the item would be refused as not
  // found before the update is reached.
  foreign["lines"][1].erase("itemId");
  foreign["lines"][1].erase("taxId");
  auto r = save(foreign);
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.json, conflict_error());
  // The one customer left is the fixture's own.
  EXPECT_EQ(count_rows(h, "customers"), 1);  // the would-be customer rolled back with the save
}

TEST_F(DocumentsTest, AnArchivedDraftCanStillBeSaved) {
  auto d = saved(draft());
  // Archiving is marked in a column of its own and, unlike deleted_at, does not take the draft out
  // of reach of a save.
  sql_run(h, "UPDATE invoices SET archived_at = 'x' WHERE id = ?", d["id"].get<std::string>());
  auto again = saved(resave_of(draft(), d));
  EXPECT_EQ(again["revision"], 2);
}

// ---------------------------------------------------------------- lines

TEST_F(DocumentsTest, LinesAreRewrittenOnEverySaveKeepingTheIdsSentBack) {
  Json input = draft();
  input["lines"].push_back(line_input("Third"));
  auto d = saved(input);
  ASSERT_EQ(d["lines"].size(), 3u);

  // The three stored lines, call them A, B and C, all go back with their ids at first; the next
  // steps then change that.
  Json again = resave_of(input, d);
  // Removes B, so C moves from index 2 to index 1.
  again["lines"].erase(1);                  // removed in the editor
  // Index 1 is now C. Its text is still sent, but nothing ties it to the stored row any more.
  again["lines"][1].erase("id");            // not sent back: a new id
  again["lines"].push_back(line_input("Fourth"));
  auto second = saved(again);
  ASSERT_EQ(second["lines"].size(), 3u);
  EXPECT_EQ(second["lines"][0]["id"], d["lines"][0]["id"]);
  EXPECT_NE(second["lines"][1]["id"], d["lines"][2]["id"]);
  EXPECT_EQ(second["lines"][1]["description"], "Third");
  EXPECT_EQ(second["lines"][2]["description"], "Fourth");
  // Counts the whole table, so the rows of B and the old C must be gone and not just detached.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM invoice_items"), 3);
  // Positions are numbered again from zero and leave no gap where B was removed.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(position, ',') FROM (SELECT position FROM invoice_items "
                                      "ORDER BY position)"),
            "0,1,2");
}

// Two saved documents are needed: d is the one edited and other owns the line id that gets
// borrowed.
TEST_F(DocumentsTest, ARepeatedOrForeignLineIdIsAValidationErrorNotADatabaseError) {
  auto other = saved(draft());
  auto d = saved(draft());

  Json repeated = resave_of(draft(), d);
  // Both copies of the id belong to d, so repetition is the one fault here, not ownership.
  repeated["lines"][1]["id"] = repeated["lines"][0]["id"];
  auto r = save(repeated);
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.json, validation_error("lines", "Each line item can appear only once."));

  // A borrowed id has to be refused both when a draft is updated and when a new one is inserted.
  for (bool new_document : {false, true}) {
    SCOPED_TRACE(new_document);
    Json foreign = new_document ? draft() : resave_of(draft(), d);
    foreign["lines"][1]["id"] = other["lines"][0]["id"];
    auto f = save(foreign);
    ASSERT_TRUE(f.failed()) << f.text;
    EXPECT_EQ(f.json, validation_error("lines",
                                       "A line item belongs to another document. Reload the document and try again."));
  }
  // The refused saves must leave both documents exactly as they were, since lines are rewritten on
  // a save and could be lost halfway.
  EXPECT_EQ(get("invoice", id_of(d)).text, d.dump());
  EXPECT_EQ(get("invoice", id_of(other)).text, other.dump());
  EXPECT_EQ(count_rows(h, "invoices"), 2);
}

TEST_F(DocumentsTest, LinesComeBackInPositionThenIdOrder) {
  auto d = saved(draft());
  const std::string id = d["id"];
  // Giving both lines the same position leaves the id as the sole thing that can order them.
  sql_run(h, "UPDATE invoice_items SET position = 7 WHERE invoice_id = ?", id);
  // The column may hold NULL; such a line has to read as exclusive, not as null.
  sql_run(h, "UPDATE invoice_items SET tax_calculation_type = NULL WHERE invoice_id = ?", id);
  auto r = get("invoice", id);
  ASSERT_TRUE(r.ok());
  std::vector<std::string> ids = {d["lines"][0]["id"], d["lines"][1]["id"]};
  // Plain byte order, which for lower-case ids of equal shape is the order the query should give.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(r.json["lines"][0]["id"], ids[0]);
  EXPECT_EQ(r.json["lines"][1]["id"], ids[1]);
  EXPECT_EQ(r.json["lines"][1]["taxCalculationType"], "exclusive");
}

TEST_F(DocumentsTest, AThousandLineDraftIsSavedAndLoaded) {
  Json input = draft();
  // Replaces the two lines of draft so that the count comes out at exactly 1000, the highest
  // number allowed.
  input["lines"] = Json::array();
  for (int i = 0; i < 1000; ++i) {
    // Quantity and price grow with i, so that no two lines have the same amounts and a line out of
    // place shows up. Odd lines also take the inclusive tax.
    Json line = line_input("Line " + std::to_string(i), 1000 + i, 100 + i);
    if (i % 2) line["taxId"] = "tax-incl";
    input["lines"].push_back(line);
  }
  auto d = saved(input);
  ASSERT_EQ(d["lines"].size(), 1000u);
  EXPECT_EQ(d["lines"][999]["description"], "Line 999");
  EXPECT_EQ(get("invoice", id_of(d)).text, d.dump());
  input["lines"].push_back(line_input("One too many"));
  auto r = save(input);
  EXPECT_EQ(r.json, validation_error("lines", "A document cannot contain more than 1000 line items."));
}

// ---------------------------------------------------------------- the typed new customer

TEST_F(DocumentsTest, ATypedCustomerNameMakesOneCustomerWithItsBillingAddress) {
  Json input = draft();
  // Without a customerId the typed name makes a new customer. With one, the same typed values
  // would stay on the document.
  input.erase("customerId");
  input["customerName"] = "  Walk-in Wong ";
  input["customerEmail"] = "Wong@Example.TEST";
  // Spaces, brackets and the hyphen are dropped for a new customer, which leaves +60123456789.
  input["customerPhone"] = "+60 (12) 345-6789";
  input["customerAddress"] = "3 Lane\nPetaling Jaya";
  input["customerTaxNumber"] = "W-1";
  // Trimmed and put in capitals; the new customer takes over the same USD.
  input["currencyCode"] = " usd ";
  auto d = saved(input);
  const std::string new_customer = d["customerId"];
  EXPECT_NE(new_customer, customer);
  EXPECT_TRUE(std::regex_match(new_customer, uuid_v7));
  EXPECT_EQ(d["customerName"], "Walk-in Wong");
  EXPECT_EQ(d["customerEmail"], "wong@example.test");
  EXPECT_EQ(d["customerPhone"], "+60123456789");
  EXPECT_EQ(d["currencyCode"], "USD");
  // Joined with || so that one comparison covers the row. A single NULL would turn the whole text
  // into NULL, so last_name has to be stored as an empty string. The last part is a comparison
  // that gives 1 when the customer carries this installation's id.
  EXPECT_EQ(sql_value<std::string>(
                h,
                "SELECT customer_type || '|' || first_name || '|' || last_name || '|' || display_name || '|' || email "
                "|| '|' || phone || '|' || tax_number || '|' || currency_code || '|' || payment_terms_days || '|' || "
                "is_archived || '|' || revision || '|' || (origin_device_id = (SELECT value FROM app_settings WHERE "
                "key = 'installation_id')) FROM customers WHERE id = ?",
                new_customer),
            "individual|Walk-in Wong||Walk-in Wong|wong@example.test|+60123456789|W-1|USD|30|0|1|1");
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT address_type || '|' || line_1 || '|' || is_primary FROM customer_addresses "
                                   "WHERE customer_id = ?",
                                   new_customer),
            "billing|3 Lane\nPetaling Jaya|1");

  // The next save names that customer: nothing more is created.
  Json again = resave_of(input, d);
  // input has no customerId, so resave_of cannot supply one. Without this line the typed name
  // would ask for another new customer.
  again["customerId"] = new_customer;
  auto second = saved(again);
  EXPECT_EQ(second["customerId"], new_customer);
  // The fixture's customer and the new one; the address count below adds up the same way.
  EXPECT_EQ(count_rows(h, "customers"), 2);
  EXPECT_EQ(count_rows(h, "customer_addresses"), 2);
}

// Contact rules are stricter than the document's own limits, and they apply when the typed values
// are about to become a customer.
TEST_F(DocumentsTest, ATypedCustomerRefusedByTheContactRulesStoresNothing) {
  struct Case {
    // The input key to change; field is where the error must point.
    const char* key;
    std::string value;
    std::string field;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"customerPhone", "0123456789", "customerPhone", "Use an international phone number such as +60123456789."},
      {"customerPhone", "+60.123.456", "customerPhone", "Use an international phone number such as +60123456789."},
      {"customerEmail", "@example.test", "customerEmail", "Enter a valid email address."},
      {"customerEmail", "someone@example.", "customerEmail", "Enter a valid email address."},
      {"customerName", text_of(81), "customerName", "First and last names must be 80 characters or fewer."},
  };
  for (const auto& c : cases) {
    // The brackets matter: they make the right side a std::string first, since two character
    // pointers cannot be added.
    SCOPED_TRACE(c.key + (": " + c.value));
    Json input = draft();
    input.erase("customerId");
    // Set before the case's own key, so the long-name case can overwrite it. Its 81 characters
    // pass the document's limit of 160 but not the 80 allowed for a customer's first name.
    input["customerName"] = "Walk-in";
    input[c.key] = c.value;
    auto r = save(input);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, validation_error(c.field, c.message));
  }
  // The same values typed over a saved customer are only the document's.
  Json typed = draft();
  // A national number without the plus sign was refused above for a new customer. Here it is
  // accepted because no contact is written.
  typed["customerPhone"] = "0123456789";
  EXPECT_EQ(saved(typed)["customerPhone"], "0123456789");
  EXPECT_EQ(count_rows(h, "customers"), 1);
  // The one invoice is from the last save; the refused ones stored none.
  EXPECT_EQ(count_rows(h, "invoices"), 1);
}

TEST_F(DocumentsTest, AFailedAuditRowLeavesNeitherDocumentNorNewCustomer) {
  // Taking the table away makes the audit write fail inside the save, which must then undo the
  // rest of its work.
  sql_run(h, "ALTER TABLE audit_logs RENAME TO audit_logs_away");
  Json input = draft();
  input.erase("customerId");
  input["customerName"] = "Walk-in";
  auto r = save(input);
  ASSERT_TRUE(r.failed());
  // Just the code is compared, as the message text comes from the database.
  EXPECT_EQ(r.json["code"], "database");
  EXPECT_EQ(count_rows(h, "invoices"), 0);
  EXPECT_EQ(count_rows(h, "invoice_items"), 0);
  // The walk-in customer was part of the same transaction, which leaves the fixture's one.
  EXPECT_EQ(count_rows(h, "customers"), 1);
}

// ---------------------------------------------------------------- checks in their order

struct CheckCase {
  const char* name;
  // Applied to a fresh valid draft, so what it changes is what the save has to object to.
  std::function<void(Json&)> change;
  // The whole expected reply, so the field named in the error is checked along with its sentence.
  OJson error;
};

// Most cases hold a single fault. Those with two show which check comes first, so moving a check
// in the save can break them even when its sentence stays the same.
TEST_F(DocumentsTest, EveryCheckAnswersItsSentenceAndField) {
  // Length cases sit one past the limit, such as 65 characters against 64. Some near neighbours
  // differ on purpose: "€" is one character and fails as a letter, while "USDX" fails on length;
  // "2025-03-011" fails on length, while "20255-03-31", just as long, gets the year sentence.
  // Texts with a NUL inside pass their size to std::string, because the plain constructor would
  // stop at the NUL.
  const std::vector<CheckCase> cases = {
      {"companyId blank", [](Json& in) { in["companyId"] = "  "; }, validation_error("companyId", required_sentence)},
      {"companyId long", [](Json& in) { in["companyId"] = text_of(65); },
       validation_error("companyId", length_sentence(64))},
      {"issueDate blank", [](Json& in) { in["issueDate"] = ""; }, validation_error("issueDate", required_sentence)},
      {"issueDate long", [](Json& in) { in["issueDate"] = "2025-03-011"; },
       validation_error("issueDate", length_sentence(10))},
      {"dueDate blank", [](Json& in) { in["dueDate"] = " "; }, validation_error("dueDate", required_sentence)},
      {"issueDate not leap", [](Json& in) { in["issueDate"] = "2023-02-29"; },
       validation_error("issueDate", "Use a valid ISO date.")},
      {"issueDate short form", [](Json& in) { in["issueDate"] = "2024-1-5"; },
       validation_error("issueDate", "Use a valid ISO date.")},
      {"dueDate no such day", [](Json& in) { in["dueDate"] = "2025-04-31"; },
       validation_error("dueDate", "Use a valid ISO date.")},
      {"issueDate in 1925", [](Json& in) { in["issueDate"] = "1899-03-01"; },
       validation_error("issueDate", "Use a date between 1900 and 2999.")},
      {"issueDate in 0055", [](Json& in) { in["issueDate"] = "0055-03-01"; },
       validation_error("issueDate", "Use a date between 1900 and 2999.")},
      {"dueDate in 20255", [](Json& in) { in["dueDate"] = "20255-03-31"; },
       validation_error("dueDate", "Use a date between 1900 and 2999.")},
      {"due before issue", [](Json& in) { in["dueDate"] = "2025-02-28"; },
       validation_error("dueDate", "The due or expiry date cannot be before the issue date.")},
      {"currency with digit", [](Json& in) { in["currencyCode"] = "US1"; },
       validation_error("currencyCode", "Use a three-letter ISO currency code.")},
      {"currency sign", [](Json& in) { in["currencyCode"] = "€"; },
       validation_error("currencyCode", "Use a three-letter ISO currency code.")},
      {"currency four letters", [](Json& in) { in["currencyCode"] = "USDX"; },
       validation_error("currencyCode", length_sentence(3))},
      {"customerReference", [](Json& in) { in["customerReference"] = text_of(121); },
       validation_error("customerReference", length_sentence(120))},
      {"customerNotes", [](Json& in) { in["customerNotes"] = text_of(4001); },
       validation_error("customerNotes", length_sentence(4000))},
      {"internalNotes", [](Json& in) { in["internalNotes"] = text_of(4001); },
       validation_error("internalNotes", length_sentence(4000))},
      {"terms", [](Json& in) { in["terms"] = text_of(8001); }, validation_error("terms", length_sentence(8000))},
      {"customerReference with a tab", [](Json& in) { in["customerReference"] = "PO\t7"; },
       validation_error("customerReference", control_sentence)},
      {"terms with NUL", [](Json& in) { in["terms"] = std::string("Net\0 30", 7); },
       validation_error("terms", control_sentence)},
      {"customerId blank", [](Json& in) { in["customerId"] = " "; },
       validation_error("customerId", required_sentence)},
      {"customerName", [](Json& in) { in["customerName"] = text_of(161); },
       validation_error("customerName", length_sentence(160))},
      {"customerEmail", [](Json& in) { in["customerEmail"] = text_of(255); },
       validation_error("customerEmail", length_sentence(254))},
      {"customerPhone", [](Json& in) { in["customerPhone"] = text_of(51, "1"); },
       validation_error("customerPhone", length_sentence(50))},
      {"customerAddress", [](Json& in) { in["customerAddress"] = text_of(1001); },
       validation_error("customerAddress", length_sentence(1000))},
      {"customerName with a line break", [](Json& in) { in["customerName"] = "Ann\nLee"; },
       validation_error("customerName", control_sentence)},
      {"customerTaxNumber", [](Json& in) { in["customerTaxNumber"] = text_of(81); },
       validation_error("customerTaxNumber", length_sentence(80))},
      {"no customer at all",
       [](Json& in) {
         // With the saved customer gone, the name is the last way to say who is billed, and spaces
         // do not count as a name.
         in.erase("customerId");
         in["customerName"] = "   ";
       },
       validation_error("customerName", "Enter a customer name or choose a saved customer.")},
      {"unknown customer", [](Json& in) { in["customerId"] = "nobody"; }, not_found_error()},
      {"unknown company", [](Json& in) { in["companyId"] = "no-such-company"; }, not_found_error()},
      {"template long", [](Json& in) { in["invoiceTemplateId"] = text_of(161); },
       validation_error("invoiceTemplateId", length_sentence(160))},
      {"template unknown", [](Json& in) { in["invoiceTemplateId"] = "tpl-none"; }, not_found_error()},
      {"template of the other kind", [](Json& in) { in["invoiceTemplateId"] = "tpl-quote"; }, not_found_error()},
      {"quote design on an invoice", [](Json& in) { in["invoiceTemplateId"] = "quote:modern"; }, not_found_error()},
      {"unknown item", [](Json& in) { in["lines"][0]["itemId"] = "no-item"; }, not_found_error()},
      {"item id with spaces", [](Json& in) { in["lines"][0]["itemId"] = " item-1 "; }, not_found_error()},
      {"item before line text",
       [](Json& in) {
         // Two faults: a blank description on the first line and an unknown item on the second.
         // Not found wins, so the items of both lines are looked up before any line's text is
         // checked.
         in["lines"][0]["description"] = "";
         in["lines"][1]["itemId"] = "no-item";
       },
       not_found_error()},
      {"description blank", [](Json& in) { in["lines"][1]["description"] = " "; },
       validation_error("description", required_sentence)},
      {"description long", [](Json& in) { in["lines"][0]["description"] = text_of(4001); },
       validation_error("description", length_sentence(4000))},
      {"subDescription", [](Json& in) { in["lines"][0]["subDescription"] = text_of(4001); },
       validation_error("subDescription", length_sentence(4000))},
      {"description with NUL", [](Json& in) { in["lines"][0]["description"] = std::string("Desk\0", 5); },
       validation_error("description", control_sentence)},
      {"unit with a control", [](Json& in) { in["lines"][0]["unit"] = "pc\x7F"; },
       validation_error("unit", control_sentence)},
      {"unit", [](Json& in) { in["lines"][0]["unit"] = text_of(81); }, validation_error("unit", length_sentence(80))},
      {"taxId long", [](Json& in) { in["lines"][0]["taxId"] = text_of(65); },
       validation_error("taxId", length_sentence(64))},
      {"inactive tax", [](Json& in) { in["lines"][0]["taxId"] = "tax-off"; }, not_found_error()},
      {"unknown tax", [](Json& in) { in["lines"][0]["taxId"] = "tax-none"; }, not_found_error()},
      {"first line's problem first",
       [](Json& in) {
         // Here both faults are in the text checks. The first line's unit is reported although
         // description has its own check, so the checks finish one line before going on to the
         // next.
         in["lines"][0]["unit"] = text_of(81);
         in["lines"][1]["description"] = "";
       },
       validation_error("unit", length_sentence(80))},
      {"no lines", [](Json& in) { in["lines"] = Json::array(); },
       validation_error("lines", "Add at least one line item.")},
      {"zero scale", [](Json& in) { in["lines"][0]["quantityScale"] = 0; },
       validation_error("quantity", "Quantity and its scale must be greater than zero.")},
      {"negative price", [](Json& in) { in["lines"][0]["unitPriceMinor"] = -1; },
       validation_error("unitPriceMinor", "Unit price cannot be negative.")},
      {"line discount above 100%", [](Json& in) { in["lines"][0]["discountBasisPoints"] = 10001; },
       validation_error("rate", "Rate is outside the supported range.")},
      {"negative shipping", [](Json& in) { in["shippingMinor"] = -5; },
       validation_error("total", "Discounts and charges cannot be negative.")},
      {"chop label", [](Json& in) { in["presentation"]["chopLabel"] = text_of(41, "印"); },
       validation_error("chopLabel", "Use a chop label up to 40 characters.")},
      {"chop style case", [](Json& in) { in["presentation"]["chopStyle"] = "Classic"; },
       validation_error("chopStyle", "Choose a supported chop design.")},
      {"company chop without image", [](Json& in) { in["presentation"]["chopStyle"] = "company"; },
       validation_error("chopStyle", "Upload a company chop before selecting Company Chop.")},
      {"id blank",
       [](Json& in) {
         in["id"] = " ";
         // Sent so that the blank id is the one fault and the rule about a missing revision cannot
         // answer first.
         in["revision"] = 1;
       },
       validation_error("id", required_sentence)},
      {"id without revision", [](Json& in) { in["id"] = "some-draft"; },
       validation_error("revision", "An existing draft requires its current revision.")},
      {"repeated line id",
       [](Json& in) {
         // No stored line has this id, so the repetition has to be found in the input itself.
         in["lines"][0]["id"] = "line-a";
         in["lines"][1]["id"] = "line-a";
       },
       validation_error("lines", "Each line item can appear only once.")},
  };
  // The template has to exist as a quote template; otherwise the case of the other kind would be
  // just another unknown id.
  sql_run(h,
          "INSERT INTO invoice_templates (id, company_id, name, html_content, document_type, created_at, updated_at) "
          "VALUES ('tpl-quote', ?, 'Quote', '<p>q</p>', 'quote', 'now', 'now')",
          company);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's change cannot leak into the next.
    Json input = draft();
    c.change(input);
    auto r = save(input);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  EXPECT_EQ(count_rows(h, "invoices"), 0);
  // The text after the table name narrows the count to invoice entries.
  EXPECT_EQ(count_rows(h, "audit_logs WHERE entity_type = 'invoice'"), 0);
}

// Archived, deleted and another company's customer get the same answer as an id that does not
// exist, so the reply does not tell them apart.
TEST_F(DocumentsTest, SavedCustomersMustBeLiveCustomersOfTheCompany) {
  const std::string archived = add_customer("Archived");
  sql_run(h, "UPDATE customers SET is_archived = 1 WHERE id = ?", archived);
  const std::string deleted = add_customer("Deleted");
  sql_run(h, "UPDATE customers SET deleted_at = 'x' WHERE id = ?", deleted);
  const std::string other_company = create_company(h, company_input("Other Co"));
  // Live and not archived: its company is the one reason to refuse it.
  const std::string foreign = add_customer("Foreign", other_company);
  for (const auto& id : {archived, deleted, foreign}) {
    SCOPED_TRACE(id);
    Json input = draft();
    input["customerId"] = id;
    EXPECT_EQ(save(input).json, not_found_error());
  }
}

TEST_F(DocumentsTest, ItemsAndTaxesOfTheCompanyAreResolved) {
  add_item("item-inactive");
  // An inactive item can still be put on a line, unlike an inactive tax, which is refused as not
  // found.
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = 'item-inactive'");
  const std::string other_company = create_company(h, company_input("Other Co"));
  add_item("item-foreign", other_company);
  Json input = draft();
  input["lines"][0]["itemId"] = "item-inactive";
  input["lines"][1]["taxId"] = "tax-incl";
  auto d = saved(input);
  EXPECT_EQ(d["lines"][0]["itemId"], "item-inactive");
  // Inclusive: the line's total stays 3000, of which 273 is tax.
  EXPECT_EQ(d["lines"][1]["taxCalculationType"], "inclusive");
  EXPECT_EQ(d["lines"][1]["totalMinor"], 3000);
  // The tax is taken out of the price: 3000 × 1000 / 11000 = 272.7, rounded to 273, which leaves
  // 2727 before tax.
  EXPECT_EQ(d["lines"][1]["taxMinor"], 273);

  // input has no id, so these saves ask for new documents and the one saved above plays no part.
  input["lines"][0]["itemId"] = "item-foreign";
  EXPECT_EQ(save(input).json, not_found_error());
  // The item that was accepted while inactive is refused once it is deleted, so deletion is what
  // counts.
  sql_run(h, "UPDATE items SET deleted_at = 'x' WHERE id = 'item-inactive'");
  input["lines"][0]["itemId"] = "item-inactive";
  EXPECT_EQ(save(input).json, not_found_error());
}

// ---------------------------------------------------------------- templates and presentation

TEST_F(DocumentsTest, TheTemplateIsTheChosenOneOrTheCompanyDefaultAndCustomOnesAreCopied) {
  // A custom template of the company, with HTML and CSS that can be looked for in the saved
  // document.
  sql_run(h,
          "INSERT INTO invoice_templates (id, company_id, name, html_content, css_content, document_type, created_at, "
          "updated_at) VALUES ('tpl-inv', ?, 'Mine', '<main>{{number}}</main>', 'main{color:red}', 'invoice', 'now', "
          "'now')",
          company);
  // Changes the default for quotes alone; invoices keep builtin:default, which the first two cases
  // tell apart.
  sql_run(h, "UPDATE company_settings SET default_quote_template_id = 'builtin:modern' WHERE company_id = ?", company);

  struct Case {
    const char* kind;
    Json template_id;  // null: key absent
    OJson expected_id;
    OJson expected_html;
  };
  // An absent key takes the company's default, but a blank one means no template and stores null.
  // Built-in designs keep their id and have no HTML copy, even when the name after "builtin:" is
  // made up. The custom id is trimmed before it is looked up.
  const std::vector<Case> cases = {
      {"invoice", nullptr, "builtin:default", nullptr},
      {"quote", nullptr, "builtin:modern", nullptr},
      {"invoice", "   ", nullptr, nullptr},
      {"invoice", "builtin:anything at all", "builtin:anything at all", nullptr},
      {"quote", "quote:modern", "quote:modern", nullptr},
      {"invoice", " tpl-inv ", "tpl-inv", "<main>{{number}}</main>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.template_id.dump());
    Json input = draft(c.kind);
    // Leaves the key out completely, so that the default is chosen for a missing key and not for a
    // null one.
    if (!c.template_id.is_null()) input["invoiceTemplateId"] = c.template_id;
    auto d = saved(input);
    EXPECT_EQ(d["invoiceTemplateId"], c.expected_id);
    EXPECT_EQ(d["invoiceTemplateHtml"], c.expected_html);
  }
  // The copy stays with the document whatever later happens to the template.
  Json input = draft();
  input["invoiceTemplateId"] = "tpl-inv";
  auto d = saved(input);
  // Changes and deletes the template in one go; a document that read it live would show the new
  // text or nothing.
  sql_run(h, "UPDATE invoice_templates SET html_content = '<p>new</p>', deleted_at = 'x' WHERE id = 'tpl-inv'");
  auto r = get("invoice", id_of(d));
  EXPECT_EQ(r.json["invoiceTemplateHtml"], "<main>{{number}}</main>");
  EXPECT_EQ(r.json["invoiceTemplateCss"], "main{color:red}");
}

TEST_F(DocumentsTest, ThePresentationIsValidatedAndStoredAsCompactText) {
  // The company style is refused while no chop image is stored, so the image has to be there
  // first.
  sql_run(h, "UPDATE company_settings SET company_chop_data_url = 'data:image/png;base64,AA==' WHERE company_id = ?",
          company);
  Json input = draft();
  // The label is 43 characters with its spaces and 40, the limit, without them, so it must be
  // trimmed before it is measured. The unknown key is to be dropped.
  input["presentation"] = {{"chopStyle", "company"}, {"showTax", false}, {"chopLabel", "  " + text_of(40, "印") + " "},
                           {"unknown", 1}};
  auto d = saved(input);
  // Flags that were not sent are filled in as true, and the keys come out in their fixed order
  // whatever order they were sent in.
  EXPECT_EQ(d["presentationJson"],
            R"({"showLineDiscount":true,"showDocumentDiscount":true,"showShipping":true,"showTax":false,)"
            R"("showSignature":true,"chopLabel":")" +
                text_of(40, "印") + R"(","chopStyle":"company"})");
  EXPECT_EQ(d["companyChop"], "data:image/png;base64,AA==");

  // The array form and the refusals of the reader.
  input["presentation"] = Json::array({false, true});
  auto a = saved(input);
  EXPECT_EQ(a["presentationJson"],
            R"({"showLineDiscount":false,"showDocumentDiscount":true,"showShipping":true,"showTax":true,)"
            R"("showSignature":true,"chopLabel":"","chopStyle":"classic"})");
  // In turn: null for the whole value, null for a flag, a repeated key, and an array with eight
  // entries where there are seven places.
  for (const char* presentation : {R"(null)", R"({"showTax":null})", R"({"showTax":true,"showTax":false})",
                                   R"([true,true,true,true,true,"","classic",1])"}) {
    SCOPED_TRACE(presentation);
    // Built as text because a JSON object in memory cannot hold the same key twice. The outer
    // closing brace is still missing here and is added at the call.
    std::string text = R"({"input":)" + draft().dump();
    const std::string key = R"("presentation":{})";
    // Relies on dump writing no spaces. If the key were not found, replace would throw, so the
    // test cannot go on with an unchanged text.
    text.replace(text.find(key), key.size(), std::string(R"("presentation":)") + presentation);
    auto r = h.call_text("document_save_draft", text + "}");
    EXPECT_TRUE(r.rejected()) << r.text;
  }
}

TEST_F(DocumentsTest, AStoredPresentationWithoutTheSignatureFlagReadsAsShowingIt) {
  auto d = saved(draft());
  // Lacks showSignature and has an extra key called later. Parsing this text and writing it again
  // in the save's form would change both, so getting the same text back shows that loading does
  // not rewrite it.
  const std::string stored =
      R"({"showLineDiscount":true,"showDocumentDiscount":true,"showShipping":true,"showTax":true,"chopLabel":"",)"
      R"("chopStyle":"classic","later":1})";
  sql_run(h, "UPDATE invoices SET presentation_json = ? WHERE id = ?", stored, d["id"].get<std::string>());
  EXPECT_EQ(get("invoice", id_of(d)).json["presentationJson"], stored);  // passed on as stored
}

// ---------------------------------------------------------------- reading input

TEST_F(DocumentsTest, OnlyTheRequiredKeysAreNeededAndNullOptionalsReadAsAbsent) {
  // The nulls include id and revision, so the save must still make a new draft and not look for
  // one to update. The name may be null because a saved customer is given.
  Json input = draft();
  for (const char* key : {"customerEmail", "customerPhone", "customerAddress", "customerTaxNumber",
                          "customerReference", "customerNotes", "internalNotes", "terms", "invoiceTemplateId", "id",
                          "revision", "customerName"})
    input[key] = nullptr;
  auto d = saved(input);
  EXPECT_EQ(d["invoiceTemplateId"], "builtin:default");  // null takes the default like an absent key
  EXPECT_TRUE(d["customerReference"].is_null());

  Json missing = draft();
  missing.erase("issueDate");
  auto r = save(missing);
  ASSERT_TRUE(r.rejected());
  // The refusal has to name the missing key, which is what lets a caller find it.
  EXPECT_NE(r.text.find("issueDate"), std::string::npos) << r.text;
  Json kind = draft();
  // The kind is matched with its case, so a capital letter is enough to be rejected. An unknown
  // discount type below gets the same treatment.
  kind["kind"] = "Invoice";
  EXPECT_TRUE(save(kind).rejected());
  Json discount = draft();
  discount["documentDiscountType"] = "percent";
  EXPECT_TRUE(save(discount).rejected());
}

// ---------------------------------------------------------------- document_get

TEST_F(DocumentsTest, DocumentGetFindsOnlyLiveDocumentsOfTheCompanyAndKind) {
  auto d = saved(draft());
  const std::string id = d["id"];
  const std::string other_company = create_company(h, company_input("Other Co"));
  // The document id is trimmed before the lookup.
  EXPECT_EQ(get("invoice", "  " + id + " ").text, d.dump());
  EXPECT_EQ(get("quote", id).json, not_found_error());
  // Here the other company exists, so the refusal is about who owns the document.
  EXPECT_EQ(get("invoice", id, other_company).json, not_found_error());
  EXPECT_EQ(get("invoice", "nope").json, not_found_error());
  EXPECT_EQ(get("invoice", " ").json, validation_error("documentId", required_sentence));
  EXPECT_EQ(get("invoice", text_of(65)).json, validation_error("documentId", length_sentence(64)));
  EXPECT_EQ(get("invoice", id, " ").json, validation_error("companyId", required_sentence));
  // Archiving is tried first and must not hide the document. Deleting the same row afterwards
  // does.
  sql_run(h, "UPDATE invoices SET archived_at = 'x' WHERE id = ?", id);
  EXPECT_TRUE(get("invoice", id).ok());
  sql_run(h, "UPDATE invoices SET deleted_at = 'x' WHERE id = ?", id);
  EXPECT_EQ(get("invoice", id).json, not_found_error());
  // Leaves out the kind, which is required, so the input is rejected before any lookup.
  EXPECT_TRUE(h.call("document_get", {{"companyId", company}, {"documentId", id}}).rejected());
}

// Tests write the stored status and date directly, then check the status that document_get derives
// from them.
TEST_F(DocumentsTest, OverdueAndExpiredAreDerivedFromTodaysUtcDate) {
  const std::string yesterday = sql_date(h, "'-1 day'");
  const std::string today = sql_date(h);
  auto invoice = saved(draft());
  auto quote = saved(draft("quote"));
  const std::string invoice_id = invoice["id"];
  const std::string quote_id = quote["id"];
  struct Case {
    const char* kind;
    std::string status;
    std::string due;
    std::int64_t balance;
    const char* expected;
  };
  // An invoice is overdue when it is issued or partially paid, its due date has passed and
  // something is still owed. Due today is not late, and a balance of 0 keeps it issued. A quote
  // expires just from issued, whatever its balance, so accepted and draft ones stay as they are.
  const std::vector<Case> cases = {
      {"invoice", "issued", yesterday, 100, "overdue"},
      {"invoice", "issued", today, 100, "issued"},
      {"invoice", "partially_paid", yesterday, 100, "overdue"},
      {"invoice", "paid", yesterday, 0, "paid"},
      {"invoice", "issued", yesterday, 0, "issued"},
      {"invoice", "draft", yesterday, 100, "draft"},
      {"invoice", "void", yesterday, 100, "void"},
      {"quote", "issued", yesterday, 0, "expired"},
      {"quote", "issued", today, 0, "issued"},
      {"quote", "accepted", yesterday, 0, "accepted"},
      {"quote", "draft", yesterday, 0, "draft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.status + " " + c.due);
    // Turned into a std::string because comparing two character pointers would compare addresses.
    // The issue date is moved back to 2000 so that it stays before the due dates used here.
    if (std::string(c.kind) == "invoice")
      sql_run(h, "UPDATE invoices SET status = ?, issue_date = '2000-01-01', due_date = ?, balance_minor = ? WHERE id = ?",
              c.status, c.due, c.balance, invoice_id);
    else
      sql_run(h, "UPDATE quotes SET status = ?, issue_date = '2000-01-01', expiry_date = ? WHERE id = ?", c.status,
              c.due, quote_id);
    auto r = get(c.kind, std::string(c.kind) == "invoice" ? invoice_id : quote_id);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["status"], c.expected);
  }
  // The derived status is for the answer alone. The stored one is still the draft that the last
  // case wrote.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status FROM quotes WHERE id = ?", quote_id), "draft");
}

TEST_F(DocumentsTest, AQuoteWithoutACompanyNameSnapshotAnswersAnEmptyName) {
  auto q = saved(draft("quote"));
  // The column can be empty for a quote; the answer then holds an empty string, so companyName is
  // not null.
  sql_run(h, "UPDATE quotes SET company_name_snapshot = NULL WHERE id = ?", q["id"].get<std::string>());
  EXPECT_EQ(get("quote", id_of(q)).json["companyName"], "");
}

// ---------------------------------------------------------------- after the save

TEST_F(DocumentsTest, TheContactChangeHooksRunAfterASuccessfulSaveOnly) {
  // Static because the registered hook can be called after this test has ended and must not refer
  // to its local variables.
  static std::mutex mutex;
  static std::vector<std::string> seen;
  static bool registered = false;
  // Keeps the registration to one when the test runs repeatedly in the same process. A second hook
  // would add each id twice and break the counts.
  if (!registered) {
    registered = true;
    financial_common::register_contact_change_hook([](db::Pool&, std::string_view company_id) {
      std::lock_guard lock(mutex);
      // Makes a string of its own from the view, which is not known to stay valid after the call.
      seen.emplace_back(company_id);
    });
  }
  // Takes the same lock as the hook, so the list cannot change while it is being counted.
  auto count = [&](const std::string& id) {
    std::lock_guard lock(mutex);
    return std::count(seen.begin(), seen.end(), id);
  };
  Json input = draft();
  // The spaces are trimmed for the lookup, so the save succeeds, while the hook's argument shows
  // whether it got the trimmed or the received text.
  input["companyId"] = " " + company + " ";
  ASSERT_TRUE(save(input).ok());
  EXPECT_EQ(count(" " + company + " "), 1);  // the company id as received
  // No lines makes the save fail in its checks; the count below must therefore stay at 1.
  input["lines"] = Json::array();
  ASSERT_TRUE(save(input).failed());
  EXPECT_EQ(count(" " + company + " "), 1);
}

}  // namespace
}  // namespace tallowen::testing::documents
