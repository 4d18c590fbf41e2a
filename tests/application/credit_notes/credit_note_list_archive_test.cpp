// The credit-note list, and archiving and restoring credit notes one at a
// time and in bulk, through the commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/credit_notes/credit_notes.hpp"
#include "domain/page.hpp"
#include "application/credit_notes/credit_note_test_support.hpp"

namespace tallowen::testing::credit_notes {

namespace {

// Tests the credit-note list and the archive and restore commands against a real database. The
// list tests write rows straight into the table, call the list command with a few filters, and
// compare ids, order, totals and page limits with a table of cases. A further list test compares
// the reported totals with a direct count after several kinds of write. The archive tests build
// their notes through the commands, because they need true revisions, allocations and refunds.
// There a note must be read again after each accepted change, since its revision moves and an old
// one answers with a conflict.
struct ListCase {
  const char* name;
  Json input;  // merged over {companyId}
  std::vector<std::string> ids;  // or, for a refusal, empty with `failure` set
  // Counts the rows that match the filters, not those on the page: the second-page case expects
  // two ids but a total of 4.
  std::int64_t total = 0;
  // The limit and offset expected back in the reply; 20 and 0 are what the list answers when the
  // request leaves them out.
  std::int64_t limit = 20;
  std::int64_t offset = 0;
  // The text that failure_of gives for a reply that succeeded, so cases that expect rows can leave
  // this member out.
  std::string failure = "ok";
};

}  // namespace

// Adds rows by SQL and lists them through the command. Empty company and customer ids fall back to
// those of the base fixture.
class CreditNoteListTest : public CreditNotesTest {
 protected:
  // A stored credit note as the list reads it, written directly: the list
  // only reads, so its fixture needs no history.
  void add_note(const std::string& id, const Json& number, const std::string& status, const std::string& date,
                const std::string& customer_name, const Json& reason, std::int64_t total, std::int64_t available,
                const std::string& created, const Json& invoice_id, const std::string& company_id = {},
                const std::string& customer_id = {}) {
    // The total is bound twice, as subtotal and as total. The applied amount is worked out as
    // total less available, so 4000 with 1500 available stores 2500 applied; a void note stores 0,
    // since its missing balance was not applied to anything. The one creation time also serves as
    // the update time.
    sql_run(h,
            "INSERT INTO credit_notes (id, company_id, customer_id, invoice_id, credit_note_number, status, "
            "issue_date, currency_code, customer_name_snapshot, reason, subtotal_minor, total_minor, applied_minor, "
            "available_minor, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'MYR', ?, ?, ?, ?, ?, ?, ?, ?)",
            id, company_id.empty() ? company : company_id, customer_id.empty() ? customer : customer_id,
            invoice_id.is_null() ? std::optional<std::string>() : invoice_id.get<std::string>(),
            number.is_null() ? std::optional<std::string>() : number.get<std::string>(), status, date,
            customer_name, reason.is_null() ? std::optional<std::string>() : reason.get<std::string>(), total, total,
            status == "void" ? 0 : total - available, available, created, created);
  }
  Reply list(const Json& filters) {
    // The filters are merged over the company, so a case can replace the company id itself, as the
    // blank company case does.
    Json input = {{"companyId", company}};
    input.update(filters);
    return h.call("credit_note_list", {{"input", input}});
  }
};

TEST_F(CreditNoteListTest, FiltersSortsAndPagesTheCompanysCreditNotes) {
  const std::string source = invoice(20000);
  const std::string invoice_number =
      sql_value<std::string>(h, "SELECT invoice_number FROM invoices WHERE id = ?", source);
  // The reasons of n1 and n2 hold a percent sign and an underscore, which are wildcards in an SQL
  // LIKE. With n4's customer "Delta 500 Ltd", a search for "50%" that treated the sign as a
  // wildcard would find n4 as well as n1.
  add_note("n1", "CN-001", "issued", "2025-03-01", "Bright Buyer", "Damaged 50% lot", 5000, 5000,
           "2025-03-01 10:00:00", source);
  add_note("n2", "CN-002", "applied", "2025-03-05", "Other Co", "Late_delivery", 8000, 0, "2025-03-05 10:00:00",
           source);
  // Shares its issue date with n2 but was created a day later, so the two show how equal dates are
  // ordered.
  add_note("n3", nullptr, "draft", "2025-03-05", "Bright Buyer", "Wrong size", 1000, 1000, "2025-03-06 10:00:00",
           source);
  add_note("n4", "CN-003", "void", "2025-02-01", "Delta 500 Ltd", nullptr, 3000, 0, "2025-02-01 10:00:00", nullptr);
  add_note("n5", "CN-004", "partially_applied", "2025-04-01", "Bright Buyer", nullptr, 4000, 1500,
           "2025-04-01 10:00:00", source);
  add_note("n6", "CN-005", "issued", "2025-04-02", "Bright Buyer", nullptr, 100, 100, "2025-04-02 10:00:00", source);
  // Made in the same second as n5: the time-ordered id puts the later row first.
  add_note("n7", "CN-006", "issued", "2025-04-01", "Bright Buyer", nullptr, 200, 200, "2025-04-01 10:00:00", source);
  sql_run(h, "UPDATE credit_notes SET archived_at = '2025-05-01' WHERE id IN ('n5', 'n7')");
  // A deleted note belongs to neither list, which is why n6 is missing from the live cases and
  // from the archived ones.
  sql_run(h, "UPDATE credit_notes SET deleted_at = '2025-05-01' WHERE id = 'n6'");
  // The other company's note repeats the number CN-001 and the customer name, so a list or search
  // that forgot the company would return x1 too.
  const std::string elsewhere = create_company(h, company_input("Other Books", "MYR"));
  add_note("x1", "CN-001", "issued", "2025-03-02", "Bright Buyer", nullptr, 100, 100, "2025-03-02 10:00:00", nullptr,
           elsewhere, add_customer("Bright Buyer", elsewhere));

  // Members are name, filters, ids, total, limit, offset and failure. The sort cases rest on the
  // amounts above: by available descending, n1 has 5000, n3 has 1000, and n2 and n4 both have 0,
  // so the newer n2 goes first. Turning the direction round leaves ties alone: by ascending date,
  // n3 still precedes n2. Out-of-range paging is moved into range, while unknown choices are
  // refused.
  const std::vector<ListCase> cases = {
      {"no filters: live notes, newest date first, same date newest row first", Json::object(),
       {"n3", "n2", "n1", "n4"}, 4},
      {"the page always sends every key",
       {{"search", ""}, {"status", ""}, {"limit", 20}, {"offset", 0}, {"archived", false},
        {"sortBy", "credit_date"}, {"sortDirection", "desc"}},
       {"n3", "n2", "n1", "n4"}, 4},
      {"archived only; a tie within one second, later id first", {{"archived", true}}, {"n7", "n5"}, 2},
      {"archived, ascending", {{"archived", true}, {"sortDirection", "asc"}}, {"n7", "n5"}, 2},
      {"status with blanks", {{"status", " issued "}}, {"n1"}, 1},
      {"void", {{"status", "void"}}, {"n4"}, 1},
      {"a literal percent sign", {{"search", "50%"}}, {"n1"}, 1},
      {"a literal underscore", {{"search", "_"}}, {"n2"}, 1},
      {"customer name, any letter case", {{"search", " bright "}}, {"n3", "n1"}, 2},
      {"number; drafts have none", {{"search", "cn-00"}}, {"n2", "n1", "n4"}, 3},
      {"the invoice number is not searched", {{"search", invoice_number}}, {}, 0},
      {"status and search together", {{"status", "draft"}, {"search", "size"}}, {"n3"}, 1},
      {"total ascending", {{"sortBy", "total"}, {"sortDirection", "asc"}}, {"n3", "n4", "n1", "n2"}, 4},
      {"available descending, ties newest row first", {{"sortBy", "available"}}, {"n1", "n3", "n2", "n4"}, 4},
      {"date ascending, ties still newest row first", {{"sortDirection", "asc"}}, {"n4", "n1", "n3", "n2"}, 4},
      {"limit 0 is 1", {{"limit", 0}}, {"n3"}, 4, 1},
      {"limit 500 is 100", {{"limit", 500}}, {"n3", "n2", "n1", "n4"}, 4, 100},
      {"negative offset is 0", {{"offset", -3}}, {"n3", "n2", "n1", "n4"}, 4},
      {"second page", {{"limit", 2}, {"offset", 2}}, {"n1", "n4"}, 4, 2, 2},
      {"past the end", {{"offset", 9}}, {}, 4, 20, 9},
      {"status in another case", {{"status", "Issued"}}, {}, 0, 20, 0, "status: Choose a supported credit-note status."},
      {"status before sort", {{"status", "open"}, {"sortBy", "x"}}, {}, 0, 20, 0,
       "status: Choose a supported credit-note status."},
      {"sort key in another case", {{"sortBy", "Total"}}, {}, 0, 20, 0,
       "sortBy: Choose a supported credit-note sort field."},
      {"sort direction", {{"sortDirection", "DESC"}}, {}, 0, 20, 0,
       "sortDirection: Choose ascending or descending order."},
      {"empty sort key", {{"sortBy", ""}}, {}, 0, 20, 0, "sortBy: Choose a supported credit-note sort field."},
      {"empty sort direction", {{"sortDirection", ""}}, {}, 0, 20, 0,
       "sortDirection: Choose ascending or descending order."},
      {"long search", {{"search", std::string(161, 's')}}, {}, 0, 20, 0, "search: Use 160 characters or fewer."},
      {"blank company", {{"companyId", " "}}, {}, 0, 20, 0, "companyId: This field is required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = list(c.input);
    // The outcome is compared first and stops the test on a mismatch, so the lines below read the
    // rows of a reply that is known to have succeeded.
    ASSERT_EQ(failure_of(r), c.failure);
    // An expected refusal has no items or paging to compare.
    if (!r.ok()) continue;
    std::vector<std::string> ids;
    for (const auto& item : r.json["items"]) ids.push_back(item["id"].get<std::string>());
    // Comparing whole vectors checks the order as well as the membership.
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(r.json["total"], c.total);
    // The reply reports the limit actually used, so a request for 0 answers 1 and a request for
    // 500 answers 100.
    EXPECT_EQ(r.json["limit"], c.limit);
    EXPECT_EQ(r.json["offset"], c.offset);
  }

  // One row whole, in its key order; a draft has no number and a note
  // without an invoice no invoice number.
  auto r = list({{"status", "issued"}});
  ASSERT_TRUE(r.ok()) << r.text;
  // This is n1, the one live issued note: n7 is archived and n6 is deleted.
  const auto row = r.json["items"][0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : row.items()) keys.push_back(key);
  // The comparison covers the order of the keys too, so adding, dropping or moving a field in the
  // reply fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "creditNoteNumber", "status", "issueDate", "customerName",
                                            "invoiceNumber", "currencyCode", "totalMinor", "availableMinor",
                                            "revision", "updatedAt", "isArchived"}));
  EXPECT_EQ(row["invoiceNumber"], invoice_number);
  EXPECT_EQ(row["creditNoteNumber"], "CN-001");
  EXPECT_EQ(row["isArchived"], false);
  EXPECT_TRUE(list({{"status", "draft"}}).json["items"][0]["creditNoteNumber"].is_null());
  // The void note is n4, which was added without an invoice.
  EXPECT_TRUE(list({{"status", "void"}}).json["items"][0]["invoiceNumber"].is_null());
  EXPECT_EQ(list({{"archived", true}}).json["items"][0]["isArchived"], true);
  // The reader refuses a number where a boolean belongs.
  EXPECT_TRUE(list({{"archived", 0}}).rejected());
}

// Every status, sort field and direction the contract names is answered; no
// status (absent, null or "") lists every credit note.
TEST_F(CreditNoteListTest, AnswersEveryListedChoice) {
  add_note("n1", "CN-0001", "issued", "2025-03-01", "Bright Buyer", nullptr, 1000, 1000, "2025-03-01 10:00:00", nullptr);
  add_note("n2", nullptr, "draft", "2025-03-02", "Bright Buyer", nullptr, 2000, 2000, "2025-03-02 10:00:00", nullptr);
  // The loop walks the table that pairs each status with its text, so a status added to that table
  // is tried here too. Most statuses match no row, hence only success is checked.
  for (const auto& [text, status] : fields::EnumTexts<tallowen::credit_notes::CreditNoteStatus>::values) {
    auto r = list({{"status", text}});
    EXPECT_TRUE(r.ok()) << text << r.text;
  }
  for (const auto& [sort, s] : fields::EnumTexts<tallowen::credit_notes::CreditNoteSort>::values)
    for (const auto& [direction, d] : fields::EnumTexts<SortDirection>::values) {
      auto r = list({{"sortBy", sort}, {"sortDirection", direction}});
      ASSERT_TRUE(r.ok()) << sort << " " << direction << r.text;
      // Sorting must not change which notes are counted, so both rows are expected under each
      // field and direction.
      EXPECT_EQ(r.json["total"], 2);
    }
  // A null sort key or direction counts as not given and takes the default, unlike the empty
  // string, which the cases above show being refused.
  for (const Json& every : {Json::object(), Json{{"status", ""}}, Json{{"status", nullptr}},
                            Json{{"status", nullptr}, {"sortBy", nullptr}, {"sortDirection", nullptr}}}) {
    auto r = list(every);
    ASSERT_TRUE(r.ok()) << every.dump() << r.text;
    ASSERT_EQ(r.json["items"].size(), 2u) << every.dump();
    // With the default order the later issue date comes first, and that is n2.
    EXPECT_EQ(r.json["items"][0]["id"], "n2");
  }
}

// Wraps the bulk commands and the re-reading of a note, which these tests need whenever a revision
// has moved.
class CreditNoteArchiveTest : public CreditNotesTest {
 protected:
  Reply bulk(const std::string& command, const Json& credits) {
    return h.call(command, {{"input", {{"companyId", company}, {"credits", credits}}}});
  }
  // Takes the revision from the record passed in, not from the database, so a selection goes stale
  // once its note changes. The bulk test relies on this.
  static Json selection(const OJson& note) { return {{"creditNoteId", note["id"]}, {"revision", note["revision"]}}; }
  OJson stored(const OJson& note) {
    auto r = get_note(note["id"].get<std::string>());
    return must_succeed(r);
  }
  std::int64_t archived_count() {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM credit_notes WHERE archived_at IS NOT NULL");
  }
};

// The list's totals without a search come from counts kept by the schema;
// after every kind of write that moves a credit note in or out of a total
// they agree with a count of the credit notes themselves.
TEST_F(CreditNoteListTest, TotalsFollowEveryWriteOfTheCreditNotes) {
  const std::string source = invoice(20000);
  // Tries ten filters, the live and the archived list each with no status and with four statuses,
  // against a count taken straight from the rows. An ASSERT that fails in here leaves the lambda
  // but not the test, so later steps still run.
  const auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    for (const bool archived : {false, true}) {
      for (const char* status : {"", "draft", "issued", "applied", "void"}) {
        Json filters = {{"archived", archived}};
        // For the empty status the key is left out altogether; the SQL below covers the same case
        // with its test for an empty string.
        if (*status != '\0') filters["status"] = status;
        const auto reply = list(filters);
        ASSERT_TRUE(reply.ok()) << reply.text;
        EXPECT_EQ(reply.json["total"].get<std::int64_t>(),
                  sql_value<std::int64_t>(h,
                                          "SELECT count(*) FROM credit_notes WHERE company_id = ? AND deleted_at IS "
                                          "NULL AND (archived_at IS NOT NULL) = ? AND (? = '' OR status = ?)",
                                          company, std::int64_t{archived}, std::string(status), std::string(status)))
            << filters.dump();
      }
    }
  };
  // Three live notes of different statuses, so a row counted under the wrong status changes a
  // total that is checked.
  add_note("n1", "CN-001", "issued", "2025-03-01", "Bright Buyer", nullptr, 5000, 5000, "2025-03-01 10:00:00", source);
  add_note("n2", "CN-002", "applied", "2025-03-05", "Other Co", nullptr, 8000, 0, "2025-03-05 10:00:00", source);
  add_note("n3", nullptr, "draft", "2025-03-06", "Bright Buyer", nullptr, 1000, 1000, "2025-03-06 10:00:00", source);
  check("written");
  sql_run(h, "UPDATE credit_notes SET archived_at = 't' WHERE id = 'n1'");
  check("archived");
  // The note changes status while archived, so the archived totals have to move from issued to
  // void and the live ones have to stay.
  sql_run(h, "UPDATE credit_notes SET status = 'void', available_minor = 0 WHERE id = 'n1'");
  check("archived one voided");
  // The note comes back as void, not as the issued note that was archived, so its return must be
  // counted under the new status.
  sql_run(h, "UPDATE credit_notes SET archived_at = NULL WHERE id = 'n1'");
  check("restored");
  sql_run(h, "UPDATE credit_notes SET deleted_at = 't' WHERE id = 'n3'");
  check("deleted");
  // Two columns change in one statement. The note left the totals as a draft and must return as
  // issued, which a count based on the old status would get wrong.
  sql_run(h, "UPDATE credit_notes SET deleted_at = NULL, status = 'issued' WHERE id = 'n3'");
  check("deletion undone with another status");
  // Removing the row itself is a different write from setting deleted_at, and the totals have to
  // follow both.
  sql_run(h, "DELETE FROM credit_notes WHERE id = 'n2'");
  check("row removed");
}


// Archives one note of each of four statuses, checks that the rest of the record stands still,
// then tries each change on an archived note and again after restoring.
TEST_F(CreditNoteArchiveTest, ArchivingKeepsStatusAndMoneyAndFreezesEveryChangeUntilRestored) {
  const std::string source = invoice(10000);
  const std::string target = invoice(10000);
  const OJson draft_note = free_draft(source, 1000).json;
  // Voiding needs the id and revision of the issued note, so both steps sit in a lambda and the
  // result can stay const.
  const OJson void_note = [&] {
    const OJson n = issued_note(source, 1000);
    return action("credit_note_void", n["id"].get<std::string>(), n["revision"].get<std::int64_t>()).json;
  }();
  // Applying the full 2000 leaves nothing available, which makes the note applied; refunding 500
  // of the next note's 3000 leaves 2500 and makes it partially applied.
  const OJson applied_note = apply(issued_note(source, 2000), target, 2000).json;
  OJson open_note = refund(issued_note(source, 3000), 500).json;
  ASSERT_EQ(applied_note["status"], "applied");
  ASSERT_EQ(open_note["status"], "partially_applied");

  for (const OJson* note : std::vector<const OJson*>{&draft_note, &void_note, &applied_note, &open_note}) {
    SCOPED_TRACE((*note)["status"].get<std::string>());
    auto r = action("credit_note_archive", (*note)["id"].get<std::string>(), (*note)["revision"].get<std::int64_t>());
    ASSERT_TRUE(r.ok()) << r.text;
    // The command answers null and not the changed note, so the record has to be read again to see
    // the effect.
    EXPECT_TRUE(r.json.is_null());
    OJson after = stored(*note);
    EXPECT_EQ(after["isArchived"], true);
    // Archiving counts as a change of the note, so a caller who still holds the earlier revision
    // gets a conflict.
    EXPECT_EQ(after["revision"], (*note)["revision"].get<std::int64_t>() + 1);
    for (const char* key : {"status", "totalMinor", "appliedMinor", "refundedMinor", "availableMinor",
                            "creditNoteNumber", "allocations", "refunds", "lines"})
      EXPECT_EQ(after[key], (*note)[key]) << key;
    EXPECT_EQ(audit_count((*note)["id"].get<std::string>(), "archived"), 1);
  }

  // While archived: no issue, apply, refund, refund reversal or void.
  const std::string refund_id = open_note["refunds"][0]["id"].get<std::string>();
  // Read again for its current revision. With the old one the calls below would conflict merely
  // for being stale and would prove nothing about archiving.
  open_note = stored(open_note);
  EXPECT_EQ(failure_of(issue(stored(draft_note))), "conflict");
  EXPECT_EQ(failure_of(apply(open_note, target, 100)), "conflict");
  EXPECT_EQ(failure_of(refund(open_note, 100)), "conflict");
  EXPECT_EQ(failure_of(reverse_refund(refund_id, 1)), "conflict");
  EXPECT_EQ(failure_of(action("credit_note_archive", open_note["id"].get<std::string>(),
                              open_note["revision"].get<std::int64_t>())),
            "conflict")
      << "archiving an archived note";
  // The refused calls must leave no trace, and an unchanged revision shows it.
  EXPECT_EQ(stored(open_note)["revision"], open_note["revision"]);

  // Restored, it takes changes again.
  auto restored = action("credit_note_restore", open_note["id"].get<std::string>(),
                         open_note["revision"].get<std::int64_t>());
  ASSERT_TRUE(restored.ok()) << restored.text;
  EXPECT_TRUE(restored.json.is_null());
  open_note = stored(open_note);
  EXPECT_EQ(open_note["isArchived"], false);
  EXPECT_EQ(audit_count(open_note["id"].get<std::string>(), "restored"), 1);
  // The revision sent is the current one, so the conflict comes from the note not being archived.
  EXPECT_EQ(failure_of(action("credit_note_restore", open_note["id"].get<std::string>(),
                              open_note["revision"].get<std::int64_t>())),
            "conflict")
      << "restoring an active note";
  // Takes 100 of the 2500 still available, the same request that was refused while the note was
  // archived.
  EXPECT_TRUE(apply(open_note, target, 100).ok());
  EXPECT_EQ(failure_of(action("credit_note_archive", " ", 1)), "creditNoteId: This field is required.");
  expect_sound_credits();
}

TEST_F(CreditNoteArchiveTest, BulkRequestsAreAllOrNothing) {
  const std::string source = invoice(10000);
  std::vector<OJson> notes;
  for (int i = 0; i < 3; ++i) notes.push_back(free_draft(source, 100 + i).json);
  // Holds the revisions of the freshly saved drafts. The list is sent unchanged again after the
  // notes are archived, when those revisions are out of date.
  const Json all = Json::array({selection(notes[0]), selection(notes[1]), selection(notes[2])});

  struct Case {
    const char* name;
    Json credits;
    std::string expected;
  };
  Json stale_second = all;
  // The first selection is good and the second is not, so an archiving of the first that was kept
  // would show in the count below.
  stale_second[1]["revision"] = 7;
  // Both entries carry the same revision, and archiving the note once moves it on, so the pair
  // cannot be carried out.
  Json twice = Json::array({selection(notes[0]), selection(notes[0])});
  Json blank_inside = all;
  blank_inside[1]["creditNoteId"] = " ";
  Json too_many = Json::array();
  // One note repeated 101 times would also conflict; the answer about the number of notes shows
  // that the size is checked first.
  for (int i = 0; i < 101; ++i) too_many.push_back(selection(notes[0]));
  const std::vector<Case> refusals = {
      {"none", Json::array(), "credits: Select between 1 and 100 credit notes."},
      {"101", too_many, "credits: Select between 1 and 100 credit notes."},
      {"the second of three stale", stale_second, "conflict"},
      {"the same note twice", twice, "conflict"},
      {"a blank identifier inside", blank_inside, "creditNoteId: This field is required."},
      {"restoring active notes", all, "conflict"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    // The case's name picks the command. Renaming that case without changing this text would send
    // it to the archive command, where the same selections are valid.
    const char* command = std::string(c.name) == "restoring active notes" ? "credit_note_restore_many"
                                                                           : "credit_note_archive_many";
    EXPECT_EQ(failure_of(bulk(command, c.credits)), c.expected);
    EXPECT_EQ(archived_count(), 0);
    // The audit log must be untouched as well, so a refused request leaves no entry for the
    // selections before the bad one.
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action IN ('archived', 'restored')"),
              0);
  }
  // A third-element selection without its revision is refused by the reader.
  Json unreadable = all;
  unreadable[2].erase("revision");
  EXPECT_TRUE(bulk("credit_note_archive_many", unreadable).rejected());

  auto archived = bulk("credit_note_archive_many", all);
  ASSERT_TRUE(archived.ok()) << archived.text;
  // A bulk command answers with the number of notes it changed.
  EXPECT_EQ(archived.json, 3);
  EXPECT_EQ(archived_count(), 3);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action = 'archived'"), 3);
  EXPECT_EQ(failure_of(bulk("credit_note_archive_many", all)), "conflict") << "the revisions moved on";

  Json current = Json::array();
  for (const auto& n : notes) current.push_back(selection(stored(n)));
  auto restored = bulk("credit_note_restore_many", current);
  ASSERT_TRUE(restored.ok()) << restored.text;
  EXPECT_EQ(restored.json, 3);
  EXPECT_EQ(archived_count(), 0);
  for (const auto& n : notes) {
    // One step for the archiving and one for the restoring.
    EXPECT_EQ(stored(n)["revision"], n["revision"].get<std::int64_t>() + 2);
    EXPECT_EQ(stored(n)["status"], "draft");
  }
}

}  // namespace tallowen::testing::credit_notes
