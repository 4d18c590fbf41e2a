// Cost of one page of the credit-note list on a company of 100,000 and
// 1,000,000 credit notes: credit_note_list through the dispatcher (argument
// reading, the count, the page, the records and the JSON answer) against the
// same answer's statements run raw on another connection of the same pool.
//
// The credit notes are written once per size and run into a copy of a small
// generated company (its customers and a thousand invoices): issued, partly
// applied, applied and void ones spread over five years, every tenth
// archived, one in two hundred deleted, each with its own number, a customer
// of the company and a reason.
//
// Workloads: the first page as the screen opens it (newest first), the list
// sorted by total, a search for a common reason and one for a single credit
// note's number. Reported per workload: the command's time per call
// (the benchmark's time) and the counters raw_ms (the statements alone),
// ratio (command / raw) and total (the matching credit notes).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "domain/text/trigram_query.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;

constexpr bench::DataSize small_company = {.customers_per_company = 1'000,
                                           .items_per_company = 50,
                                           .invoices_per_company = 1'000,
                                           .quotes_per_company = 0,
                                           .payments_for_paid_invoices = false,
                                           .expenses_per_company = 0,
                                           .max_lines_per_document = 1};

// Every credit note in one statement; the customers are taken in turn.
constexpr const char* write_credit_notes = R"(
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?2),
people AS (SELECT id, display_name, currency_code, row_number() OVER (ORDER BY id) - 1 AS at FROM customers
           WHERE company_id = ?1 AND deleted_at IS NULL),
counted AS (SELECT count(*) AS c FROM people)
INSERT INTO credit_notes (id, company_id, customer_id, credit_note_number, status, issue_date, currency_code,
                          customer_name_snapshot, reason, subtotal_minor, tax_minor, total_minor, applied_minor,
                          refunded_minor, available_minor, revision, created_at, updated_at, deleted_at, archived_at)
SELECT printf('bench-cn-%08d', k), ?1, p.id, printf('CN-%07d', k),
       CASE k % 7 WHEN 0 THEN 'void' WHEN 1 THEN 'applied' WHEN 2 THEN 'partially_applied' ELSE 'issued' END,
       date('now', printf('-%d days', (?2 - k) * 1825 / ?2)), p.currency_code, p.display_name,
       CASE k % 3 WHEN 0 THEN 'Returned goods' WHEN 1 THEN 'Price adjustment' ELSE 'Damaged on delivery' END,
       1000 + (k * 7919) % 500000, 0, 1000 + (k * 7919) % 500000,
       CASE k % 7 WHEN 1 THEN 1000 + (k * 7919) % 500000 WHEN 2 THEN 500 ELSE 0 END, 0,
       CASE k % 7 WHEN 0 THEN 0 WHEN 1 THEN 0 WHEN 2 THEN 500 + (k * 7919) % 500000 ELSE 1000 + (k * 7919) % 500000 END,
       1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%d seconds', (?2 - k) * 157)),
       strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%d seconds', (?2 - k) * 157)),
       CASE WHEN k % 200 = 0 THEN datetime('now') END, CASE WHEN k % 10 = 5 THEN datetime('now') END
FROM n, counted JOIN people p ON p.at = k % counted.c
)";

// The copy holding `count` credit notes, written on first use and kept for
// the rest of the run.
struct CreditNoteCompany {
  bench::BenchFolder folder;
  bench::GeneratedDatabase data;
};

const CreditNoteCompany* credit_note_company(benchmark::State& state, int count) {
  static std::mutex lock;
  static std::map<int, std::unique_ptr<CreditNoteCompany>> made;
  std::lock_guard guard(lock);
  if (auto found = made.find(count); found != made.end()) return found->second.get();
  auto generated = bench::generated_database(small_company);
  if (!generated) {
    state.SkipWithError(generated.error().diagnostic().c_str());
    return nullptr;
  }
  auto company = std::make_unique<CreditNoteCompany>();
  company->data = {company->folder.path / "credit-notes.sqlite", generated->company_ids};
  std::filesystem::copy_file(generated->path, company->data.path);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(company->data.path.c_str(), &db) == SQLITE_OK;
  sqlite3_stmt* stmt = nullptr;
  ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, write_credit_notes, -1, &stmt, nullptr) == SQLITE_OK;
  if (ok) {
    const std::string& id = company->data.company_ids.front();
    sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 2, count);
    ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (!ok) state.SkipWithError(sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (!ok) return nullptr;
  return (made[count] = std::move(company)).get();
}

// The answer's statements: the count of the list's credit notes, then the
// page in the list's order, read through the list's indexes (and, for a
// search, the trigram index's candidates when they are few, as the list
// reads them).
struct RawList {
  std::string filter;  // after "FROM credit_notes cn"
  std::string order;
  bool search = false;
};

constexpr const char* page_head =
    "SELECT cn.id, cn.credit_note_number, cn.status, cn.issue_date, cn.customer_name_snapshot, i.invoice_number, "
    "cn.currency_code, cn.total_minor, cn.available_minor, cn.revision, cn.updated_at, cn.archived_at IS NOT NULL "
    "FROM credit_notes cn LEFT JOIN invoices i ON i.id = cn.invoice_id";
constexpr const char* live = " WHERE cn.company_id = ?1 AND cn.deleted_at IS NULL AND cn.archived_at IS NULL";
constexpr const char* searched =
    " AND (cn.credit_note_number LIKE ?2 ESCAPE '\\' OR cn.customer_name_snapshot LIKE ?2 ESCAPE '\\' OR cn.reason "
    "LIKE ?2 ESCAPE '\\')";

void run_list(benchmark::State& state, nlohmann::json input, const RawList& raw_list) {
  const CreditNoteCompany* company = credit_note_company(state, static_cast<int>(state.range(0)));
  if (company == nullptr) return;
  auto pool = bench::open_generated_pool(company->data);
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());
  cmd::AppState app;
  app.data_dir = company->folder.path;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const std::string& company_id = company->data.company_ids.front();
  input["companyId"] = company_id;
  const std::string arguments = nlohmann::json{{"input", input}}.dump();
  const std::string pattern = input.contains("search") ? "%" + input["search"].get<std::string>() + "%" : "";

  auto raw_conn = (*pool)->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  bench::PreparedSlots raw((*raw_conn)->handle());
  const std::string count_sql = "SELECT count(*) FROM credit_notes cn" + raw_list.filter;
  const std::string page_sql = std::string(page_head) + raw_list.filter + " ORDER BY " + raw_list.order + " LIMIT 20";
  std::vector<std::variant<std::string, std::int64_t>> values{company_id};
  if (raw_list.search) values.emplace_back(pattern);
  if (raw_list.search) values.emplace_back(text::trigram_match_query(input["search"].get<std::string>()));
  bench::measure_list_against_raw(state, dispatcher, "credit_note_list", arguments,
                                  [&] { return raw.run(0, count_sql, values) && raw.run(1, page_sql, values); });
}

void BM_CreditNoteListFirstPage(benchmark::State& state) {
  run_list(state, nlohmann::json::object(), {live, "cn.issue_date DESC, cn.created_at DESC, cn.id DESC"});
}
void BM_CreditNoteListSortTotal(benchmark::State& state) {
  run_list(state, {{"sortBy", "total"}}, {live, "cn.total_minor DESC, cn.created_at DESC, cn.id DESC"});
}
// A common text: the reason of one credit note in three.
void BM_CreditNoteListSearchReason(benchmark::State& state) {
  run_list(state, {{"search", "Returned goods"}},
           {std::string(live) + searched, "cn.issue_date DESC, cn.created_at DESC, cn.id DESC", true});
}
void BM_CreditNoteListSearchNumber(benchmark::State& state) {
  const std::string filter = " WHERE +cn.company_id = ?1 AND cn.deleted_at IS NULL AND cn.archived_at IS NULL AND "
                             "cn.id IN (SELECT r.credit_note_id FROM credit_note_search s JOIN credit_note_search_rows "
                             "r ON r.row_number = s.rowid WHERE credit_note_search MATCH ?3)" +
                             std::string(searched);
  run_list(state, {{"search", "CN-0042424"}}, {filter, "cn.issue_date DESC, cn.created_at DESC, cn.id DESC", true});
}

#define TALLOWEN_CREDIT_NOTE_SIZES ArgName("credit_notes")->Arg(100'000)->Arg(1'000'000)->UseManualTime()
BENCHMARK(BM_CreditNoteListFirstPage)->TALLOWEN_CREDIT_NOTE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreditNoteListSortTotal)->TALLOWEN_CREDIT_NOTE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreditNoteListSearchReason)->TALLOWEN_CREDIT_NOTE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreditNoteListSearchNumber)->TALLOWEN_CREDIT_NOTE_SIZES->Unit(benchmark::kMillisecond);
#undef TALLOWEN_CREDIT_NOTE_SIZES

}  // namespace
