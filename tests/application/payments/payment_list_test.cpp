// The payment list: filters, sorts, paging and its checks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/payments/payments.hpp"
#include "domain/page.hpp"
#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Checks which payments the list command returns, in what order and with what total. Four payments
// are inserted by SQL with fixed ids, dates and amounts, and most tests compare the ids of a page
// with an expected sequence. The total covers all matches and not just the page, so it is checked
// separately. Later tests change the rows, by command or straight in the table, and expect the
// list, the search and the total to follow. The last one covers limits, defaults and refusals.
class PaymentListTest : public PaymentsTest {
 protected:
  // The base set-up runs first, before add_customer and the inserts use the fixture. A test that
  // adds or changes rows starts from these four.
  void SetUp() override {
    PaymentsTest::SetUp();
    const std::string other = add_customer("Zed Shop");
    // name, date, method, amount, allocated, reference, customer
    struct Row {
      const char* key;
      const char* date;
      const char* method;
      std::int64_t amount;
      std::int64_t allocated;
      std::optional<std::string> reference;
      std::string customer_id;
    };
    // Chosen so that each sort gives a different order: the unallocated amounts are 0, 2000, 8000
    // and 1000 for p1 to p4. p2 and p3 share a date, so something else must order them. "500 down"
    // is there to be found wrongly if the percent sign in "50%" were read as a wildcard.
    const std::vector<Row> rows = {
        {"p1", "2025-01-10", "cash", 5000, 5000, "50% deposit", customer},
        {"p2", "2025-02-10", "bank_transfer", 2000, 0, "INV_77", customer},
        {"p3", "2025-02-10", "cash", 9000, 1000, std::nullopt, other},
        {"p4", "2025-03-01", "wire", 1000, 0, "500 down", other},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      // Direct inserts fix the ids and times, which a recording command would not let the test
      // choose. Creation times rise by a day from p1 to p4 and settle the order of p2 and p3.
      sql_run(h,
              "INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, "
              "amount_minor, allocated_minor, currency_code, reference, status, customer_name_snapshot, revision, "
              "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'MYR', ?, 'posted', ?, 1, ?, ?)",
              std::string(r.key), company, r.customer_id, "REC-" + std::to_string(i + 1), r.date, r.method, r.amount,
              r.allocated, r.reference, r.customer_id == customer ? "Bright Buyer" : "Zed Shop",
              "2025-04-0" + std::to_string(i + 1) + " 10:00:00", "2025-04-01 10:00:00");
    }
    // One reversed payment lets the status filter be tested. It stays in the list when no status
    // is asked for.
    sql_run(h, "UPDATE payments SET status = 'reversed' WHERE id = 'p3'");
  }

  // Keys in extra replace the defaults, the company included, which is how the blank company is
  // sent in the last test.
  Reply list(Json extra = Json::object()) {
    Json input = {{"companyId", company}};
    input.update(extra);
    return h.call("payment_list", {{"input", input}});
  }
  // Returns ids in the order of the page, so comparing them checks sorting and paging as well as
  // filtering.
  std::vector<std::string> ids(Json extra = Json::object()) {
    auto r = list(std::move(extra));
    EXPECT_TRUE(r.ok()) << r.text;
    std::vector<std::string> out;
    for (const auto& item : r.json["items"]) out.push_back(item["id"].get<std::string>());
    return out;
  }
  using Ids = std::vector<std::string>;
};

TEST_F(PaymentListTest, DefaultsToTheNewestActivePaymentsWithTheirRecord) {
  auto r = list();
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"items", "total", "limit", "offset"}));
  EXPECT_EQ(r.json["total"], 4);
  EXPECT_EQ(r.json["limit"], 20);
  EXPECT_EQ(r.json["offset"], 0);
  // p3 comes before p2 on the same date because it was created later.
  EXPECT_EQ(ids(), (Ids{"p4", "p3", "p2", "p1"}));
  const OJson& first = r.json["items"][0];
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"id", "paymentNumber", "paymentDate", "customerName", "method",
                                                      "amountMinor", "allocatedMinor", "unallocatedMinor",
                                                      "currencyCode", "reference", "status", "revision", "updatedAt",
                                                      "isArchived"}));
  EXPECT_EQ(first["paymentNumber"], "REC-4");
  EXPECT_EQ(first["customerName"], "Zed Shop");
  // p4 has 1000 received and nothing allocated, so 1000 is unallocated.
  EXPECT_EQ(first["unallocatedMinor"], 1000);
  EXPECT_EQ(first["isArchived"], false);
  // The second item is p3, which was inserted without a reference.
  EXPECT_TRUE(r.json["items"][1]["reference"].is_null());
}

TEST_F(PaymentListTest, FiltersAndSorts) {
  struct Case {
    const char* name;
    Json input;
    Ids expected;
  };
  // Descending is the default direction, so sorting by amount alone gives 9000, 5000, 2000, 1000,
  // that is p3, p1, p2, p4. The page case skips p4 and takes the next two. Search ignores letter
  // case: "rec-2" finds REC-2.
  const std::vector<Case> cases = {
      {"posted, spaced", {{"status", " posted "}}, {"p4", "p2", "p1"}},
      {"reversed", {{"status", "reversed"}}, {"p3"}},
      {"method exactly", {{"method", "cash"}}, {"p3", "p1"}},
      {"unknown method", {{"method", "wire"}}, {"p4"}},
      {"search by number", {{"search", "rec-2"}}, {"p2"}},
      {"search by snapshot name", {{"search", "zed"}}, {"p4", "p3"}},
      {"percent is literal", {{"search", "50%"}}, {"p1"}},
      {"underscore is literal", {{"search", "V_7"}}, {"p2"}},
      {"date ascending", {{"sortDirection", "asc"}}, {"p1", "p2", "p3", "p4"}},
      {"amount descending", {{"sortBy", "amount"}}, {"p3", "p1", "p2", "p4"}},
      {"amount ascending", {{"sortBy", "amount"}, {"sortDirection", "asc"}}, {"p4", "p2", "p1", "p3"}},
      {"unallocated descending, ties by date", {{"sortBy", "unallocated"}}, {"p3", "p2", "p4", "p1"}},
      {"unallocated ascending", {{"sortBy", "unallocated"}, {"sortDirection", "asc"}}, {"p1", "p4", "p2", "p3"}},
      {"archive only", {{"archived", true}}, {}},
      {"page", {{"limit", 2}, {"offset", 1}}, {"p3", "p2"}},
      {"beyond the end", {{"offset", 10}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.input), c.expected) << c.name;
  // The total does not depend on the page: an offset of 10 shows no items but still reports 4, and
  // the search for "zed" counts only its 2 matches.
  EXPECT_EQ(list({{"offset", 10}}).json["total"], 4);
  EXPECT_EQ(list({{"search", "zed"}}).json["total"], 2);
}

// Every status, sort field and direction the contract names is answered; no
// status (absent, null or "") lists every payment, no sort the newest first.
TEST_F(PaymentListTest, AnswersEveryListedChoice) {
  // Reads the values from the enum's own text table, so a status added there is tried here without
  // changing the test. Only success is checked, since each status matches a different number of
  // payments.
  for (const auto& [text, status] : fields::EnumTexts<tallowen::payments::PaymentStatus>::values) {
    auto r = list({{"status", text}});
    EXPECT_TRUE(r.ok()) << text << r.text;
  }
  for (const auto& [sort, s] : fields::EnumTexts<tallowen::payments::PaymentSort>::values)
    for (const auto& [direction, d] : fields::EnumTexts<SortDirection>::values) {
      auto r = list({{"sortBy", sort}, {"sortDirection", direction}});
      EXPECT_TRUE(r.ok()) << sort << " " << direction << r.text;
      // Sorting must not add or drop payments, so the total stays 4 for every pair.
      EXPECT_EQ(r.json["total"], 4);
    }
  for (const Json& every : {Json::object(), Json{{"status", ""}}, Json{{"status", nullptr}},
                            Json{{"status", nullptr}, {"sortBy", nullptr}, {"sortDirection", nullptr}}})
    EXPECT_EQ(ids(every), (Ids{"p4", "p3", "p2", "p1"})) << every.dump();
}

// Payments equal on every ordered column (amount, date and creation time)
// keep their pages, and are shown within a page in the order they were
// stored, whatever the order and the filter.
TEST_F(PaymentListTest, TiedPaymentsKeepTheirPlacesOnEachPage) {
  // Four payments with the same amount, date and creation time. 9999 exceeds every seeded amount,
  // so they stand together at the top when sorting by amount or unallocated descending.
  for (int i = 1; i <= 4; ++i)
    sql_run(h,
            "INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, amount_minor, "
            "allocated_minor, currency_code, status, customer_name_snapshot, revision, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, '2025-05-01', 'cash', 9999, 0, 'MYR', 'posted', 'Bright Buyer', 1, "
            "'2025-05-05 10:00:00', '2025-05-05 10:00:00')",
            "t" + std::to_string(i), company, customer, "TIE-" + std::to_string(i));
  struct Case {
    const char* name;
    Json input;
    Ids expected;
  };
  // Two orders are at work: one decides which payments fall on a page, the other how tied ones are
  // shown there. By amount descending, a page of 3 holds t2, t3 and t4 and leaves t1 for the next,
  // yet shows them as stored. By date, t1 is taken first. With all on one page, they read t1 to
  // t4. Oldest first, offset 5 skips p1 to p4 and t1.
  const std::vector<Case> cases = {
      {"newest first", {{"limit", 2}}, {"t1", "t2"}},
      {"newest first, next page", {{"limit", 3}, {"offset", 2}}, {"t3", "t4", "p4"}},
      {"amount descending", {{"sortBy", "amount"}, {"limit", 3}}, {"t2", "t3", "t4"}},
      {"amount descending, next page", {{"sortBy", "amount"}, {"limit", 3}, {"offset", 3}}, {"t1", "p3", "p1"}},
      {"unallocated descending", {{"sortBy", "unallocated"}, {"limit", 2}}, {"t3", "t4"}},
      {"unallocated ascending, last page",
       {{"sortBy", "unallocated"}, {"sortDirection", "asc"}, {"limit", 3}, {"offset", 4}},
       {"t1", "t2", "t3"}},
      {"oldest first", {{"sortDirection", "asc"}, {"limit", 2}, {"offset", 5}}, {"t2", "t3"}},
      {"posted, amount descending", {{"status", "posted"}, {"sortBy", "amount"}, {"limit", 3}}, {"t2", "t3", "t4"}},
      {"cash, newest first", {{"method", "cash"}, {"limit", 3}}, {"t1", "t2", "t3"}},
      {"whole list", {{"sortBy", "amount"}}, {"t1", "t2", "t3", "t4", "p3", "p1", "p2", "p4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.input), c.expected) << c.name;
}

TEST_F(PaymentListTest, ArchivedPaymentsAreListedOnlyInTheArchive) {
  sql_run(h, "UPDATE payments SET archived_at = CURRENT_TIMESTAMP WHERE id IN ('p1', 'p3')");
  // The archive is sorted like the main list: p3 has the later date and comes first.
  EXPECT_EQ(ids({{"archived", true}}), (Ids{"p3", "p1"}));
  EXPECT_EQ(ids({{"archived", false}}), (Ids{"p4", "p2"}));
  EXPECT_EQ(list({{"archived", true}}).json["items"][0]["isArchived"], true);
  // p1 and p3 are archived and p4 is now deleted, so only p2 is left in the default list.
  sql_run(h, "UPDATE payments SET deleted_at = CURRENT_TIMESTAMP WHERE id = 'p4'");
  EXPECT_EQ(ids(), (Ids{"p2"}));
}

TEST_F(PaymentListTest, ShowsTheCurrentNameWhereTheSnapshotIsMissingButSearchesOnlySnapshots) {
  sql_run(h, "UPDATE payments SET customer_name_snapshot = NULL WHERE id = 'p2'");
  // The posted payments are p4, p2 and p1, so index 1 is p2, the one without a snapshot.
  auto items = list({{"status", "posted"}}).json["items"];
  EXPECT_EQ(items[1]["customerName"], "Bright Buyer");
  // p2 belongs to the same customer and shows the same name, but without a snapshot the search
  // does not find it.
  EXPECT_EQ(ids({{"search", "bright"}}), (Ids{"p1"}));
}

// The search reads its candidates from an index of the searched columns;
// every write of them reaches it.
TEST_F(PaymentListTest, SearchFindsPaymentsByTheirCurrentTexts) {
  // Steps build on one another, so their order matters. An empty write searches again in the state
  // left by the steps before.
  struct Step {
    const char* write;  // SQL, or empty for none
    const char* search;
    Ids expected;
  };
  // Old texts must stop matching as new ones start. After the first step p2 is no longer found by
  // INV_77, and once p4 is renamed "zed" finds only p3. Changing an id must carry the search row
  // along, and deleting the payment must remove it.
  const std::vector<Step> steps = {
      {"UPDATE payments SET reference = 'Cheque 881' WHERE id = 'p2'", "cheque 88", {"p2"}},
      {"", "INV_77", {}},
      {"UPDATE payments SET payment_number = 'RCPT-9', customer_name_snapshot = 'Yew Trading' WHERE id = 'p4'",
       "rcpt-9", {"p4"}},
      {"", "yew trad", {"p4"}},
      {"", "zed", {"p3"}},
      {"UPDATE payments SET id = 'p5' WHERE id = 'p4'", "yew", {"p5"}},
      {"DELETE FROM payments WHERE id = 'p5'", "yew", {}},
  };
  for (const auto& s : steps) {
    if (*s.write) sql_run(h, s.write);
    EXPECT_EQ(ids({{"search", s.search}}), s.expected) << s.write << " / " << s.search;
    EXPECT_EQ(list({{"search", s.search}}).json["total"], s.expected.size()) << s.search;
  }
  // Four payments less the deleted one leave three search rows, so neither the changed id nor the
  // rewritten texts left a row behind.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT count(*) FROM payment_search_rows"), 3);
}

// Without a search the total is kept beside the payments; over a sequence
// of writes it stays the count of the live payments for every filter.
TEST_F(PaymentListTest, TheTotalWithoutASearchFollowsEveryWrite) {
  // Reads the revision at the moment of the call. The archive and restore of p2 need this, because
  // archiving has already raised the number that restoring must send.
  auto revision = [&](const std::string& id) { return revision_of(id); };
  auto selection = [&](const std::string& id) {
    return Json::array({{{"paymentId", id}, {"revision", revision(id)}}});
  };
  // Filled by the second step and captured by reference, so the later steps act on the payment
  // recorded there.
  std::string made;
  struct Step {
    const char* write;
    std::function<void()> run;
  };
  // The steps run in this order on the same data. Without a filter the total goes 4, then 5 once
  // one is recorded, 4 when it is archived, and 2 after p1 is deleted and p4 removed. In the last
  // step p1 returns and p3 leaves the company, which makes 2 again.
  const std::vector<Step> steps{
      {"as set up", [] {}},
      {"a payment recorded", [&] { made = recorded(700)["id"].get<std::string>(); }},
      {"its method changed",
       [&] {
         ASSERT_TRUE(h.call("payment_update", {{"input",
                                                {{"companyId", company},
                                                 {"paymentId", made},
                                                 {"revision", revision(made)},
                                                 {"paymentDate", "2025-04-01"},
                                                 {"method", "cheque"}}}})
                         .ok());
       }},
      {"reversed", [&] { ASSERT_TRUE(reverse(made, revision(made)).ok()); }},
      {"archived",
       [&] {
         ASSERT_TRUE(h.call("payment_archive", {{"input", {{"companyId", company}, {"payments", selection(made)}}}})
                         .ok());
       }},
      {"another archived, then restored",
       [&] {
         ASSERT_TRUE(h.call("payment_archive", {{"input", {{"companyId", company}, {"payments", selection("p2")}}}})
                         .ok());
         ASSERT_TRUE(h.call("payment_restore", {{"input", {{"companyId", company}, {"payments", selection("p2")}}}})
                         .ok());
       }},
      {"one deleted and one removed straight in the table",
       [&] {
         // These writes go past the commands, so a total kept only by the commands would be wrong
         // from here on. A row marked deleted and a row removed must both leave the count.
         sql_run(h, "UPDATE payments SET deleted_at = 'gone' WHERE id = 'p1'");
         sql_run(h, "DELETE FROM payments WHERE id = 'p4'");
       }},
      {"the deleted one back, moved to another company's books and back",
       [&] {
         sql_run(h, "UPDATE payments SET deleted_at = NULL WHERE id = 'p1'");
         const std::string other = create_company(h, company_input("Other Co", "MYR"));
         sql_run(h, "UPDATE payments SET company_id = ? WHERE id = 'p3'", other);
       }},
  };
  // The pairs with "cheque" start to match only after the recorded payment has been changed,
  // reversed and archived, so they follow one payment from filter to filter.
  const std::vector<Json> filters = {Json::object(),
                                     {{"status", "posted"}},
                                     {{"status", "reversed"}},
                                     {{"method", "cash"}},
                                     {{"status", "reversed"}, {"method", "cheque"}},
                                     {{"archived", true}},
                                     {{"archived", true}, {"method", "cheque"}}};
  for (const auto& step : steps) {
    step.run();
    for (const auto& filter : filters) {
      SCOPED_TRACE(std::string(step.write) + " " + filter.dump());
      const std::string archive = filter.value("archived", false) ? "IS NOT NULL" : "IS NULL";
      // Counts the payments table afresh for comparison. A filter that is absent is bound as NULL,
      // and coalesce then compares the column with itself, which leaves that condition open.
      const auto counted = sql_value<std::int64_t>(
          h,
          "SELECT COUNT(*) FROM payments WHERE company_id = ? AND deleted_at IS NULL AND archived_at " + archive +
              " AND status = coalesce(?, status) AND method = coalesce(?, method)",
          company, filter.contains("status") ? std::optional(filter["status"].get<std::string>()) : std::nullopt,
          filter.contains("method") ? std::optional(filter["method"].get<std::string>()) : std::nullopt);
      auto r = list(filter);
      ASSERT_TRUE(r.ok()) << r.text;
      EXPECT_EQ(r.json["total"], counted);
    }
  }
}

TEST_F(PaymentListTest, BoundsAndChecks) {
  struct Bounds {
    Json input;
    std::int64_t limit;
    std::int64_t offset;
  };
  // A limit is brought into 1 to 100 and a negative offset becomes 0, with no refusal. A null
  // limit takes the default of 20. The reply reports the values used, not those sent.
  for (const auto& b : std::vector<Bounds>{{{{"limit", 0}}, 1, 0},
                                           {{{"limit", -3}}, 1, 0},
                                           {{{"limit", 500}}, 100, 0},
                                           {{{"offset", -5}}, 20, 0},
                                           {{{"limit", nullptr}, {"offset", 3}}, 20, 3}}) {
    auto r = list(b.input);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["limit"], b.limit) << b.input.dump();
    EXPECT_EQ(r.json["offset"], b.offset) << b.input.dump();
  }
  // A limit of 0 acts as 1, so one of the four payments is returned.
  EXPECT_EQ(list({{"limit", 0}}).json["items"].size(), 1u);

  struct Case {
    Json input;
    std::string expected;
  };
  // Sort fields and directions must match exactly: a trailing blank, capitals or an empty text is
  // refused. The status is more lenient, as other tests here show: blanks around it are dropped
  // and an empty one means no filter.
  const std::vector<Case> cases = {
      {{{"companyId", " "}}, "companyId: " + required_sentence},
      {{{"search", std::string(161, 's')}}, "search: " + length_sentence(160)},
      {{{"status", "Posted"}}, "status: Choose a supported payment status."},
      {{{"method", std::string(81, 'm')}}, "method: " + length_sentence(80)},
      {{{"sortBy", "amount "}}, "sortBy: Choose a supported payment sort field."},
      {{{"sortBy", "customer"}}, "sortBy: Choose a supported payment sort field."},
      {{{"sortDirection", "DESC"}}, "sortDirection: Choose ascending or descending order."},
      {{{"sortBy", ""}}, "sortBy: Choose a supported payment sort field."},
      {{{"sortDirection", ""}}, "sortDirection: Choose ascending or descending order."},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(list(c.input)), c.expected) << c.input.dump();
  // An identifier of no company answers an empty page.
  auto none = h.call("payment_list", {{"input", {{"companyId", "no-such-company"}}}});
  // An unknown company is not an error, unlike a blank one. The total is 0 and items is an empty
  // list.
  EXPECT_EQ(none.json["total"], 0);
  EXPECT_TRUE(none.json["items"].empty());
}

}  // namespace
}  // namespace tallowen::testing::payments
