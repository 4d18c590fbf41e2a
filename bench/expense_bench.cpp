// Cost of the expense list and of storing a receipt.
//
// BM_ExpenseList: expense_list through the dispatcher (argument reading, the
// page with its vendor and category names, each row's attachments, the
// company's currency, the count and the totals per currency, the JSON
// answer) against the same statements run raw on a connection of the same
// pool. Workloads: the first page as the screen opens it, on a company of
// 100,000 expenses (25 vendors, six categories, a few in foreign
// currencies); and searches on the shared history of 100,000 and 1,000,000
// expenses (support/history_data.hpp): "Expense 4242" (a few hundred
// descriptions hold it) and "Travel" (none does), found through the trigram
// index of the descriptions and the vendors' names, as the command finds
// them.
// BM_AttachmentAdd: attachment_add of a 10 MiB file (Base64 decoding, the
// owner check, the file written through a flushed temporary sibling, its
// digest, the row and its answer) against a plain copy of the same bytes
// into a file (open, write, close, no flush); the counter flushed_copy_ms
// gives the same copy flushed to the disk.
//
// Counters: raw_ms (the raw statements or the plain copy) and ratio
// (command / raw).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "domain/text/trigram_query.hpp"
#include "support/command_runner.hpp"
#include "support/history_data.hpp"

namespace {

using namespace tallowen;

constexpr int expenses = 100'000;

constexpr const char* raw_where = " WHERE e.company_id = ?1 AND e.deleted_at IS NULL";
constexpr const char* raw_search =
    " AND (e.description LIKE ?2 ESCAPE '\\' OR e.vendor_id IN (SELECT id FROM vendors WHERE name LIKE ?2 ESCAPE "
    "'\\'))";
// The expenses of the search's set: those whose description holds every
// three-character piece of the search (?3), and those of the vendors whose
// name matches.
constexpr const char* raw_from_set =
    " WHERE +e.company_id = ?1 AND e.deleted_at IS NULL AND e.id IN (SELECT r.expense_id FROM expense_search s JOIN "
    "expense_search_rows r ON r.row_number = s.rowid WHERE expense_search MATCH ?3 UNION ALL SELECT x.id FROM "
    "expenses x WHERE x.company_id = ?1 AND x.deleted_at IS NULL AND x.vendor_id IN (SELECT id FROM vendors WHERE "
    "name LIKE ?2 ESCAPE '\\'))";

// The list's statements with plain sqlite3 calls, in the command's order:
// the company's currency and the totals per currency (from the search's set
// with a search), then the page (from the set when it holds at most 1,000
// expenses; every column read, the ids kept) and the attachments of each row.
class RawList {
 public:
  RawList(sqlite3* db, std::string company, std::string pattern, std::string pieces)
      : db_(db), slots_(db), company_(std::move(company)), pattern_(std::move(pattern)), pieces_(std::move(pieces)) {
    const std::string filter = std::string(raw_where) + (pattern_.empty() ? "" : raw_search);
    const std::string set_filter = pieces_.empty() ? filter : std::string(raw_from_set) + raw_search;
    page_ = prepare_page(filter);
    page_from_set_ = prepare_page(set_filter);
    totals_sql_ = "SELECT e.currency_code, COUNT(*), SUM(e.amount_minor), SUM(e.tax_minor) FROM expenses e" +
                  set_filter + " GROUP BY e.currency_code ORDER BY e.currency_code";
  }
  ~RawList() {
    sqlite3_finalize(page_);
    sqlite3_finalize(page_from_set_);
  }
  RawList(const RawList&) = delete;
  RawList& operator=(const RawList&) = delete;

  bool run() {
    if (page_ == nullptr || page_from_set_ == nullptr) return false;
    std::vector<std::variant<std::string, std::int64_t>> values{company_};
    if (!pattern_.empty()) values.emplace_back(pattern_);
    auto set_values = values;
    if (!pieces_.empty()) set_values.emplace_back(pieces_);
    if (!slots_.run(1, "SELECT currency_code FROM companies WHERE id = ?", {company_})) return false;
    std::int64_t count = 0;
    sqlite3_stmt* totals = nullptr;
    if (sqlite3_prepare_v2(db_, totals_sql_.c_str(), -1, &totals, nullptr) != SQLITE_OK) return false;
    bench::bind_values(totals, set_values);
    while (sqlite3_step(totals) == SQLITE_ROW) count += sqlite3_column_int64(totals, 1);
    sqlite3_finalize(totals);
    sqlite3_stmt* page = !pieces_.empty() && count <= 1000 ? page_from_set_ : page_;
    bench::bind_values(page, page == page_from_set_ ? set_values : values);
    std::vector<std::string> ids;
    std::int64_t sink = 0;
    int rc;
    while ((rc = sqlite3_step(page)) == SQLITE_ROW) {
      ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(page, 0)));
      for (int c = 1; c < sqlite3_column_count(page); ++c) sink += sqlite3_column_bytes(page, c);
    }
    benchmark::DoNotOptimize(sink);
    sqlite3_reset(page);
    if (rc != SQLITE_DONE) return false;
    for (const auto& id : ids) {
      if (!slots_.run(0,
                      "SELECT id, file_name, content_type, size_bytes, sha256, created_at FROM attachments WHERE "
                      "company_id = ? AND entity_type = 'expense' AND entity_id = ? AND deleted_at IS NULL ORDER BY "
                      "created_at DESC, id DESC",
                      {company_, id}))
        return false;
    }
    return true;
  }

 private:
  sqlite3_stmt* prepare_page(const std::string& filter) {
    return bench::prepare_persistent(
        db_, "SELECT e.id, e.vendor_id, v.name, e.category_id, c.name, e.customer_id, e.project_id, e.expense_date, "
             "e.description, e.amount_minor, e.tax_minor, e.currency_code, e.payment_method, e.is_billable, "
             "e.revision, e.updated_at FROM expenses e LEFT JOIN vendors v ON v.id = e.vendor_id LEFT JOIN "
             "expense_categories c ON c.id = e.category_id" +
                 filter + " ORDER BY e.expense_date DESC, e.updated_at DESC, e.id DESC LIMIT 25 OFFSET 0");
  }

  sqlite3* db_;
  bench::PreparedSlots slots_;
  std::string company_;
  std::string pattern_;
  std::string pieces_;
  sqlite3_stmt* page_ = nullptr;
  sqlite3_stmt* page_from_set_ = nullptr;
  std::string totals_sql_;
};

void run_list(benchmark::State& state, const bench::DataSize& size, nlohmann::json input) {
  bench::GeneratedCompany company;
  if (!company.open(state, size)) return;
  const std::string search = input.value("search", "");
  input["companyId"] = company.company_id;
  const std::string arguments = nlohmann::json{{"input", input}}.dump();
  auto raw_conn = company.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  RawList raw((*raw_conn)->handle(), company.company_id, search.empty() ? "" : "%" + search + "%",
              text::trigram_match_query(search));
  bench::measure_list_against_raw(state, *company.dispatcher, "expense_list", arguments, [&] { return raw.run(); });
}

void BM_ExpenseListFirstPage(benchmark::State& state) {
  run_list(state, {.customers_per_company = 200, .invoices_per_company = 0, .expenses_per_company = expenses},
           nlohmann::json::object());
}
constexpr const char* searches[] = {"Expense 4242", "Travel"};
void BM_ExpenseListSearch(benchmark::State& state) {
  state.SetLabel(searches[state.range(1)]);
  run_list(state, bench::history_size(static_cast<int>(state.range(0))), {{"search", searches[state.range(1)]}});
}

BENCHMARK(BM_ExpenseListFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseListSearch)
    ->ArgNames({"expenses", "search"})
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A plain copy of the bytes into a new file of the folder, flushed to the
// disk when `flush` is set.
bool plain_copy(const std::filesystem::path& folder, const std::string& bytes, bool flush = false) {
  const auto path = folder / ("plain-" + crypto::uuid_v7());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (flush) ::fsync(fd);
  ::close(fd);
  std::filesystem::remove(path);
  return written == bytes.size();
}

void BM_AttachmentAdd(benchmark::State& state) {
  bench::BenchFolder folder;
  auto pool = db::initialize_database((folder.path / "tallowen.sqlite").string());
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const auto created = nlohmann::json::parse(bench::call(
      dispatcher, "company_create",
      nlohmann::json{{"input", {{"name", "Bench Co"}, {"currencyCode", "MYR"}, {"locale", "en-MY"}}}}.dump()));
  const std::string company = created["activeCompanyId"];
  const auto expense = nlohmann::json::parse(bench::call(dispatcher, "expense_save",
                                                         nlohmann::json{{"input",
                                                                         {{"companyId", company},
                                                                          {"expenseDate", "2025-03-01"},
                                                                          {"description", "Receipt"},
                                                                          {"amountMinor", 1000},
                                                                          {"taxMinor", 0},
                                                                          {"currencyCode", "MYR"},
                                                                          {"isBillable", false}}}}
                                                             .dump()));
  std::string bytes(10 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string arguments = nlohmann::json{{"input",
                                                {{"companyId", company},
                                                 {"entityType", "expense"},
                                                 {"entityId", expense["id"]},
                                                 {"fileName", "scan.pdf"},
                                                 {"contentType", "application/pdf"},
                                                 {"bytesBase64", crypto::base64_encode(bytes)}}}}
                                    .dump();
  bench::measure_against_raw(
      state,
      [&] {
        return bench::answer_of(dispatcher, "attachment_add", arguments).kind == cmd::CommandAnswer::Kind::Success;
      },
      [&] { return plain_copy(folder.path, bytes); });
  // What flushing alone adds: the same copy, flushed.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) plain_copy(folder.path, bytes, true);
  state.counters["flushed_copy_ms"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 3 * 1000;
}
BENCHMARK(BM_AttachmentAdd)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
