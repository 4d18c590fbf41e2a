// Contact-group batches: one document per active member in member order,
// each addressed to the member's saved details with its own ids; the
// refusals before anything is built; a failing member named and nothing
// written; a saved draft as the source.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::documents {
namespace {

// Drives the commands that copy one source document to each active member of a contact group, as
// drafts or as issued documents, and checks both the answer and the stored rows. A test builds a
// group with add_group, sends a source through drafts or issued, then reads the results back
// through get or direct SQL. All helpers act on the database behind h and on the company that
// DocumentsTest supplies, so rows set up by SQL are what the commands then see. Failure tests
// compare the whole error and use documents_written to show that the batch is all or nothing.
class GroupBatches : public DocumentsTest {
 protected:
  // A group of the given saved customers, through the command.
  std::string add_group(const std::vector<std::string>& members, const std::string& company_id = {}) {
    // An empty company_id falls back to the fixture's company, so only a test about a foreign
    // company needs to pass one.
    auto r = h.call("contact_group_save", {{"input",
                                            {{"companyId", company_id.empty() ? company : company_id},
                                             {"name", "Members"},
                                             {"customerIds", members}}}});
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. On failure
    // the test carries on with an empty group id.
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }

  // Both batch commands take the same input shape, so one source can be tried as drafts and as
  // issued documents.
  Reply batch(const std::string& command, const std::string& group_id, const Json& source) {
    return h.call(command, {{"input", {{"groupId", group_id}, {"draft", source}}}});
  }
  Reply drafts(const std::string& group_id, const Json& source) {
    return batch("document_create_group_drafts", group_id, source);
  }
  Reply issued(const std::string& group_id, const Json& source) {
    return batch("document_create_group_issued", group_id, source);
  }
  // The numbers of the answered documents, in answer order.
  std::vector<std::string> numbers_of(const OJson& answer, const std::string& kind = "invoice") {
    std::vector<std::string> numbers;
    // Each document is fetched again by id, so the number checked is the stored one. The kind must
    // match the batch, and a null number would throw here, so this suits issued documents only.
    for (const auto& id : answer["ids"]) numbers.push_back(get(kind, id).json["number"].get<std::string>());
    return numbers;
  }
  std::string sequence(const std::string& type = "invoice") {
    // The stored value is the next number to hand out, not the last one used: three documents
    // issued from a fresh sequence leave "4". The cast to text lets tests compare it with plain
    // strings.
    return sql_value<std::string>(h,
                                  "SELECT CAST(next_value AS TEXT) FROM company_number_sequences WHERE company_id = ? AND "
                                  "document_type = ?",
                                  company, type);
  }

  std::string column(const std::string& table, const std::string& column_name, const std::string& id) {
    // Table and column names cannot be bound as SQL parameters, so they are joined into the
    // statement; pass only literals from the test. The id is bound.
    return sql_value<std::string>(h, "SELECT " + column_name + " FROM " + table + " WHERE id = ?", id);
  }
  static Json with_id(Json source) {
    // The source is taken by value, so the caller's document keeps its shape.
    source["id"] = "some-draft";
    return source;
  }
  static std::string failure_of_batch(const Reply& r) {
    // An unexpected success returns the answer's text, so the comparison fails and shows what came
    // back. An error without a field starts with ": ".
    if (!r.failed()) return r.text;
    return r.json.value("field", std::string()) + ": " + r.json["message"].get<std::string>();
  }
  std::int64_t documents_written() {
    // Line rows and audit entries are counted beside the documents, so a partial rollback that
    // leaves orphans still shows. The last condition also catches the batch's own entry, which is
    // filed under the contact group rather than a document.
    return count_rows(h, "invoices") + count_rows(h, "quotes") + count_rows(h, "invoice_items") +
           count_rows(h, "quote_items") + count_rows(h, "audit_logs WHERE entity_type IN ('invoice', 'quote') OR action LIKE 'documents_%'");
  }
};

TEST_F(GroupBatches, OneDraftPerActiveMemberInNameOrderWithTheMembersSavedDetails) {
  // The mixed case matters: plain byte order would give B, C, a, while the batch must answer a, B,
  // C. The members are also added out of order.
  const auto b = add_customer("B");
  const auto a = add_customer("a");
  const auto c = add_customer("C");
  const auto archived = add_customer("Archived");
  const auto group = add_group({customer, b, a, c, archived});
  // Archiving comes after the group is saved, so both customers remain members but are inactive.
  // Five members therefore give three documents.
  sql_run(h, "UPDATE customers SET is_archived = 1 WHERE id = ?", archived);
  sql_run(h, "UPDATE customers SET is_archived = 1 WHERE id = ?", customer);

  Json source = draft();
  // These typed details differ from every saved customer, so any that leaked into a copy would
  // show in the checks below.
  source["customerName"] = "Typed Name";
  source["customerEmail"] = "typed@example.test";
  source["customerAddress"] = "Typed street";
  // The spaces around the id check that it is trimmed before the lookup.
  auto r = drafts(" " + group + " ", source);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"ids", "count"}));
  ASSERT_EQ(r.json["count"], 3);
  ASSERT_EQ(r.json["ids"].size(), 3u);
  const std::vector<std::string> expected_customers = {a, b, c};
  std::set<std::string> codes;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string id = r.json["ids"][i];
    auto document = get("invoice", id);
    ASSERT_TRUE(document.ok()) << document.text;
    EXPECT_EQ(document.json["customerId"], expected_customers[i]);
    EXPECT_EQ(document.json["customerName"], i == 0 ? "a" : i == 1 ? "B" : "C");
    EXPECT_EQ(document.json["customerEmail"], "buyer@example.test");
    EXPECT_TRUE(document.json["customerAddress"].is_null());
    EXPECT_EQ(document.json["status"], "draft");
    EXPECT_EQ(document.json["revision"], 1);
    EXPECT_EQ(document.json["totalMinor"], 33180);
    EXPECT_EQ(document.json["lines"].size(), 2u);
    codes.insert(document.json["verificationCode"].get<std::string>());
    EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'created'",
                                     id),
              "Draft created");
  }
  EXPECT_EQ(codes.size(), 3u);
  // Three documents of two lines each need six distinct line ids; a shared id would lower the
  // count.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(DISTINCT id) FROM invoice_items"), 6);
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT summary FROM audit_logs WHERE entity_type = 'contact_group' AND "
                                   "entity_id = ? AND action = 'documents_created'",
                                   group),
            "3 invoice drafts created");
  EXPECT_EQ(count_rows(h, "customers"), 5);  // no customer made from the typed details
}

TEST_F(GroupBatches, AQuoteBatchWritesQuotes) {
  const auto group = add_group({customer, add_customer("Second")});
  auto r = drafts(group, draft("quote"));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(count_rows(h, "quotes"), 2);
  EXPECT_EQ(count_rows(h, "invoices"), 0);
  EXPECT_EQ(get("quote", r.json["ids"][1]).json["kind"], "quote");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE action = 'documents_created'"),
            "2 quote drafts created");
}

TEST_F(GroupBatches, ASavedDraftAsTheSourceGivesEveryCopyFreshLineIds) {
  const auto group = add_group({customer, add_customer("Second")});
  auto stored = saved(draft());
  // The editor sends its document with id and revision removed, its lines
  // keeping the ids they were saved with.
  Json source = resave_of(draft(), stored);
  // A source that still had its id or revision would be refused as not being a new draft.
  source.erase("id");
  source.erase("revision");
  // Guards the premise: if the source lines had no ids, fresh ids in the copies would prove
  // nothing.
  ASSERT_TRUE(source["lines"][0].contains("id"));
  auto r = drafts(group, source);
  ASSERT_TRUE(r.ok()) << r.text;
  std::set<std::string> line_ids;
  for (const auto& line : stored["lines"]) line_ids.insert(line["id"].get<std::string>());
  for (const auto& id : r.json["ids"]) {
    const auto copy = get("invoice", id);
    for (const auto& line : copy.json["lines"]) line_ids.insert(line["id"].get<std::string>());
  }
  // Two lines in the stored draft plus two in each of two copies make six. A copy that reused a
  // source id would shrink the set.
  EXPECT_EQ(line_ids.size(), 6u);
  // The whole text is compared, so the batch must leave the source draft unchanged in every
  // answered field.
  EXPECT_EQ(get("invoice", stored["id"]).text, stored.dump());
}

TEST_F(GroupBatches, RefusalsBeforeAnythingIsBuilt) {
  const auto group = add_group({customer});
  const auto lonely = add_group({add_customer("Soon archived")});
  // The group keeps its single member, but that member is no longer active, which differs from an
  // unknown group.
  sql_run(h, "UPDATE customers SET is_archived = 1 WHERE display_name = 'Soon archived'");
  // This local hides the fixture's with_id function for the rest of the test.
  Json with_id = draft();
  with_id["id"] = "some-draft";
  Json with_revision = draft();
  with_revision["revision"] = 3;
  Json blank_company = draft();
  blank_company["companyId"] = " ";
  Json long_company = draft();
  // One character over the limit of 64.
  long_company["companyId"] = std::string(65, 'c');
  const auto other_company = create_company(h, company_input("Other"));
  Json other = draft();
  other["companyId"] = other_company;

  // Each case compares the complete error. Where two faults are combined, as with an id and an
  // unknown group, the expected error fixes which check runs first.
  const struct {
    const char* name;
    std::string group_id;
    Json source;
    OJson error;
  } cases[] = {
      {"blank company", group, blank_company, validation_error("companyId", "This field is required.")},
      {"long company", group, long_company, validation_error("companyId", "Use 64 characters or fewer.")},
      {"blank group", "  ", draft(), validation_error("groupId", "This field is required.")},
      {"an id, before the group is looked up", "missing", with_id,
       validation_error("draft", "A group batch can only create new drafts.")},
      {"a revision", group, with_revision, validation_error("draft", "A group batch can only create new drafts.")},
      {"unknown group", "missing", draft(), not_found_error()},
      {"another company's group", group, other, not_found_error()},
      {"no active member", lonely, draft(), validation_error("groupId", "The contact group has no active contacts.")},
  };
  for (const auto& c : cases) EXPECT_EQ(drafts(c.group_id, c.source).json, c.error) << c.name;
  EXPECT_EQ(documents_written(), 0);
}

TEST_F(GroupBatches, AFailingBuildNamesTheMemberAndWritesNothing) {
  const auto group = add_group({customer, add_customer("Another")});
  Json source = draft();
  // The bad date is in the shared source, so it would fail for either member. The error names
  // "Another", the first in name order, though it was added to the group second.
  source["dueDate"] = "2025-02-01";
  EXPECT_EQ(drafts(group, source).json,
            validation_error("dueDate", "Another: The due or expiry date cannot be before the issue date."));
  source = draft();
  // This failure comes back as a plain not-found error, without a member's name in front.
  source["lines"][1]["taxId"] = "tax-off";
  EXPECT_EQ(drafts(group, source).json, not_found_error());
  EXPECT_EQ(documents_written(), 0);
}

TEST_F(GroupBatches, AFailingWriteLeavesNoDocumentOfTheBatch) {
  const auto group = add_group({customer, add_customer("Second"), add_customer("Third")});
  // The trigger lets two invoices in and aborts the third insert. RAISE(ABORT) undoes only the
  // failing statement, so the first two disappear only if the command rolls back its whole
  // transaction.
  sql_run(h,
          "CREATE TRIGGER refuse_third BEFORE INSERT ON invoices WHEN (SELECT COUNT(*) FROM invoices) >= 2 "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto r = drafts(group, draft());
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.json["code"], "database");
  EXPECT_EQ(documents_written(), 0);
}

// ---------------------------------------------------------------- issued batches

TEST_F(GroupBatches, AnIssuedBatchNumbersTheDocumentsInMemberOrder) {
  const auto b = add_customer("B");
  const auto a = add_customer("a");
  const auto c = add_customer("C");
  // Added as B, a, C but numbered as a, B, C: numbers follow name order, not the order in the
  // group.
  const auto group = add_group({b, a, c});
  auto r = issued(group, draft());
  ASSERT_TRUE(r.ok()) << r.text;
  ASSERT_EQ(r.json["count"], 3);
  EXPECT_EQ(numbers_of(r.json), (std::vector<std::string>{"INV-2025-00001", "INV-2025-00002", "INV-2025-00003"}));
  const std::vector<std::string> expected_customers = {a, b, c};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string id = r.json["ids"][i];
    auto document = get("invoice", id).json;
    EXPECT_EQ(document["customerId"], expected_customers[i]);
    EXPECT_EQ(column("invoices", "status", id), "issued");  // answered as overdue: due in 2025
    // Creating the draft gives revision 1 and issuing it raises that to 2, matching the two audit
    // entries checked below.
    EXPECT_EQ(document["revision"], 2);
    EXPECT_FALSE(document["issuedAt"].is_null());
    // Sorting by action gives a fixed text however the two entries were inserted or timed.
    EXPECT_EQ(sql_value<std::string>(h,
                                     "SELECT group_concat(action || ':' || summary, ' / ') FROM (SELECT action, "
                                     "summary FROM audit_logs WHERE entity_id = ? ORDER BY action)",
                                     id),
              "created:Draft created / issued:Document issued in contact-group batch");
  }
  EXPECT_EQ(sequence(), "4");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND "
                                      "action = 'documents_issued'",
                                   group),
            "3 invoice documents issued");
}

TEST_F(GroupBatches, AnIssuedQuoteBatchUsesTheQuoteSequence) {
  const auto group = add_group({customer, add_customer("Second")});
  auto r = issued(group, draft("quote"));
  ASSERT_TRUE(r.ok()) << r.text;
  const auto numbers = numbers_of(r.json, "quote");
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_NE(numbers[0], numbers[1]);
  EXPECT_EQ(sequence("quote"), "3");
  // Issuing quotes must leave the invoice sequence where it started.
  EXPECT_EQ(sequence("invoice"), "1");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE action = 'documents_issued'"),
            "2 quote documents issued");
  // The issued command refuses a source with an id too, but its message says "documents" where the
  // drafts command says "drafts".
  EXPECT_EQ(failure_of_batch(issued(group, with_id(draft()))),
            "draft: A group batch can only create new documents.");
}

TEST_F(GroupBatches, IssuedNumbersSkipNumbersAlreadyTaken) {
  // An issued invoice already bears the second number of the sequence.
  auto taken = saved(draft());
  // The number is set directly, so the sequence still stands at 1 and runs into it: the batch
  // takes 1, skips 2, then takes 3 and 4.
  sql_run(h, "UPDATE invoices SET status = 'issued', invoice_number = 'INV-2025-00002' WHERE id = ?",
          taken["id"].get<std::string>());
  const auto group = add_group({customer, add_customer("Second"), add_customer("Third")});
  auto r = issued(group, draft());
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(numbers_of(r.json), (std::vector<std::string>{"INV-2025-00001", "INV-2025-00003", "INV-2025-00004"}));
}

TEST_F(GroupBatches, RandomisedNumbersNeverCollideWithinTheBatchOrWithIssuedOnes) {
  std::vector<std::string> members;
  // Starting at 100 keeps every suffix at three digits, so the names are distinct and sort in the
  // order they are made.
  for (int i = 0; i < 20; ++i) members.push_back(add_customer("Member " + std::to_string(100 + i)));
  const auto group = add_group(members);
  // Two digits leave at most 100 values for the 40 numbers drawn below, so unchecked random picks
  // would almost surely repeat. The short range is what makes the test meaningful.
  sql_run(h,
          "UPDATE company_number_sequences SET randomize_value = 1, padding = 2, prefix = 'R', reset_yearly = 0 "
          "WHERE company_id = ? AND document_type = 'invoice'",
          company);
  auto first = issued(group, draft());
  ASSERT_TRUE(first.ok()) << first.text;
  // The second batch must avoid the numbers stored by the first as well as its own.
  auto second = issued(group, draft());
  ASSERT_TRUE(second.ok()) << second.text;
  std::set<std::string> numbers;
  for (const auto& answer : {first.json, second.json})
    for (const auto& number : numbers_of(answer)) numbers.insert(number);
  EXPECT_EQ(numbers.size(), 40u);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(DISTINCT invoice_number) FROM invoices"), 40);

  // More members than free numbers: refused whole.
  sql_run(h, "UPDATE company_number_sequences SET padding = 1 WHERE company_id = ? AND document_type = 'invoice'",
          company);
  // Forty invoices already exist, so the refusal is checked against this count rather than zero.
  // One digit offers at most ten values, too few for twenty members.
  const auto before = documents_written();
  EXPECT_EQ(issued(group, draft()).json["code"], "conflict");
  EXPECT_EQ(documents_written(), before);
}

TEST_F(GroupBatches, StockThatASecondMemberWouldTakeBelowZeroLeavesNoDocument) {
  add_item("widget", {}, true);
  // Stock starts at 5000 and each document takes 3000. The first member leaves 2000 and the second
  // would leave -1000, so the check must count what earlier members of the same batch took.
  sql_run(h,
          "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, reference_type, "
          "notes, created_at) VALUES ('move-1', ?, 'widget', 'adjustment', 5000, 'manual', 'count', 'now')",
          company);
  const auto group = add_group({add_customer("A first"), add_customer("B second")});
  Json source = draft();
  Json line = line_input("Goods", 3000, 1000);
  line["itemId"] = "widget";
  source["lines"] = Json::array({line});
  EXPECT_EQ(issued(group, source).json,
            validation_error("inventory", "B second: Issuing this invoice would make tracked stock negative."));
  EXPECT_EQ(documents_written(), 0);
  // Only the movement inserted above remains; the one for the first member, who had enough stock,
  // must not survive.
  EXPECT_EQ(count_rows(h, "inventory_movements"), 1);
  // The sequence is back at its start too, so a refused batch uses up no numbers.
  EXPECT_EQ(sequence(), "1");
  // The drafts batch moves no stock.
  ASSERT_TRUE(drafts(group, source).ok());
  EXPECT_EQ(count_rows(h, "inventory_movements"), 1);
}

}  // namespace
}  // namespace tallowen::testing::documents
