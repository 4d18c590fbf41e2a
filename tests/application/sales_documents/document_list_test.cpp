// The document list: paging, sorting, the status filter with its derived
// statuses, search and the archive switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "application/sales_documents/document_list.hpp"
#include "domain/page.hpp"
#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::documents {
namespace {

// Writes documents straight into the tables and reads them back through the document_list command.
// Direct inserts allow combinations of status, dates, balance and archive marks to be set up in
// one step, without taking each document through its commands.
class DocumentListTest : public DocumentsTest {
 protected:
  // The defaults describe an unpaid issued document, so a test names just the fields it cares
  // about. Designated initializers must follow the order of declaration, so moving a field here
  // breaks the callers that name it.
  struct Row {
    std::string id;
    std::string status = "issued";
    std::optional<std::string> number = std::nullopt;
    std::string customer = "Buyer";
    std::optional<std::string> reference = std::nullopt;
    std::string issue_date = "2025-01-10";
    std::string due_date = "2025-02-10";
    std::int64_t total = 1000;
    std::int64_t balance = 1000;
    std::string updated_at = "2025-01-10 00:00:00";
    bool archived = false;
    bool deleted = false;
  };

  // The arguments must keep the order of the placeholders. `customer` is the fixture's customer
  // id, while `r.customer` is the name stored on the invoice. The total also serves as the
  // subtotal, and the paid amount is total less balance: 1000 with a balance of 500 gives 500
  // paid. The archive and deletion marks are set to a plain "x", so the list can rely on nothing
  // but their not being null.
  void add_invoice(const Row& r) {
    sql_run(h,
            "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
            "customer_reference, currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, "
            "total_minor, balance_minor, paid_minor, created_at, updated_at, archived_at, deleted_at) VALUES (?, ?, "
            "?, ?, ?, ?, ?, ?, 'MYR', ?, 'Acme', ?, ?, ?, ?, '2025-01-01 00:00:00', ?, ?, ?)",
            r.id, company, customer, r.number, r.status, r.issue_date, r.due_date, r.reference, r.customer, r.total,
            r.total, r.balance, r.total - r.balance, r.updated_at,
            r.archived ? std::optional<std::string>("x") : std::nullopt,
            r.deleted ? std::optional<std::string>("x") : std::nullopt);
  }
  // The row's `due_date` becomes the quote's expiry date, so one Row can make both kinds. Its
  // `reference` and `balance` are not written for a quote.
  void add_quote(const Row& r) {
    sql_run(h,
            "INSERT INTO quotes (id, company_id, customer_id, quote_number, status, issue_date, expiry_date, "
            "currency_code, customer_name_snapshot, subtotal_minor, total_minor, created_at, updated_at, archived_at, "
            "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'MYR', ?, ?, ?, '2025-01-01 00:00:00', ?, ?, ?)",
            r.id, company, customer, r.number, r.status, r.issue_date, r.due_date, r.customer, r.total, r.total,
            r.updated_at, r.archived ? std::optional<std::string>("x") : std::nullopt,
            r.deleted ? std::optional<std::string>("x") : std::nullopt);
  }

  // Entries of `extra` are copied over the defaults, so a test can add a filter or replace
  // `companyId` itself.
  Reply list(const std::string& kind, Json extra = Json::object()) {
    Json input = {{"companyId", company}, {"kind", kind}};
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    return h.call("document_list", {{"input", input}});
  }
  std::vector<std::string> ids(const Reply& r) {
    std::vector<std::string> out;
    // A refused list fails the test and yields no ids; the body is read for items only after
    // success.
    EXPECT_TRUE(r.ok()) << r.text;
    if (r.ok())
      for (const auto& row : r.json["items"]) out.push_back(row["id"]);
    return out;
  }
};

TEST_F(DocumentListTest, RowsCarryTheirKeysAndDerivedStatuses) {
  // The dates are worked out at run time, because whether a document counts as overdue or expired
  // depends on the current day.
  const std::string yesterday = sql_date(h, "'-1 day'");
  const std::string today = sql_date(h);
  add_invoice({.id = "i-overdue", .number = "INV-1", .due_date = yesterday});
  add_invoice({.id = "i-today", .number = "INV-2", .due_date = today});
  // Past due with nothing owed: the list must keep this one as issued, so a late date alone does
  // not make an invoice overdue.
  add_invoice({.id = "i-zero", .number = "INV-3", .due_date = yesterday, .total = 0, .balance = 0});
  add_invoice({.id = "i-partial", .status = "partially_paid", .number = "INV-4", .due_date = yesterday, .balance = 500});
  add_invoice({.id = "i-stored-overdue", .status = "overdue", .number = "INV-5", .due_date = today});
  add_invoice({.id = "i-draft", .status = "draft", .due_date = yesterday});
  add_invoice({.id = "i-paid", .status = "paid", .number = "INV-6", .due_date = yesterday, .balance = 0});

  auto r = list("invoice", {{"sortBy", "balance"}, {"sortDirection", "asc"}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"items", "total", "limit", "offset"}));
  EXPECT_EQ(keys_of(r.json["items"][0]),
            (std::vector<std::string>{"id", "number", "status", "customerName", "issueDate", "dueDate", "currencyCode",
                                      "totalMinor", "balanceMinor", "revision", "updatedAt"}));
  // Keyed by id, so the checks below do not depend on the order of the list.
  std::map<std::string, std::string> statuses;
  for (const auto& row : r.json["items"]) statuses[row["id"]] = row["status"];
  EXPECT_EQ(statuses["i-overdue"], "overdue");
  EXPECT_EQ(statuses["i-today"], "issued");
  EXPECT_EQ(statuses["i-zero"], "issued");
  // The stored status is partially_paid, but 500 is still owed after the due date, so the row
  // shows overdue.
  EXPECT_EQ(statuses["i-partial"], "overdue");
  EXPECT_EQ(statuses["i-draft"], "draft");
  EXPECT_EQ(statuses["i-paid"], "paid");
  for (const auto& row : r.json["items"])
    if (row["id"] == "i-draft") { EXPECT_TRUE(row["number"].is_null()); }

  struct Case {
    const char* status;
    std::vector<std::string> expected;  // sorted
  };
  // A filter does not simply compare the status a row shows. "overdue" takes the derived rows and
  // the stored one, while "issued" goes by the stored status and so still lists i-overdue. In the
  // same way i-partial answers to both "overdue" and "partially_paid". The spaces around "
  // partially_paid " show that the filter is trimmed.
  for (const auto& c : std::vector<Case>{
           {"overdue", {"i-overdue", "i-partial", "i-stored-overdue"}},
           {"issued", {"i-overdue", "i-today", "i-zero"}},
           {" partially_paid ", {"i-partial"}},
           {"paid", {"i-paid"}},
           {"void", {}},
       }) {
    SCOPED_TRACE(c.status);
    auto got = ids(list("invoice", {{"status", c.status}}));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
  }

  add_quote({.id = "q-expired", .number = "Q-1", .due_date = yesterday});
  add_quote({.id = "q-today", .number = "Q-2", .due_date = today});
  add_quote({.id = "q-accepted", .status = "accepted", .number = "Q-3", .due_date = yesterday});
  auto quotes = list("quote");
  ASSERT_TRUE(quotes.ok());
  for (const auto& row : quotes.json["items"]) {
    if (row["id"] == "q-expired") { EXPECT_EQ(row["status"], "expired"); }
    if (row["id"] == "q-today") { EXPECT_EQ(row["status"], "issued"); }
    if (row["id"] == "q-accepted") { EXPECT_EQ(row["status"], "accepted"); }
    // A quote has no balance of its own, so its row repeats the total there.
    EXPECT_EQ(row["balanceMinor"], row["totalMinor"]);
  }
  EXPECT_EQ(ids(list("quote", {{"status", "expired"}})), std::vector<std::string>{"q-expired"});
  // As with invoices, q-expired is stored as issued and is found by both filters. The accepted
  // quote is past its expiry date too, yet it stays out of "expired".
  auto issued = ids(list("quote", {{"status", "issued"}}));
  std::sort(issued.begin(), issued.end());
  EXPECT_EQ(issued, (std::vector<std::string>{"q-expired", "q-today"}));
}

TEST_F(DocumentListTest, EverySortOrdersByItsColumnThenIdDescending) {
  // Values chosen with ties, so that the id order shows.
  const std::vector<Row> rows = {
      {.id = "a", .issue_date = "2025-01-03", .due_date = "2025-02-01", .total = 300, .balance = 10,
       .updated_at = "2025-01-05 00:00:00"},
      {.id = "b", .issue_date = "2025-01-01", .due_date = "2025-02-03", .total = 100, .balance = 30,
       .updated_at = "2025-01-05 00:00:00"},
      {.id = "c", .issue_date = "2025-01-03", .due_date = "2025-02-02", .total = 200, .balance = 20,
       .updated_at = "2025-01-07 00:00:00"},
      {.id = "d", .issue_date = "2025-01-02", .due_date = "2025-02-01", .total = 300, .balance = 30,
       .updated_at = "2025-01-06 00:00:00"},
  };
  // The same ids go into both tables, so one set of values serves both kinds of list.
  for (const auto& r : rows) {
    add_invoice(r);
    add_quote(r);
  }
  // Invoices and quotes have separate expected orders because sorting by balance differs: quotes
  // are ordered by their total.
  struct Case {
    std::string sort_by;
    std::optional<std::string> direction;
    std::vector<std::string> invoices;
    std::vector<std::string> quotes;
  };
  // With no column the order is latest update first: c, d, then b and a, which share a time and
  // fall to the higher id; the direction has no effect there. With a column but no direction the
  // order is ascending. Ties go by id descending in both directions: by total, d and a at 300 come
  // as d, a whether they stand last or first.
  const std::vector<Case> cases = {
      {"", std::nullopt, {"c", "d", "b", "a"}, {"c", "d", "b", "a"}},
      {"", "asc", {"c", "d", "b", "a"}, {"c", "d", "b", "a"}},
      {"", "desc", {"c", "d", "b", "a"}, {"c", "d", "b", "a"}},
      {"issue_date", std::nullopt, {"b", "d", "c", "a"}, {"b", "d", "c", "a"}},
      {"issue_date", "desc", {"c", "a", "d", "b"}, {"c", "a", "d", "b"}},
      {"due_date", "asc", {"d", "a", "c", "b"}, {"d", "a", "c", "b"}},
      {"due_date", "desc", {"b", "c", "d", "a"}, {"b", "c", "d", "a"}},
      {"total", "asc", {"b", "c", "d", "a"}, {"b", "c", "d", "a"}},
      {"total", "desc", {"d", "a", "c", "b"}, {"d", "a", "c", "b"}},
      {"balance", "asc", {"a", "c", "d", "b"}, {"b", "c", "d", "a"}},
      {"balance", "desc", {"d", "b", "c", "a"}, {"d", "a", "c", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sort_by + " " + c.direction.value_or("(none)"));
    Json extra = {{"sortBy", c.sort_by}};
    // Without a direction the key is left out altogether, instead of being sent as null or an
    // empty text.
    if (c.direction) extra["sortDirection"] = *c.direction;
    EXPECT_EQ(ids(list("invoice", extra)), c.invoices);
    EXPECT_EQ(ids(list("quote", extra)), c.quotes);
    // A search picks the page from the documents the search index names, in
    // the same order.
    extra["search"] = "buyer";
    // All four rows carry the default customer "Buyer", which "buyer" matches in spite of its
    // case. The search therefore removes nothing and the expected orders still hold.
    EXPECT_EQ(ids(list("invoice", extra)), c.invoices);
    EXPECT_EQ(ids(list("quote", extra)), c.quotes);
  }
}

TEST_F(DocumentListTest, ChoicesOutsideTheFixedTablesAreRefused) {
  struct Case {
    const char* kind;
    Json extra;
    OJson error;
  };
  // Sort columns and directions must match exactly: " total" fails for its space and "DESC" for
  // its case. A status has to suit the kind, so "expired" is refused for invoices and "overdue"
  // for quotes. "updated_at" is refused although the default order uses it, and an empty direction
  // is refused although an empty column is accepted.
  const std::vector<Case> cases = {
      {"invoice", {{"companyId", " "}}, validation_error("companyId", required_sentence)},
      {"invoice", {{"status", "Paid"}}, validation_error("status", "Choose a supported document status.")},
      {"invoice", {{"status", "expired"}}, validation_error("status", "Choose a supported document status.")},
      {"quote", {{"status", "overdue"}}, validation_error("status", "Choose a supported document status.")},
      {"invoice", {{"sortDirection", "DESC"}}, validation_error("sortDirection", "Choose ascending or descending order.")},
      {"invoice", {{"sortDirection", ""}}, validation_error("sortDirection", "Choose ascending or descending order.")},
      {"invoice", {{"sortBy", "updated_at"}}, validation_error("sortBy", "Choose an available document column.")},
      {"quote", {{"sortBy", "number"}}, validation_error("sortBy", "Choose an available document column.")},
      {"invoice", {{"sortBy", " total"}}, validation_error("sortBy", "Choose an available document column.")},
      {"invoice", {{"sortBy", "total; DROP TABLE invoices"}},
       validation_error("sortBy", "Choose an available document column.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    auto r = list(c.kind, c.extra);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  // A limit sent as text has the wrong type and is rejected as malformed input, apart from the
  // field errors above.
  EXPECT_TRUE(h.call("document_list", {{"input", {{"companyId", company}, {"kind", "invoice"}, {"limit", "10"}}}})
                  .rejected());
  auto empty = list("invoice", {{"companyId", "no-such-company"}, {"archived", nullptr}});
  ASSERT_TRUE(empty.ok());
  // Comparing the whole text fixes the order of the keys and the default page size of 25. An
  // unknown company is an empty list and no error, and a null `archived` is accepted.
  EXPECT_EQ(empty.text, R"({"items":[],"total":0,"limit":25,"offset":0})");
}

// Each kind answers every status it takes, every sort column and direction
// the contract names; no status or column (absent, null or "") lists every
// document in the list's own order.
TEST_F(DocumentListTest, AnswersEveryListedChoice) {
  // The later update time belongs to b, so the list's own order is b, a.
  add_invoice({.id = "a", .updated_at = "2025-01-11 00:00:00"});
  add_invoice({.id = "b", .status = "draft", .updated_at = "2025-01-12 00:00:00"});
  add_quote({.id = "a", .updated_at = "2025-01-11 00:00:00"});
  add_quote({.id = "b", .status = "draft", .updated_at = "2025-01-12 00:00:00"});
  struct Kind {
    const char* kind;
    std::vector<std::string> statuses;
  };
  for (const Kind& k : {Kind{"invoice", {"draft", "issued", "partially_paid", "paid", "overdue", "void"}},
                        Kind{"quote", {"draft", "issued", "accepted", "rejected", "expired", "converted"}}}) {
    SCOPED_TRACE(k.kind);
    // Walks the table of all status texts instead of a list written here, so a status added there
    // is tried for both kinds. It must then be refused, or be added to the lists above.
    for (const auto& [text, status] : fields::EnumTexts<financial_common::DocumentStatus>::values) {
      const bool taken = std::find(k.statuses.begin(), k.statuses.end(), text) != k.statuses.end();
      auto r = list(k.kind, {{"status", text}});
      // Checks both sides at once: a status in the kind's list has to succeed, and one outside it
      // must not.
      EXPECT_EQ(r.ok(), taken) << text << r.text;
    }
    // Each pair of column and direction has to return both documents, since sorting may not drop
    // rows. The order itself is checked in the test of the sorts.
    for (const auto& [sort, s] : fields::EnumTexts<sales_documents::DocumentSort>::values)
      for (const auto& [direction, d] : fields::EnumTexts<SortDirection>::values)
        EXPECT_EQ(ids(list(k.kind, {{"sortBy", sort}, {"sortDirection", direction}})).size(), 2u)
            << sort << " " << direction;
    for (const Json& every : {Json::object(), Json{{"status", ""}, {"sortBy", ""}},
                              Json{{"status", nullptr}, {"sortBy", nullptr}, {"sortDirection", nullptr}}})
      EXPECT_EQ(ids(list(k.kind, every)), (std::vector<std::string>{"b", "a"})) << every.dump();
  }
}

TEST_F(DocumentListTest, PagingIsBoundedAndEchoed) {
  // The ids run from i000 to i119, padded with zeros so that text order equals number order. The
  // update times are all the same, so the list runs by id from i119 down.
  for (int i = 0; i < 120; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "i%03d", i);
    add_invoice({.id = id});
  }
  struct Case {
    Json extra;
    std::size_t rows;
    std::int64_t limit;
    std::int64_t offset;
  };
  // The limit is held between 1 and 100 (0 and -5 become 1, 500 becomes 100) and a negative offset
  // becomes 0. The reply echoes the values used, not those sent. Offset 100 leaves 20 of the 120
  // rows for a limit of 30. An offset past the end is kept as it is, and gives an empty page with
  // the full total.
  for (const auto& c : std::vector<Case>{{Json::object(), 25, 25, 0},
                                         {{{"limit", 0}}, 1, 1, 0},
                                         {{{"limit", -5}}, 1, 1, 0},
                                         {{{"limit", 500}}, 100, 100, 0},
                                         {{{"offset", -3}}, 25, 25, 0},
                                         {{{"limit", 30}, {"offset", 100}}, 20, 30, 100},
                                         {{{"offset", 1000}}, 0, 25, 1000}}) {
    SCOPED_TRACE(c.extra.dump());
    auto r = list("invoice", c.extra);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["items"].size(), c.rows);
    EXPECT_EQ(r.json["total"], 120);
    EXPECT_EQ(r.json["limit"], c.limit);
    EXPECT_EQ(r.json["offset"], c.offset);
  }
  // Offset 1 skips i119, the first row of the default order.
  EXPECT_EQ(ids(list("invoice", {{"limit", 2}, {"offset", 1}})), (std::vector<std::string>{"i118", "i117"}));
}

TEST_F(DocumentListTest, SearchMatchesLiteralSubstrings) {
  add_invoice({.id = "i1", .number = "INV-0050", .customer = "Fifty Percent 50% Ltd"});
  add_invoice({.id = "i2", .number = "INV-0500", .customer = "abc trading"});
  add_invoice({.id = "i3", .number = "INV-0007", .customer = "O'Brien \\ Sons", .reference = "PO a_c"});
  add_invoice({.id = "i4", .status = "draft", .customer = "Drafty", .reference = "INV-0050"});
  add_quote({.id = "q1", .number = "Q-0001", .customer = "abc trading"});
  struct Case {
    const char* kind;
    const char* search;
    std::vector<std::string> expected;  // sorted
  };
  // Characters with a meaning in SQL's LIKE stand for themselves: as a wildcard, the underscore in
  // "a_c" would also match "abc trading" of i2, and "%" would match every row. "50" finds i1 and
  // i2 by number and i4 by reference, so more than one column is searched. Case is ignored and
  // outer spaces are trimmed, so " po a" finds "PO a_c" and a search of spaces lists everything.
  // "INV" finds no quote, since the kinds are searched apart.
  for (const auto& c : std::vector<Case>{
           {"invoice", "   ", {"i1", "i2", "i3", "i4"}},
           {"invoice", "50%", {"i1"}},
           {"invoice", "50", {"i1", "i2", "i4"}},
           {"invoice", "a_c", {"i3"}},
           {"invoice", "ABC", {"i2"}},
           {"invoice", "o'brien", {"i3"}},
           {"invoice", "\\", {"i3"}},
           {"invoice", "%", {"i1"}},
           {"invoice", "_", {"i3"}},
           {"invoice", "inv-0007", {"i3"}},
           {"invoice", "Drafty", {"i4"}},
           {"invoice", " po a", {"i3"}},
           {"quote", "Q-0001", {"q1"}},
           {"quote", "INV", {}},
       }) {
    SCOPED_TRACE(std::string(c.kind) + " [" + c.search + "]");
    auto r = list(c.kind, {{"search", c.search}});
    auto got = ids(r);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
    // The total counts the matches of the search, not all documents of the kind.
    EXPECT_EQ(r.json["total"], c.expected.size());
  }
}

// The search index follows every write of the searched columns; the exact
// match decides, whichever way the page is picked.
TEST_F(DocumentListTest, SearchFollowsEveryWriteOfTheSearchedColumns) {
  add_invoice({.id = "i1", .number = "INV-0001", .customer = "Harbour Foods"});
  add_invoice({.id = "i2", .number = "INV-0002", .customer = "Summit Studio", .reference = "PO-77"});
  add_quote({.id = "q1", .number = "Q-0001", .customer = "Harbour Foods"});
  // Sorts the ids, as these checks are about which documents are found and not about their order.
  const auto found = [&](const char* kind, const char* search) {
    auto got = ids(list(kind, {{"search", search}}));
    std::sort(got.begin(), got.end());
    return got;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(found("invoice", "harbour"), V{"i1"});
  EXPECT_EQ(found("invoice", "po-77"), V{"i2"});
  // Changes two searched columns in one statement; the old name must stop matching and both new
  // texts must be found.
  sql_run(h, "UPDATE invoices SET customer_name_snapshot = 'Lotus Clinic', customer_reference = 'PO-78' WHERE id = 'i1'");
  sql_run(h, "UPDATE invoices SET invoice_number = 'INV-0102' WHERE id = 'i2'");
  sql_run(h, "UPDATE quotes SET quote_number = 'Q-0555', customer_name_snapshot = 'Lotus Clinic' WHERE id = 'q1'");
  EXPECT_EQ(found("invoice", "harbour"), V{});
  EXPECT_EQ(found("invoice", "lotus"), V{"i1"});
  EXPECT_EQ(found("invoice", "po-78"), V{"i1"});
  // "po-7" is shared by PO-78 on i1 and PO-77 on i2, so a changed and an unchanged reference are
  // found together.
  EXPECT_EQ(found("invoice", "po-7"), (V{"i1", "i2"}));
  // i2 now has INV-0102, which contains "INV-01"; i1 has INV-0001, which does not.
  EXPECT_EQ(found("invoice", "INV-01"), V{"i2"});
  EXPECT_EQ(found("invoice", "INV-0002"), V{});
  EXPECT_EQ(found("quote", "Q-0555"), V{"q1"});
  EXPECT_EQ(found("quote", "harbour"), V{});
  // Changing the id alone must move the index entry too, or the search would go on naming a
  // document that no longer exists.
  sql_run(h, "UPDATE invoices SET id = 'i9' WHERE id = 'i2'");
  EXPECT_EQ(found("invoice", "INV-0102"), V{"i9"});
  sql_run(h, "DELETE FROM invoices WHERE id = 'i1'");
  sql_run(h, "DELETE FROM quotes WHERE id = 'q1'");
  EXPECT_EQ(found("invoice", "lotus"), V{});
  EXPECT_EQ(found("quote", "lotus"), V{});
  // Uses the id of a deleted invoice again. It must be found once, by its new texts.
  add_invoice({.id = "i1", .number = "INV-0001", .customer = "Lotus Clinic"});
  EXPECT_EQ(found("invoice", "lotus"), V{"i1"});
}

// More matches than a page is picked from the index's set for: the page is
// read in list order from every document, with the same answer.
TEST_F(DocumentListTest, AManyMatchSearchListsTheSameRows) {
  // Everything matches "Meranti", which makes 1005 hits. The totals take seven values and the
  // update times ten, so many rows tie and the order depends on the id as well.
  for (int i = 0; i < 1005; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "m%04d", i);
    add_invoice({.id = id, .number = std::string("INV-") + id, .customer = "Meranti Logistics",
                 .total = 1000 + i % 7, .updated_at = "2025-01-1" + std::to_string(i % 10) + " 00:00:00"});
  }
  for (const char* sort : {"", "total"}) {
    SCOPED_TRACE(sort);
    // As every invoice matches, the plain list serves as the expected answer. Offset 970 with a
    // limit of 30 gives rows 971 to 1000 of 1005, a full page deep in the order, where a
    // difference in sorting or tie-breaking would show.
    auto all = list("invoice", {{"sortBy", sort}, {"limit", 30}, {"offset", 970}});
    auto searched = list("invoice", {{"sortBy", sort}, {"limit", 30}, {"offset", 970}, {"search", "Meranti"}});
    EXPECT_EQ(searched.json["total"], 1005);
    EXPECT_EQ(ids(searched), ids(all));
  }
}

TEST_F(DocumentListTest, TheArchiveSwitchAndDeletion) {
  // Covers the four combinations of the two marks. A deleted invoice stays out of both lists,
  // archived or not, and leaving the switch out gives the live list.
  add_invoice({.id = "live"});
  add_invoice({.id = "archived", .archived = true});
  add_invoice({.id = "deleted", .deleted = true});
  add_invoice({.id = "archived-deleted", .archived = true, .deleted = true});
  EXPECT_EQ(ids(list("invoice")), std::vector<std::string>{"live"});
  EXPECT_EQ(ids(list("invoice", {{"archived", false}})), std::vector<std::string>{"live"});
  EXPECT_EQ(ids(list("invoice", {{"archived", true}})), std::vector<std::string>{"archived"});
}

// The totals come from counts kept by every write; with each filter they
// stay the number of rows the filter lists.
TEST_F(DocumentListTest, TotalsFollowEveryWriteOfTheDocuments) {
  const std::string yesterday = sql_date(h, "'-1 day'");
  const char* invoice_statuses[] = {"draft", "issued", "partially_paid", "paid", "overdue", "void"};
  const char* quote_statuses[] = {"draft", "issued", "accepted", "rejected", "expired", "converted"};
  // One counter numbers both kinds: i1 to i6 and q7 to q12 in the first round, i13 to i18 and q19
  // to q24 in the second. The SQL writes below name these ids, so changing the loops or the status
  // lists changes what those writes do. Every third document is archived, every fifth deleted (15
  // is both), and odd ones are past due.
  int n = 0;
  for (int round = 0; round < 2; ++round) {
    for (const char* status : invoice_statuses) {
      const std::string id = "i" + std::to_string(++n);
      add_invoice({.id = id, .status = status, .number = "INV-" + id, .due_date = n % 2 ? yesterday : "2999-01-01",
                   .archived = n % 3 == 0, .deleted = n % 5 == 0});
    }
    for (const char* status : quote_statuses) {
      const std::string id = "q" + std::to_string(++n);
      add_quote({.id = id, .status = status, .number = "Q-" + id, .due_date = n % 2 ? yesterday : "2999-01-01",
                 .archived = n % 3 == 0, .deleted = n % 5 == 0});
    }
  }
  // Another company's documents never count.
  const std::string mine = company, my_customer = customer;
  // add_invoice and add_quote read the fixture's `company` and `customer`, so these point to the
  // other company for a moment. They must be put back before `check` runs, because `list` reads
  // `company` too.
  company = create_company(h, company_input("Other Trading", "MYR"));
  customer = add_customer("Other Buyer", company);
  add_invoice({.id = "other-invoice", .number = "INV-X"});
  add_quote({.id = "other-quote", .number = "Q-X"});
  company = mine;
  customer = my_customer;

  // Compares the total with the rows actually listed, for both kinds, seven status filters (none
  // and six statuses) and both archive settings: 28 lists in one run. An ASSERT that fails here
  // leaves the lambda and not the test, so the next write is still tried.
  const auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    for (const char* kind : {"invoice", "quote"}) {
      std::vector<std::string> statuses = {""};
      for (const char* status : std::string(kind) == "invoice" ? invoice_statuses : quote_statuses)
        statuses.emplace_back(status);
      for (const auto& status : statuses) {
        for (bool archived : {false, true}) {
          SCOPED_TRACE(std::string(kind) + " [" + status + "] archived " + (archived ? "yes" : "no"));
          // The limit of 100 is above the 24 documents, so every match fits on the page and its
          // size can be compared with the total.
          auto r = list(kind, {{"status", status}, {"archived", archived}, {"limit", 100}});
          ASSERT_TRUE(r.ok()) << r.text;
          EXPECT_EQ(r.json["total"], r.json["items"].size());
        }
      }
    }
  };
  // Checks the inserts by themselves first, so a wrong count after a later write can be blamed on
  // that write.
  check("as written");
  // The writes move documents between counts in different ways. i5 starts as deleted and in one
  // statement becomes undeleted, void and archived. The change to i3's revision and time must
  // leave the counts alone. Among the removed rows i15 and q20 were already marked deleted, so
  // they were listed nowhere and their removal may not lower a total.
  const std::vector<const char*> writes = {
      "UPDATE invoices SET status = 'paid', balance_minor = 0 WHERE id IN ('i1', 'i2', 'i4')",
      "UPDATE quotes SET status = 'converted' WHERE id = 'q8'",
      "UPDATE invoices SET archived_at = 'x' WHERE id IN ('i13', 'i14', 'i16')",
      "UPDATE quotes SET archived_at = NULL WHERE id = 'q9'",
      "UPDATE invoices SET deleted_at = 'x' WHERE id = 'i2'",
      "UPDATE invoices SET deleted_at = NULL, status = 'void', archived_at = 'y' WHERE id = 'i5'",
      "UPDATE quotes SET deleted_at = NULL WHERE id = 'q10'",
      "UPDATE invoices SET revision = revision + 1, updated_at = 'later' WHERE id = 'i3'",
      "DELETE FROM invoices WHERE id IN ('i3', 'i15')",
      "DELETE FROM quotes WHERE id IN ('q19', 'q20')",
  };
  // The writes build on each other and the check follows each one, with the statement as its
  // trace, so the first write that upsets a count is named.
  for (const char* write : writes) {
    sql_run(h, write);
    check(write);
  }
}

}  // namespace
}  // namespace tallowen::testing::documents
