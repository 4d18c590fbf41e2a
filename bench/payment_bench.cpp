// Cost of the payment commands on generated company data.
//
// BM_PaymentRecordAllocations: payment_record with 50 allocations (checks,
// snapshots, receipt number, payment row, 50 allocation rows with their
// invoices' amounts, statuses and audit rows, the reloaded answer) against
// the same writes as plain SQL in one transaction.
// BM_PaymentRecordGroup: payment_record_group for a group of 500 customers
// (one receipt number, snapshot, row and audit row each).
// BM_PaymentList: payment_list at 100,000 payments of one company (count and
// page) for the default page, the unallocated sort, a search for a common
// text and one for the number of one payment, against the count and the page
// as plain SQL that joins before limiting and matches the search by LIKE
// alone.
//
// Counters: raw_ms (the plain SQL), ratio (command / raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"
#include "support/data_generator.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;
using bench::BenchFolder;
using bench::call;

// steady_clock never runs backwards, so a change of the system time cannot spoil a measurement.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A writable copy of a generated company (the cache stays untouched).
struct WritableCompany {
  // The dispatcher holds the address of app and is declared after it, so it is destroyed first. An
  // opened WritableCompany must not be moved.
  BenchFolder folder;
  cmd::AppState app;
  std::string company;
  std::string customer;
  std::unique_ptr<cmd::Dispatcher> dispatcher;

  // Must succeed before the other methods are used, since they need the pool, the company and the
  // customer it sets. On false the caller just returns.
  bool open(benchmark::State& state) {
    auto data = bench::open_writable_copy(state, {.companies = 1, .invoices_per_company = 1'000}, folder, app);
    if (!data) return false;
    dispatcher = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app, 2);
    company = data->company_ids.front();
    auto conn = app.pool->acquire();
    // The customer has to be in the company's currency because open_invoices gives its invoices
    // that currency and the raw payment takes the customer's. Ordering by id picks the same
    // customer each time from the same data.
    auto id = db::query_value<std::string>(
        **conn,
        "SELECT c.id FROM customers c JOIN companies co ON co.id = c.company_id WHERE c.company_id = ? AND "
        "c.currency_code = co.currency_code AND c.deleted_at IS NULL ORDER BY c.id LIMIT 1",
        company);
    // The first test catches a failed query, the second one a query that found no row.
    if (!id || !*id) {
      state.SkipWithError("no customer in the company's currency");
      return false;
    }
    customer = **id;
    return true;
  }

  // For preparing data outside the measured time. A failure ends the whole process, since figures
  // taken on half-made data would mean nothing. Each call borrows a connection for itself and
  // commits on its own.
  template <class... Args>
  void sql(std::string_view text, const Args&... args) {
    auto conn = app.pool->acquire();
    if (!conn || !db::execute(**conn, text, args...)) std::abort();
  }

  // `count` issued invoices of 1000 minor units for the customer, made with
  // plain SQL.
  std::vector<std::string> open_invoices(int count) {
    std::vector<std::string> ids;
    auto conn = app.pool->acquire();
    // One transaction around all rows, so that making 50 invoices costs one commit and not 50.
    if (!conn || !(*conn)->exec_script("BEGIN IMMEDIATE")) std::abort();
    for (int i = 0; i < count; ++i) {
      ids.push_back(crypto::uuid_v7());
      // Selecting from companies gives the row the company's currency without reading it first.
      // The id in the invoice number keeps the numbers unique over all iterations. Total and
      // balance are both 1000, so an allocation of 1000 settles the invoice exactly.
      if (!db::execute(**conn,
                       "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, "
                       "due_date, currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, "
                       "total_minor, paid_minor, credit_minor, balance_minor, revision, created_at, updated_at) "
                       "SELECT ?, ?, ?, ?, 'issued', '2025-03-01', '2025-03-31', currency_code, 'Buyer', 'Co', 1000, "
                       "1000, 0, 0, 1000, 1, 'now', 'now' FROM companies WHERE id = ?",
                       ids.back(), company, customer, "BENCH-" + ids.back(), company))
        std::abort();
    }
    // Has to be committed before returning, as the command and the raw run read the invoices
    // through other connections.
    if (!(*conn)->exec_script("COMMIT")) std::abort();
    return ids;
  }
};

// The writes of a recorded payment with its allocations, as plain SQL.
bool raw_record(sqlite3* db, const std::string& company, const std::string& customer,
                const std::vector<std::string>& invoices) {
  auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
  // Prepares, runs and finalizes one statement, with the texts bound from index 1 in the order
  // given. A failed prepare leaves no statement behind, so there is nothing to finalize on that
  // path.
  auto run = [&](const char* sql, std::initializer_list<std::string> texts) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) return false;
    int i = 0;
    for (const auto& t : texts) sqlite3_bind_text(stmt, ++i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  };
  // The one id ties the rows together: the payment itself, its allocations and the closing audit
  // row all carry it.
  const std::string payment = crypto::uuid_v7();
  // The payment row is written before the allocations that refer to it. Its amount of 50000 is
  // fixed in the SQL and stands for 50 invoices of 1000 each, so the caller has to pass exactly 50
  // for the payment to add up. The customer is bound twice, as a value and in the WHERE.
  bool ok = exec("BEGIN IMMEDIATE") &&
            run("UPDATE company_number_sequences SET next_value = next_value + 1 WHERE company_id = ? AND "
                "document_type = 'receipt'",
                {company}) &&
            run("INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, "
                "amount_minor, allocated_minor, currency_code, status, customer_name_snapshot, revision, created_at, "
                "updated_at) SELECT ?, ?, ?, ?, '2025-03-10', 'cash', 50000, 50000, currency_code, 'posted', "
                "display_name, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM customers WHERE id = ?",
                {payment, company, customer, "RAW-" + payment, customer});
  // Three statements per invoice, so 50 invoices make 150 of them, besides the sequence, the
  // payment and its audit row. After a failure the loop still goes round, but ok keeps anything
  // more from running.
  for (const auto& invoice : invoices) {
    ok = ok &&
         run("INSERT INTO payment_allocations (id, payment_id, invoice_id, amount_minor, created_at) VALUES (?, ?, ?, "
             "1000, CURRENT_TIMESTAMP)",
             {crypto::uuid_v7(), payment, invoice}) &&
         run("UPDATE invoices SET paid_minor = paid_minor + 1000, balance_minor = balance_minor - 1000, status = "
             "CASE WHEN balance_minor - 1000 = 0 THEN 'paid' ELSE 'partially_paid' END, revision = revision + 1 "
             "WHERE id = ? AND company_id = ?",
             {invoice, company}) &&
         run("INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, created_at) VALUES (?, "
             "?, 'invoice', ?, 'payment_allocated', 'Payment allocated to invoice', CURRENT_TIMESTAMP)",
             {crypto::uuid_v7(), company, invoice});
  }
  ok = ok &&
       run("INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, created_at) VALUES (?, ?, "
           "'payment', ?, 'recorded', 'Payment recorded and allocated', CURRENT_TIMESTAMP)",
           {crypto::uuid_v7(), company, payment}) &&
       exec("COMMIT");
  // Reached after any failed step, COMMIT included, so that nothing of the payment stays and the
  // connection can begin a new transaction.
  if (!ok) exec("ROLLBACK");
  return ok;
}

void BM_PaymentRecordAllocations(benchmark::State& state) {
  const int allocations = static_cast<int>(state.range(0));
  WritableCompany w;
  if (!w.open(state)) return;
  // Held over all iterations, so borrowing a connection is not part of the raw time. Declared
  // after w, it is given back before the pool goes away.
  auto raw_conn = w.app.pool->acquire();
  if (!raw_conn) return state.SkipWithError("no connection");
  double command_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    // Two sets of invoices, because the command pays its set in full and the raw run then needs
    // invoices that are still open. Both are made inside the loop but outside the clock readings.
    const auto for_command = w.open_invoices(allocations);
    const auto for_raw = w.open_invoices(allocations);
    nlohmann::json shares = nlohmann::json::array();
    for (const auto& id : for_command) shares.push_back({{"invoiceId", id}, {"amountMinor", 1000}});
    // The amount is 1000 times the number of allocations, 50,000 for 50, so the payment is used up
    // by its shares and nothing stays unallocated.
    const nlohmann::json args = {{"input",
                                  {{"companyId", w.company},
                                   {"customerId", w.customer},
                                   {"paymentDate", "2025-03-10"},
                                   {"method", "bank_transfer"},
                                   {"amountMinor", 1000 * allocations},
                                   {"currencyCode", "MYR"},
                                   {"allocations", shares}}}};
    // Turned into text before the clock starts, so the measured span holds the command call alone.
    const std::string text = args.dump();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(call(*w.dispatcher, "payment_record", text));
    // Read here, before the raw run begins, so that neither time contains the other.
    const double command = seconds_since(t0);
    const auto t1 = Clock::now();
    if (!raw_record((*raw_conn)->handle(), w.company, w.customer, for_raw)) {
      state.SkipWithError((*raw_conn)->last_error().c_str());
      // Leaves the loop before the sums are touched, so they hold only iterations in which both
      // sides ran.
      break;
    }
    raw_seconds += seconds_since(t1);
    command_seconds += command;
    state.SetIterationTime(command);
  }
  const double n = static_cast<double>(state.iterations());
  // Without a finished iteration the averages would divide by zero, so the counters are then left
  // out.
  if (n > 0) {
    state.counters["raw_ms"] = raw_seconds / n * 1e3;
    state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
  }
}
// Manual time is essential here: the loop also makes 100 invoices per iteration, which normal
// timing would count as part of the command.
BENCHMARK(BM_PaymentRecordAllocations)->ArgName("allocations")->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaymentRecordGroup(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  WritableCompany w;
  if (!w.open(state)) return;
  const std::string group = crypto::uuid_v7();
  // The group comes first, then each customer and its membership, so that a membership row refers
  // only to rows that already exist.
  w.sql("INSERT INTO contact_groups (id, company_id, name) VALUES (?, ?, 'Bench members')", group, w.company);
  // These inserts commit one by one, which is slow but happens before the loop and is not
  // measured.
  for (int i = 0; i < members; ++i) {
    const std::string id = crypto::uuid_v7();
    w.sql("INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, updated_at) "
          "SELECT ?, id, 'individual', ?, currency_code, 'now', 'now' FROM companies WHERE id = ?",
          id, "Member " + std::to_string(i), w.company);
    w.sql("INSERT INTO contact_group_members (group_id, customer_id) VALUES (?, ?)", group, id);
  }
  const nlohmann::json args = {{"input",
                                {{"companyId", w.company},
                                 {"groupId", group},
                                 {"paymentDate", "2025-03-10"},
                                 {"method", "cash"},
                                 {"amountMinor", 2500},
                                 {"currencyCode", "MYR"}}}};
  const std::string text = args.dump();
  double total = 0;
  // Each iteration pays for the same 500 members again. The payments name no invoices, so nothing
  // has to be made anew between iterations.
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(call(*w.dispatcher, "payment_record_group", text));
    const double seconds = seconds_since(t0);
    total += seconds;
    state.SetIterationTime(seconds);
  }
  // The average time of a call divided by the members, in microseconds: 0.1 seconds for 500
  // members gives 200. This benchmark has no raw side to compare with.
  if (state.iterations() > 0)
    state.counters["per_member_us"] = total / static_cast<double>(state.iterations()) / members * 1e6;
}
BENCHMARK(BM_PaymentRecordGroup)->ArgName("members")->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

// The page of payment_list with the customer name joined before limiting,
// and its count, as plain SQL.
struct RawList {
  // Appended to the WHERE clause as it stands, so it is either empty or begins with " AND ". Only
  // a filter that searches may use ?2.
  const char* filter;
  // The sort terms alone; raw_list puts the ORDER BY in front and the limit behind.
  const char* order;
};
constexpr RawList raw_lists[] = {
    {"", "p.payment_date DESC, p.created_at DESC"},
    {"", "(p.amount_minor - p.allocated_minor) DESC, p.payment_date DESC, p.created_at DESC"},
    {" AND (p.payment_number LIKE ?2 ESCAPE '\\' OR p.customer_name_snapshot LIKE ?2 ESCAPE '\\' OR p.reference LIKE "
     "?2 ESCAPE '\\')",
     "p.payment_date DESC, p.created_at DESC"},
};
// The search of the last variant is the number of one payment, read from the
// generated data ("<one>").
const char* const list_inputs[] = {
    "{}",
    R"({"sortBy":"unallocated"})",
    R"({"search":"REC-2024"})",
    R"({"search":"<one>"})",
};
// Names and inputs are both indexed by the variant, so a new one needs an entry in each, in the
// same place, and a wider range where the benchmark is registered.
const char* const list_names[] = {"default", "unallocated", "search", "search one"};

bool raw_list(sqlite3* db, const std::string& company, int variant, const std::string& pattern) {
  // Variants 2 and 3 differ in their pattern only, so 3 is brought down to the third and last
  // entry of raw_lists.
  const RawList& l = raw_lists[std::min(variant, 2)];  // both searches match by LIKE
  // Count and page share this text, so the count covers exactly the rows that the page is cut
  // from. The LEFT JOIN keeps payments without a customer row in both.
  const std::string from = std::string(" FROM payments p LEFT JOIN customers c ON c.id = p.customer_id WHERE "
                                       "p.company_id = ?1 AND p.deleted_at IS NULL AND p.archived_at IS NULL") +
                           l.filter;
  const std::string count = "SELECT COUNT(*)" + from;
  const std::string page =
      "SELECT p.id, COALESCE(p.payment_number, ''), p.payment_date, COALESCE(p.customer_name_snapshot, "
      "c.display_name), p.method, p.amount_minor, p.allocated_minor, p.amount_minor - p.allocated_minor, "
      "p.currency_code, p.reference, p.status, p.revision, p.updated_at, p.archived_at IS NOT NULL" +
      from + " ORDER BY " + l.order + " LIMIT 20 OFFSET 0";
  for (const std::string* sql : {&count, &page}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql->c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    // SQLITE_STATIC binds without a copy, which is allowed because company and pattern outlive the
    // statement; it is finalized within this turn of the loop.
    sqlite3_bind_text(stmt, 1, company.data(), static_cast<int>(company.size()), SQLITE_STATIC);
    // The statements of variants 0 and 1 have no second parameter, and binding one would be an
    // error.
    if (variant >= 2) sqlite3_bind_text(stmt, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    // Each row is stepped and its first column touched, and the sum goes to DoNotOptimize so that
    // the compiler cannot drop the work.
    std::int64_t sink = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) sink += sqlite3_column_bytes(stmt, 0);
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(stmt);
    // The stepping loop ends on any result that is not a row, so this tells a finished read from a
    // failed one.
    if (rc != SQLITE_DONE) return false;
  }
  return true;
}

void BM_PaymentList(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  state.SetLabel(list_names[variant]);
  // Works on the generated database itself and not on a copy, so everything run in this benchmark
  // has to stay read-only.
  auto data = bench::generated_database(
      {.companies = 1, .invoices_per_company = 20'000, .payments_per_company = 100'000, .years = 3});
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  auto pool = bench::open_generated_pool(*data);
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());
  BenchFolder folder;
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const std::string& company = data->company_ids.front();
  auto input = nlohmann::json::parse(list_inputs[variant]);
  input["companyId"] = company;
  auto raw_conn = (*pool)->acquire();
  if (!raw_conn) return state.SkipWithError("no connection");
  // An input without a search gives the empty string here and goes past the replacement.
  if (input.value("search", "") == "<one>") {
    // Skips 4242 payments in rowid order and takes the next, so the same data gives the same
    // number each time. With fewer payments there is no row, and the benchmark is skipped.
    auto number = db::query_value<std::string>(
        **raw_conn, "SELECT payment_number FROM payments WHERE company_id = ? ORDER BY rowid LIMIT 1 OFFSET 4242",
        company);
    if (!number || !*number) return state.SkipWithError("no payment to search for");
    input["search"] = **number;
  }
  // A search for REC-2024 becomes %REC-2024%, which matches the text anywhere in a column. Without
  // a search the pattern stays empty and raw_list does not bind it.
  const std::string pattern = input.contains("search") ? "%" + input["search"].get<std::string>() + "%" : "";
  const std::string text = nlohmann::json{{"input", input}}.dump();

  double command_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(call(dispatcher, "payment_list", text));
    const double command = seconds_since(t0);
    const auto t1 = Clock::now();
    if (!raw_list((*raw_conn)->handle(), company, variant, pattern)) {
      state.SkipWithError((*raw_conn)->last_error().c_str());
      break;
    }
    raw_seconds += seconds_since(t1);
    command_seconds += command;
    state.SetIterationTime(command);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["raw_ms"] = raw_seconds / n * 1e3;
    state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
  }
}
BENCHMARK(BM_PaymentList)->ArgName("variant")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// payment_open_invoices for one customer (the record-payment, receipt and
// credit dialogs) at 100,000 invoices, against the same rows read raw
// through the customer index; the customer is the one with the most open
// invoices.
void BM_PaymentOpenInvoicesForCustomer(benchmark::State& state) {
  auto data = bench::generated_database({.companies = 1, .invoices_per_company = 100'000, .years = 3});
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  auto pool = bench::open_generated_pool(*data);
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());
  BenchFolder folder;
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const std::string& company = data->company_ids.front();
  auto raw_conn = (*pool)->acquire();
  if (!raw_conn) return state.SkipWithError("no connection");
  // The parameters are numbered, so the company is bound as 1 and the customer as 2 although the
  // customer comes first in the text.
  constexpr const char* open_sql =
      "SELECT id, COALESCE(invoice_number, ''), customer_id, customer_name_snapshot, issue_date, due_date, "
      "currency_code, total_minor, balance_minor FROM invoices WHERE customer_id = ?2 AND company_id = ?1 AND "
      "deleted_at IS NULL AND status IN ('issued', 'partially_paid', 'overdue') AND balance_minor > 0 "
      "ORDER BY due_date, issue_date, id";
  // Groups by customer under the same conditions as open_sql, so the customer with the highest
  // count is the one for whom that statement returns the most rows.
  const auto customer = db::query_value<std::string>(
      **raw_conn,
      "SELECT customer_id FROM invoices WHERE company_id = ? AND deleted_at IS NULL AND status IN ('issued', "
      "'partially_paid', 'overdue') AND balance_minor > 0 GROUP BY customer_id ORDER BY count(*) DESC LIMIT 1",
      company);
  if (!customer || !*customer) return state.SkipWithError("no customer with open invoices");
  const std::string text =
      nlohmann::json{{"companyId", company}, {"customerId", **customer}}.dump();

  double command_seconds = 0;
  double raw_seconds = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(call(dispatcher, "payment_open_invoices", text));
    const double command = seconds_since(t0);
    const auto t1 = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    // The statement is prepared and finalized within the raw time in each iteration, so raw_ms
    // includes parsing it as well as reading the rows.
    if (sqlite3_prepare_v2((*raw_conn)->handle(), open_sql, -1, &stmt, nullptr) != SQLITE_OK) {
      state.SkipWithError((*raw_conn)->last_error().c_str());
      break;
    }
    sqlite3_bind_text(stmt, 1, company.data(), static_cast<int>(company.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, (*customer)->data(), static_cast<int>((*customer)->size()), SQLITE_STATIC);
    // Set back each time, so the rows counter shows the rows of one read and not the sum over all
    // iterations.
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    sqlite3_finalize(stmt);
    raw_seconds += seconds_since(t1);
    command_seconds += command;
    state.SetIterationTime(command);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["raw_ms"] = raw_seconds / n * 1e3;
    // Both sums cover the same iterations, so the ratio needs no averaging; the test only guards
    // against dividing by zero.
    state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
  }
}
BENCHMARK(BM_PaymentOpenInvoicesForCustomer)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
