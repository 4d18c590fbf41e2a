// postlark_integration_status, _update and _send against the Postlark
// stand-in: the cases of the status, the stored settings, the checks of a
// send in their order and the delivery records of what was sent.

#include <gtest/gtest.h>

#include <thread>

#include "application/customers/customer_test_support.hpp"
#include "application/integrations/integrations.hpp"
#include "application/integrations/postlark_test_support.hpp"
#include "infrastructure/crypto/base64.hpp"

namespace tallowen::testing::integrations {
namespace {

using companies::create_company;
using companies::Json;
using companies::not_found_error;
using companies::sql_run;
using companies::sql_value;
using customers::create_customer_id;
using customers::failure_of;
using namespace std::chrono_literals;

// The three insert statements take the same four values in the same order: id, company, customer
// and status. No document number is stored, so the numbers in the replies come from the messages.
constexpr const char* insert_invoice =
    "INSERT INTO invoices (id, company_id, customer_id, status, issue_date, due_date, currency_code, "
    "customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, '2026-01-01', '2026-01-31', 'MYR', 'x', 'x', 0, 0, 0, CURRENT_TIMESTAMP, "
    "CURRENT_TIMESTAMP)";
constexpr const char* insert_quote =
    "INSERT INTO quotes (id, company_id, customer_id, status, issue_date, expiry_date, currency_code, "
    "customer_name_snapshot, subtotal_minor, total_minor, created_at, updated_at) VALUES (?, ?, ?, ?, "
    "'2026-01-01', '2026-01-31', 'MYR', 'x', 0, 0, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";
// The status stands after the fixed values here but is still the fourth placeholder.
constexpr const char* insert_payment =
    "INSERT INTO payments (id, company_id, customer_id, payment_date, method, currency_code, amount_minor, "
    "status, created_at, updated_at) VALUES (?, ?, ?, '2026-01-01', 'cash', 'MYR', 100, ?, CURRENT_TIMESTAMP, "
    "CURRENT_TIMESTAMP)";

// Runs the commands through CommandHarness against one company with one customer. The helpers wrap
// the three commands under test, and the document helpers supply rows and messages that pass the
// checks unless a test changes them.
class PostlarkCommands : public ::testing::Test {
 protected:
  PostlarkWorld world;
  CommandHarness h;
  // The order of the members matters: creating the company needs the harness, and creating the
  // customer needs both.
  std::string company = create_company(h);
  std::string customer = create_customer_id(h, company);

  PostlarkCommands() {
    // Real time, polled briskly; the time-outs have their own tests.
    tallowen::integrations::set_bridge_clock_for_tests(tallowen::integrations::BridgeClock{
        [] { return std::chrono::steady_clock::now(); }, [](std::chrono::milliseconds) { std::this_thread::sleep_for(2ms); }});
  }
  // The clock is set for the whole process, not for this object. Without this reset it would carry
  // over into later tests, including the clock that the last test puts in its place.
  ~PostlarkCommands() override { tallowen::integrations::set_bridge_clock_for_tests(std::nullopt); }

  Reply status() { return h.call("postlark_integration_status", {{"companyId", company}}); }
  // Without an account the command receives null, which keeps the stored account rather than
  // clearing it.
  Reply update(bool enabled, Json account = nullptr) {
    return h.call("postlark_integration_update",
                  {{"input", {{"companyId", company}, {"enabled", enabled}, {"smtpAccountId", account}}}});
  }
  Reply send(const Json& messages) {
    return h.call("postlark_integration_send", {{"input", {{"companyId", company}, {"messages", messages}}}});
  }
  // Leaves Postlark installed, answering and switched on, with no account stored in the settings.
  // The ASSERT ends only this helper, so a test goes on after a failure here.
  void ready_postlark() {
    world.install();
    world.scenario({{"appVersion", "9.4"}, {"accounts", two_accounts()}, {"selected", 1}});
    auto r = update(true);
    ASSERT_TRUE(r.ok()) << r.text;
  }
  // Returns the id so that the call can stand where the id is needed.
  std::string invoice(const std::string& id, const std::string& status = "issued") {
    sql_run(h, insert_invoice, id, company, customer, status);
    return id;
  }
  // The address has spaces around it that the command must trim. The PDF text is 9 characters plus
  // the number, so "INV-A" gives an attachment of 14 bytes.
  static Json message(const std::string& kind, const std::string& id, const std::string& number) {
    return {{"sourceKind", kind},
            {"sourceId", id},
            {"displayNumber", number},
            {"toEmail", " ann@client.test "},
            {"subject", "Invoice " + number},
            {"textBody", "Hello"},
            {"htmlBody", "<div>Hello</div>"},
            {"attachmentBase64", crypto::base64_encode("%PDF-1.7 " + number)},
            {"attachmentFileName", number + ".pdf"}};
  }
  // Counts by id alone, whatever the kind of document. For an invoice and a quote with the same id
  // it would give one total, which is why the test for that case reads entity_type instead.
  std::int64_t emailed(const std::string& id) {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = ? AND action = 'pdf_emailed'",
                                   id);
  }
};

TEST_F(PostlarkCommands, StatusWithoutPostlark) {
  auto r = status();
  ASSERT_TRUE(r.ok()) << r.text;
  // Comparing the text rather than single keys also fixes the order of the keys and the nulls that
  // stand for values nobody has supplied.
  EXPECT_EQ(r.text,
            R"({"enabled":false,"installed":false,"ready":false,"appVersion":null,"smtpAccounts":[],)"
            R"("selectedSmtpAccountId":null,"smtpAccountName":null,"smtpFromEmail":null,)"
            R"("message":"Postlark is not installed on this device."})");
  EXPECT_EQ(h.call("postlark_integration_status", {{"companyId", "missing"}}).json, not_found_error());
  EXPECT_EQ(failure_of(h.call("postlark_integration_status", {{"companyId", "  "}})),
            "companyId: This field is required.");
  // One character over the limit of 64. Both bad forms are reported on the field, while the
  // well-formed but unknown id above gives the not-found error.
  EXPECT_EQ(failure_of(h.call("postlark_integration_status", {{"companyId", std::string(65, 'c')}})),
            "companyId: Use 64 characters or fewer.");
}

TEST_F(PostlarkCommands, StatusSwitchedOffAsksPostlarkNothing) {
  world.install();
  world.scenario({{"accounts", two_accounts()}});
  // The chosen account is stored and reported even though the integration stays off.
  auto r = update(false, 2);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["installed"], true);
  EXPECT_EQ(r.json["enabled"], false);
  EXPECT_EQ(r.json["selectedSmtpAccountId"], 2);
  EXPECT_EQ(r.json["message"], "Postlark is installed. Enable the integration to check its SMTP account.");
  EXPECT_EQ(world.last_request("status"), "");
}

TEST_F(PostlarkCommands, StatusSwitchedOnReportsPostlarksAnswer) {
  ready_postlark();
  auto r = status();
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text,
            R"({"enabled":true,"installed":true,"ready":true,"appVersion":"9.4","smtpAccounts":[)"
            R"({"id":1,"name":"Sales","fromEmail":"sales@shop.test"},{"id":2,"name":"Billing","fromEmail":)"
            R"("billing@shop.test"}],"selectedSmtpAccountId":1,"smtpAccountName":"Sales","smtpFromEmail":)"
            R"("sales@shop.test","message":"Postlark is ready."})");

  // With ok true, not being ready is an ordinary answer: the command succeeds and passes the
  // message on.
  world.scenario({{"ok", true}, {"ready", false}, {"message", "No verified account."}});
  r = status();
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["ready"], false);
  EXPECT_EQ(r.json["message"], "No verified account.");

  // With ok and ready both false the command itself fails, using Postlark's message as the error.
  world.scenario({{"ok", false}, {"ready", false}, {"message", "Postlark is locked."}});
  EXPECT_EQ(failure_of(status()), "integration: Postlark is locked.");

  // Removed since: switched on, not installed, nothing asked.
  fs::remove(world.bundle() / "Postlark");
  r = status();
  EXPECT_EQ(r.json["enabled"], true);
  EXPECT_EQ(r.json["installed"], false);
}

TEST_F(PostlarkCommands, UpdateStoresTheSettings) {
  // Switching on needs an installed program, switching off does not. The row stored by the next
  // call has no program path.
  EXPECT_EQ(failure_of(update(true)), "enabled: Install Postlark on this device before enabling the integration.");
  auto r = update(false);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM company_integrations WHERE executable_path IS NULL"), 1);

  const auto program = world.install();
  world.scenario({{"accounts", two_accounts()}, {"selected", 1}});
  r = update(true, 1);
  ASSERT_TRUE(r.ok()) << r.text;
  // The refused call stored nothing, update(false) made the row with revision 1, and this update
  // raised it to 2. Joining the columns with || also catches a missing value, since one NULL makes
  // the whole result NULL.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT executable_path || '|' || smtp_account_id || '|' || revision || '|' || "
                                      "is_enabled FROM company_integrations"),
            program.string() + "|1|2|1");
  r = update(true);  // no account given: the stored one stays
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT smtp_account_id FROM company_integrations"), 1);
  // Zero and negative numbers are of the right type and get a message on the field. The text "1"
  // below is of the wrong type and is rejected as a call instead.
  EXPECT_EQ(failure_of(update(true, 0)), "smtpAccountId: Choose a valid Postlark SMTP account.");
  EXPECT_EQ(failure_of(update(true, -3)), "smtpAccountId: Choose a valid Postlark SMTP account.");
  EXPECT_TRUE(h.call("postlark_integration_update", {{"input", {{"companyId", company}, {"enabled", true}, {"smtpAccountId", "1"}}}})
                  .rejected());
  EXPECT_EQ(h.call("postlark_integration_update", {{"input", {{"companyId", "missing"}, {"enabled", false}}}}).json,
            not_found_error());
}

// Each case spoils one thing in an otherwise acceptable send, so the error names the check that
// caught it. The checks after the loop cover all the cases together.
TEST_F(PostlarkCommands, SendChecksInOrderAndWritesNothingOnARefusal) {
  // The integration has to be ready first, or these sends would be refused for that reason and the
  // messages never looked at.
  ready_postlark();
  const std::string inv = invoice("inv-1");
  invoice("draft-1", "draft");
  sql_run(h, insert_quote, "inv-1", company, customer, "issued");  // a quote sharing the invoice's id
  sql_run(h, insert_payment, "pay-rev", company, customer, "reversed");
  Json many = Json::array();
  // The 101 entries all name the same invoice, so they break the duplicate rule as well. Getting
  // the error about the number of documents shows that the count is checked first.
  for (int i = 0; i < 101; ++i) many.push_back(message("invoice", inv, "INV-1"));
  // Replaces one field of a valid invoice message and wraps the result in the list that send
  // expects.
  auto with = [&](const char* key, Json value) {
    Json m = message("invoice", inv, "INV-1");
    m[key] = std::move(value);
    return Json::array({m});
  };
  struct Case {
    const char* label;
    Json messages;
    const char* error;
  };
  // The duplicate case writes the second id with spaces around it, so ids are trimmed before they
  // are compared. Kinds are compared exactly: "Invoice" is not "invoice". A blank subject counts
  // as empty after trimming, and 201 characters is one over its limit. The last two cases fail
  // only on the attachment, after the recipient and subject have passed.
  const Case cases[] = {
      {"none", Json::array(), "messages: Select between 1 and 100 issued documents to email."},
      {"too many", many, "messages: Select between 1 and 100 issued documents to email."},
      {"blank id", with("sourceId", " "), "sourceId: This field is required."},
      {"twice", Json::array({message("invoice", inv, "INV-1"), message("invoice", " inv-1 ", "INV-1")}),
       "messages: A document was selected more than once."},
      {"a draft", Json::array({message("invoice", "draft-1", "Draft")}),
       "sourceId: Only issued invoices, issued quotes, and posted payment receipts can be emailed."},
      {"a credit note", Json::array({message("credit_note", "cn-1", "CN-1")}),
       "sourceId: Only issued invoices, issued quotes, and posted payment receipts can be emailed."},
      {"a reversed payment", Json::array({message("payment_receipt", "pay-rev", "REC-1")}),
       "sourceId: Only issued invoices, issued quotes, and posted payment receipts can be emailed."},
      {"an unknown kind", Json::array({message("Invoice", inv, "INV-1")}),
       "sourceId: Only issued invoices, issued quotes, and posted payment receipts can be emailed."},
      {"no at sign", with("toEmail", "ann.client.test"), "toEmail: INV-1 does not have a valid contact email address."},
      {"address too long", with("toEmail", std::string(316, 'a') + "@x.test"),
       "toEmail: INV-1 does not have a valid contact email address."},
      // A line break would start a header line of its own in the mail program.
      {"a header after the address", with("toEmail", "a@example.com\r\nBcc: x@other.test"),
       "toEmail: INV-1 does not have a valid contact email address."},
      {"a line feed in the address", with("toEmail", "a@example.com\nBcc: x@other.test"),
       "toEmail: INV-1 does not have a valid contact email address."},
      {"a line separator in the address", with("toEmail", "a@example.com\u2028x@other.test"),
       "toEmail: INV-1 does not have a valid contact email address."},
      {"a tab in the address", with("toEmail", "a@exa\tmple.com"),
       "toEmail: INV-1 does not have a valid contact email address."},
      {"blank subject", with("subject", "   "), "subject: Use an email subject between 1 and 200 characters."},
      {"long subject", with("subject", std::string(201, 's')),
       "subject: Use an email subject between 1 and 200 characters."},
      {"a header after the subject", with("subject", "Invoice\r\nBcc: x@other.test"),
       "subject: Use an email subject on a single line."},
      {"a carriage return in the subject", with("subject", "Invoice\rBcc: x@other.test"),
       "subject: Use an email subject on a single line."},
      {"a next line in the subject", with("subject", "Invoice\u0085Bcc: x@other.test"),
       "subject: Use an email subject on a single line."},
      {"not a pdf", with("attachmentBase64", crypto::base64_encode("hello")),
       "attachment: The generated PDF attachment must be a valid PDF smaller than 20 MB."},
      {"bad name", with("attachmentFileName", "invoice.txt"), "attachmentFileName: The PDF filename is invalid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(failure_of(send(c.messages)), c.error);
  }
  // Nothing reached Postlark, no delivery was recorded and no request folder was left behind, also
  // not by the cases that fail on their attachment.
  EXPECT_EQ(world.last_request("send"), "");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action = 'pdf_emailed'"), 0);
  EXPECT_TRUE(fs::is_empty(world.bridge()));
}

// Walks through the three states in turn: not installed, installed but switched off, and switched
// on without a usable account. The same valid invoice is sent each time, so only the state changes
// the answer.
TEST_F(PostlarkCommands, SendIsRefusedUnlessTheIntegrationIsReady) {
  const std::string inv = invoice("inv-1");
  EXPECT_EQ(failure_of(send(Json::array({message("invoice", inv, "INV-1")}))),
            "integration: Postlark is not installed on this device.");
  world.install();
  world.scenario({{"ok", true}, {"ready", false}, {"message", "No verified account."}});
  EXPECT_EQ(failure_of(send(Json::array({message("invoice", inv, "INV-1")}))),
            "integration: Postlark is installed. Enable the integration to check its SMTP account.");
  ASSERT_TRUE(update(true).ok());
  EXPECT_EQ(failure_of(send(Json::array({message("invoice", inv, "INV-1")}))), "integration: No verified account.");
}

TEST_F(PostlarkCommands, SendHandsEveryMessageToPostlarkAndRecordsWhatWasSent) {
  ready_postlark();
  const std::string a = invoice("inv-a");
  // A paid invoice and, below, an accepted quote may be sent too; the rule about issued documents
  // excludes drafts rather than later states.
  const std::string b = invoice("inv-b", "paid");
  sql_run(h, insert_quote, "q-1", company, customer, "accepted");
  sql_run(h, insert_payment, "pay-1", company, customer, "posted");
  // Replaces the scenario from ready_postlark: account 2 is selected and the message for inv-b is
  // made to fail.
  world.scenario({{"accounts", two_accounts()}, {"selected", 2}, {"send", {{"failIds", {"inv-b"}}}}});
  auto r = send(Json::array({message("invoice", a, "INV-A"), message("invoice", b, "INV-B"),
                             message("quote", "q-1", "QUO-1"), message("payment_receipt", "pay-1", "REC-1")}));
  ASSERT_TRUE(r.ok()) << r.text;
  // Three sent and one failed make up the four messages. A partial failure is still a successful
  // reply, with the failed document listed by id and number.
  EXPECT_EQ(r.text, R"({"sentCount":3,"failedCount":1,"failures":[{"sourceId":"inv-b","displayNumber":"INV-B",)"
                    R"("message":"The SMTP server refused the message."}],"smtpAccountName":"Billing",)"
                    R"("smtpFromEmail":"billing@shop.test","message":"Messages sent."})");
  EXPECT_EQ(emailed(a), 1);
  // The record follows the outcome of each document, not of the whole send.
  EXPECT_EQ(emailed(b), 0);
  EXPECT_EQ(emailed("q-1"), 1);
  EXPECT_EQ(emailed("pay-1"), 1);

  const auto request = json::parse(world.last_request("send"));
  EXPECT_EQ(request["action"], "send");
  EXPECT_EQ(request["smtpAccountId"], nullptr);  // none chosen in the settings
  ASSERT_EQ(request["messages"].size(), 4u);
  EXPECT_EQ(request["messages"][0]["toEmail"], "ann@client.test");
  EXPECT_EQ(request["messages"][3]["attachments"][0]["fileName"], "REC-1.pdf");
  // The prefixes follow the order of the messages, counting from 000, and each size is the 9
  // characters before the number plus the 5 of the number.
  EXPECT_EQ(world.last_files("send"), "000-INV-A.pdf 14 pdf\n001-INV-B.pdf 14 pdf\n002-QUO-1.pdf 14 pdf\n"
                                      "003-REC-1.pdf 14 pdf\n");
  EXPECT_TRUE(fs::is_empty(world.bridge()));
}

TEST_F(PostlarkCommands, AFailedDeliveryRecordDoesNotStopTheOthers) {
  ready_postlark();
  invoice("inv-a");
  invoice("inv-b");
  // The trigger refuses the audit row of inv-a alone. That invoice comes first in the send, so the
  // record for inv-b can exist only if recording goes on after the error.
  sql_run(h, "CREATE TRIGGER refuse_inv_a BEFORE INSERT ON audit_logs WHEN NEW.entity_id = 'inv-a' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto r = send(Json::array({message("invoice", "inv-a", "INV-A"), message("invoice", "inv-b", "INV-B")}));
  // The database error is still reported, even though the emails have gone out by then.
  EXPECT_EQ(r.json["code"], "database");
  EXPECT_EQ(emailed("inv-b"), 1);
}

TEST_F(PostlarkCommands, AFailureNamingItsKindLeavesTheOtherKindRecorded) {
  ready_postlark();
  invoice("doc-1");
  sql_run(h, insert_quote, "doc-1", company, customer, "issued");
  // The failure names the quote, while the invoice has the same id. Matching by id alone would
  // hold back both records.
  world.scenario({{"send", {{"failIds", {"doc-1"}}, {"failKind", "quote"}}}});
  auto r = send(Json::array({message("invoice", "doc-1", "INV-1"), message("quote", "doc-1", "QUO-1")}));
  ASSERT_TRUE(r.ok()) << r.text;
  // group_concat joins the kinds of all the rows found, so the plain "invoice" also proves that
  // there is exactly one.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(entity_type) FROM audit_logs WHERE action = 'pdf_emailed'"),
            "invoice");
}

TEST_F(PostlarkCommands, AnUnansweredSendRecordsNothingAndSaysTheOutcomeIsUnknown) {
  ready_postlark();
  const std::string inv = invoice("inv-1");
  // Only the send goes unanswered. The status part still works, which a send needs to find the
  // integration ready.
  world.scenario({{"accounts", two_accounts()}, {"selected", 1}, {"send", {{"response", "none"}}}});
  // Time passes only while the bridge waits for the answer to the send.
  auto elapsed = std::make_shared<std::chrono::steady_clock::duration>();
  const fs::path sent = world.bundle() / "last-send.json";
  tallowen::integrations::set_bridge_clock_for_tests(tallowen::integrations::BridgeClock{
      [elapsed] { return std::chrono::steady_clock::time_point(*elapsed); },
      [elapsed, sent](std::chrono::milliseconds pause) {
        if (fs::exists(sent)) *elapsed += pause;
        else std::this_thread::sleep_for(2ms);
      }});
  auto r = send(Json::array({message("invoice", inv, "INV-1")}));
  EXPECT_EQ(failure_of(r),
            "integration: Postlark did not answer in time, so it is not known whether the emails were sent. Check "
            "Postlark before sending them again.");
  // With the outcome unknown, a record would claim a delivery that may not have happened.
  EXPECT_EQ(emailed(inv), 0);
}

}  // namespace
}  // namespace tallowen::testing::integrations
