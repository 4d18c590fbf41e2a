// Which refusal a command answers first when an input breaks more than one
// of its checks: each case breaks a check the command makes early and one it
// makes later, and the early one is the answer, whatever order the fields
// stand in within their record.

#include <functional>
#include <string>
#include <vector>

#include "application/credit_notes/credit_note_test_support.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::testing::credit_notes {
namespace {

// The builders here give whole inputs, so a case states just the fields it means to break. A field
// that were wrong in a builder itself could be refused ahead of both checks under test and make
// the case say nothing about their order.
class CheckOrderTest : public CreditNotesTest {
 protected:
  // Takes the input by value and lays the changes over that copy, so a shared base such as the
  // profile stays as it was for the next case. The merge is one level deep: a key already there
  // gets the new value whole, a new key is added. With currencyCode "M1R" and a phone laid over
  // customer_fields(), "MYR" is replaced, phone is added and the other eight fields stay.
  static Json with(Json input, const Json& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) input[it.key()] = it.value();
    return input;
  }
  // Turns the answer of a read command into the input of the update command, so fields a case
  // leaves alone hold what the back end itself returned.
  Json profile_input() {
    auto r = h.call("company_profile_get", {{"companyId", company}});
    Json input = must_succeed(r);
    // The answer names the company id, while the update input names it companyId. The value is
    // copied, and id stays behind as an additional key.
    input["companyId"] = input["id"];
    return input;
  }
  // Serves both customer commands: creation uses it as it stands, and the update case lays a
  // customerId over it.
  Json customer_fields() const {
    return {{"companyId", company},       {"customerType", "individual"}, {"firstName", "Ann"},
            {"lastName", "Lee"},          {"displayName", ""},            {"displayNameCustom", false},
            {"consentStatus", "unknown"}, {"currencyCode", "MYR"},        {"paymentTermsDays", 30}};
  }
  Json item_fields() const {
    return {{"companyId", company},      {"itemType", "product"}, {"sku", "W-1"},   {"name", "Widget"},
            {"sellingPriceMinor", 1000}, {"currencyCode", "MYR"}, {"isActive", true}};
  }
  // The key is a parameter because payments are picked by paymentId and credit notes by
  // creditNoteId. Passing the revision lets a case send a stale one, such as 99, next to a real
  // id.
  Json selection(const std::string& key, const std::string& id, std::int64_t revision) const {
    return {{key, id}, {"revision", revision}};
  }
};

struct OrderCase {
  const char* label;
  const char* command;
  // Runs only when the loop reaches the case. The lambdas capture the test's locals by reference,
  // so a case must not outlive the test body.
  std::function<Json()> input;
  // The field in the answer is not always the input key: logoDataUrl is answered as "logo" and
  // durationSeconds as "duration".
  std::string first;  // "field: message", or the code of an error without a field
};

// All cases run against the same company, invoice, payment and note. Each expects a refusal, so
// the records made at the start should stay as they are; a case that went through could change
// what later ones meet.
TEST_F(CheckOrderTest, TheEarlierCheckIsAnsweredFirst) {
  const std::string invoice = issued_invoice();
  // The payment and the note below must exist, because the "conflict" cases need a real id with a
  // wrong revision; an unknown id would be a different failure.
  const std::string payment_id = recorded(1000)["id"];
  const OJson note = issued_note(invoice, 500);
  const std::string note_id = note["id"];
  const Json profile = profile_input();
  // Labels L0 to L20 and their values are all filled in, so it is the length of the list, not an
  // entry, that the case puts against the blank name.
  const Json twenty_one = [] {
    Json fields = Json::array();
    for (int i = 0; i < 21; ++i) fields.push_back({{"label", "L" + std::to_string(i)}, {"value", "V"}});
    return fields;
  }();
  const std::string iso = "Use a three-letter ISO currency code.";
  // Makes 101 entries, one above the hundred named in the refusals. The copies are identical and
  // carry a blank id, so the count has to be answered ahead of both the id check and the check for
  // repeats.
  const auto many = [](const Json& element) {
    Json list = Json::array();
    for (int i = 0; i < 101; ++i) list.push_back(element);
    return list;
  };

  const std::vector<OrderCase> cases = {
      // Companies: the currency code comes second, after the name.
      {"create: currency before registration number", "company_create",
       [&] { return with(company_input(), {{"currencyCode", "M1R"}, {"registrationNumber", text(81)}}); },
       "currencyCode: " + iso},
      {"create: the e-mail's form before the phone", "company_create",
       [&] { return with(company_input(), {{"email", "billing"}, {"phone", text(51)}}); },
       "email: Enter a valid email address."},
      {"create: each template choice whole before the next", "company_create",
       [&] { return with(company_input(), {{"defaultInvoiceTemplateId", "quote:modern"},
                                           {"defaultQuoteTemplateId", text(161)}}); },
       "defaultInvoiceTemplateId: Choose a built-in template during first-time setup."},
      {"profile: name before the number of extra fields", "company_profile_update",
       [&] { return with(profile, {{"name", "  "}, {"customFields", twenty_one}}); }, "name: " + required},
      {"profile: currency before registration number", "company_profile_update",
       [&] { return with(profile, {{"currencyCode", "M1R"}, {"registrationNumber", text(81)}}); },
       "currencyCode: " + iso},
      {"profile: currency before the fiscal month", "company_profile_update",
       [&] { return with(profile, {{"currencyCode", "M1R"}, {"fiscalYearStartMonth", 13}}); },
       "currencyCode: " + iso},
      {"profile: fiscal month before locale", "company_profile_update",
       [&] { return with(profile, {{"fiscalYearStartMonth", 13}, {"locale", " "}}); },
       "fiscalYearStartMonth: Choose a month from 1 to 12."},
      {"profile: extra field values after the logo", "company_profile_update",
       [&] {
         // The GIF type is the early fault and the blank value in customFields the late one.
         return with(profile, {{"logoDataUrl", "data:image/gif;base64,R0lGOD"},
                               {"customFields", Json::array({{{"label", "Bank"}, {"value", " "}}})}});
       },
       "logo: Use a PNG, JPEG, or WebP image."},
      // Payments: the currency and the amount before the reference and notes.
      {"payment: currency before reference", "payment_record",
       [&] { return with(record_input(1000), {{"currencyCode", "M1"}, {"reference", text(161)}}); },
       "currencyCode: " + iso},
      {"payment: amount before notes", "payment_record",
       [&] { return with(record_input(0), {{"notes", text(4001)}}); },
       "amount: Enter a payment amount greater than zero."},
      {"payment: each allocation whole before the next", "payment_record",
       [&] {
         // The faults sit in different entries: a zero amount in the first, a blank invoice id in
         // the second. Checking all ids and then all amounts would answer the blank id instead.
         return record_input(1000, Json::array({allocation(invoice, 0), allocation(" ", 100)}));
       },
       "allocation: Allocation amounts must be greater than zero."},
      {"group payment: currency before reference", "payment_record_group",
       [&] {
         return Json{{"companyId", company},  {"groupId", "group-1"}, {"paymentDate", "2025-03-10"},
                     {"method", "cash"},      {"amountMinor", 100},   {"currencyCode", "M1"},
                     {"reference", text(161)}, {"notes", nullptr}};
       },
       "currencyCode: " + iso},
      {"allocation: the payment before the allocations", "payment_allocate",
       [&] {
         // The payment is real but revision 99 is not its own, so "conflict" shows that the stored
         // payment was compared before the blank invoice id in the allocation was looked at.
         return Json{{"companyId", company}, {"paymentId", payment_id}, {"revision", 99},
                     {"allocations", Json::array({allocation(" ", 100)})}};
       },
       "conflict"},
      {"bulk payments: their number before their ids", "payment_archive",
       [&] { return Json{{"companyId", company}, {"payments", many(selection("paymentId", " ", 1))}}; },
       "payments: Choose between 1 and 100 payments."},
      {"bulk payments: each selection whole before the next", "payment_archive",
       [&] {
         const std::string& id = payment_id;
         // The second entry repeats the first and the third has a blank id. The repeat is answered
         // only if each entry is finished, repeats included, before the next one is read.
         return Json{{"companyId", company},
                     {"payments", Json::array({selection("paymentId", id, 1), selection("paymentId", id, 1),
                                               selection("paymentId", " ", 1)})}};
       },
       "payments: Each payment can only be selected once."},
      // Credit notes.
      {"refund: the ids and date before the amount", "credit_note_refund",
       [&] { return with(refund_input(note_id, 2, 0), {{"refundDate", "2025-02-30"}}); },
       "refundDate: Use a valid ISO date."},
      {"bulk archive: the number of notes before their ids", "credit_note_archive_many",
       [&] { return Json{{"companyId", company}, {"credits", many(selection("creditNoteId", " ", 1))}}; },
       "credits: Select between 1 and 100 credit notes."},
      {"bulk archive: each note at its turn", "credit_note_archive_many",
       [&] {
         // The first note is well formed but stale, the second has a blank id. "conflict" means
         // that the first was compared with its stored revision before the second one's text was
         // checked.
         return Json{{"companyId", company},
                     {"credits", Json::array({selection("creditNoteId", note_id, 99),
                                              selection("creditNoteId", " ", 1)})}};
       },
       "conflict"},
      {"draft: the invoice before the lines' texts", "credit_note_save_draft",
       [&] {
         return Json{{"companyId", company}, {"invoiceId", "no-such-invoice"}, {"issueDate", "2025-04-02"},
                     {"lines", Json::array({documents::line_input(" ", 1000, 500)})}};
       },
       "not_found"},
      {"draft: a line's tax before its unit", "credit_note_save_draft",
       [&] {
         Json line = documents::line_input("Refund", 1000, 500);
         line["taxId"] = "no-such-tax";
         line["unit"] = text(81);
         // The invoice is a real one here, so "not_found" points to the tax and not to the
         // invoice, as it does in the case before.
         return Json{{"companyId", company}, {"invoiceId", invoice}, {"issueDate", "2025-04-02"},
                     {"lines", Json::array({line})}};
       },
       "not_found"},
      // Customers: each field whole before the next.
      {"customer: type before e-mail", "customer_create",
       [&] { return with(customer_fields(), {{"customerType", "person"}, {"email", text(255)}}); },
       "customerType: Choose company or individual."},
      {"customer: currency before phone", "customer_create",
       [&] { return with(customer_fields(), {{"currencyCode", "M1R"}, {"phone", text(51)}}); },
       "currencyCode: " + iso},
      {"customer update: the e-mail's form before the address", "customer_update",
       [&] {
         return with(customer_fields(), {{"customerId", customer}, {"email", "ann"}, {"address", text(1001)}});
       },
       "email: Enter a valid email address."},
      // Catalogue.
      {"item: type before name", "item_save",
       [&] { return with(item_fields(), {{"itemType", "gadget"}, {"name", " "}}); },
       "itemType: Choose product or service."},
      {"item: name before SKU", "item_save", [&] { return with(item_fields(), {{"name", " "}, {"sku", text(81)}}); },
       "name: " + required},
      // Time: the notes after the project.
      {"time entry: duration before notes", "time_entry_add",
       [&] {
         // Three things are wrong: the zero duration, the unknown project and the overlong notes.
         // The duration must win over both others.
         return Json{{"companyId", company},     {"projectId", "no-such-project"},
                     {"startedAt", "2025-03-02T09:00:00Z"}, {"durationSeconds", 0},
                     {"notes", text(501)},        {"isBillable", true}};
       },
       "duration: Enter a duration between one second and one year."},
      {"time entry: the project before the notes", "time_entry_add",
       [&] {
         // The same record with a valid 60 seconds, which leaves the project and the notes. The
         // two cases together fix the order as duration, project, notes.
         return Json{{"companyId", company},     {"projectId", "no-such-project"},
                     {"startedAt", "2025-03-02T09:00:00Z"}, {"durationSeconds", 60},
                     {"notes", text(501)},        {"isBillable", true}};
       },
       "not_found"},
      // Documents: the dates and currency before the customer's texts.
      {"document: currency before the customer's name", "document_save_draft",
       [&] { return with(draft(), {{"currencyCode", "M1R"}, {"customerName", text(161)}}); },
       "currencyCode: " + iso},
      {"document: reference before the customer's name", "document_save_draft",
       [&] { return with(draft(), {{"customerReference", text(121)}, {"customerName", text(161)}}); },
       "customerReference: " + longer(120)},
  };
  for (const auto& c : cases) {
    // The expectation below is one line for the whole table, so the label is what tells which case
    // failed.
    SCOPED_TRACE(c.label);
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    EXPECT_EQ(failure_of(h.call(c.command, {{"input", c.input()}})), c.first);
  }
}

}  // namespace
}  // namespace tallowen::testing::credit_notes
