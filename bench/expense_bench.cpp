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
// descriptions hold it), "Travel" (none does) and "Consulting" (the name of
// a few vendors, about one expense in eight), found through the trigram
// index of the descriptions and the vendors' names, or by a filtered pass
// over the company's expenses where the search holds many, as the command
// finds them. The raw statements read the search whichever way is the
// quicker for it (named in the label). Bound: ratio <= 1.5.
// BM_ExpenseListSearchFirstCall: the same searches as the first call of a
// process, against the quicker way of the raw statements on a connection
// just opened. Bound: ratio <= 1.5.
// BM_AttachmentAdd: attachment_add of a 10 MiB file (Base64 decoding, the
// owner check, the file written through a flushed temporary sibling, its
// digest, the row and its answer) against a plain copy of the same bytes
// into a file (open, write, close, no flush); the counter flushed_copy_ms
// gives the same copy flushed to the disk.
//
// Counters: raw_ms (the raw statements or the plain copy), ratio
// (command / raw) and load (the machine's load average over the last
// minute).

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
#define RAW_SET                                                                                                   \
  "SELECT r.expense_id AS id FROM expense_search s JOIN expense_search_rows r ON r.row_number = s.rowid WHERE "     \
  "expense_search MATCH ?3 UNION ALL SELECT x.id FROM expenses x WHERE x.company_id = ?1 AND x.deleted_at IS NULL " \
  "AND x.vendor_id IN (SELECT id FROM vendors WHERE name LIKE ?2 ESCAPE '\\')"
constexpr const char* raw_from_set = " WHERE +e.company_id = ?1 AND e.deleted_at IS NULL AND e.id IN (" RAW_SET ")";
// The set read once when it holds at most 1,000 expenses: their ids as a
// JSON array (?3 from then on).
constexpr const char* raw_few = "SELECT count(*), json_group_array(id) FROM (" RAW_SET " LIMIT 1001)";
constexpr const char* raw_from_listed =
    " WHERE +e.company_id = ?1 AND e.deleted_at IS NULL AND e.id IN (SELECT value FROM json_each(?3))";
#undef RAW_SET

// The list's statements with plain sqlite3 calls, in the command's order:
// the company's currency and the totals per currency, then the page (every
// column read, the ids kept) and the attachments of each row. A search is
// read one of two ways, whichever is the quicker for it (choose_plan times
// both): from the search's set (read once, as ids, when it holds at most
// 1,000 expenses; otherwise through the trigram index for the totals, and
// for the page too when the search holds at most 1,000 expenses), or by a
// filtered pass over the company's expenses for the totals and the page in
// the list's order.
class RawList {
 public:
  RawList(sqlite3* db, std::string company, std::string pattern, std::string pieces)
      : db_(db), slots_(db), company_(std::move(company)), pattern_(std::move(pattern)), pieces_(std::move(pieces)) {
    const std::string filter = std::string(raw_where) + (pattern_.empty() ? "" : raw_search);
    const std::string set_filter = pieces_.empty() ? filter : std::string(raw_from_set) + raw_search;
    const std::string listed_filter = std::string(raw_from_listed) + raw_search;
    page_ = prepare_page(filter);
    page_from_set_ = prepare_page(set_filter);
    page_from_listed_ = prepare_page(listed_filter);
    const std::string totals_head =
        "SELECT e.currency_code, COUNT(*), SUM(e.amount_minor), SUM(e.tax_minor) FROM expenses e";
    const std::string totals_tail = " GROUP BY e.currency_code ORDER BY e.currency_code";
    totals_sql_ = totals_head + set_filter + totals_tail;
    listed_totals_sql_ = totals_head + listed_filter + totals_tail;
    // A search's pass reads the rows in the date index's order rather than
    // the currency index's (which, without a search, covers the totals).
    pass_totals_sql_ =
        totals_head + filter + (pattern_.empty() ? totals_tail : " GROUP BY +e.currency_code ORDER BY e.currency_code");
    by_pass_ = pieces_.empty();
  }
  ~RawList() {
    sqlite3_finalize(page_);
    sqlite3_finalize(page_from_set_);
    sqlite3_finalize(page_from_listed_);
  }
  RawList(const RawList&) = delete;
  RawList& operator=(const RawList&) = delete;

  // Times the list read from the search's set and by the filtered pass (the
  // best of three runs each) and keeps the quicker; false when either fails.
  bool choose_plan() {
    if (pieces_.empty()) return true;
    use_pass(false);
    const auto from_set = bench::best_of_three_ms([&] { return run(); });
    use_pass(true);
    const auto by_pass = bench::best_of_three_ms([&] { return run(); });
    if (!from_set || !by_pass) return false;
    use_pass(*by_pass < *from_set);
    return true;
  }
  const char* plan() const { return by_pass_ ? "pass" : "set"; }
  // Reads a search by the filtered pass (true) or from the search's set.
  void use_pass(bool by_pass) { by_pass_ = by_pass || pieces_.empty(); }

  bool run() {
    if (page_ == nullptr || page_from_set_ == nullptr || page_from_listed_ == nullptr) return false;
    if (!slots_.run(1, "SELECT currency_code FROM companies WHERE id = ?", {company_})) return false;
    Values values{company_};
    if (!pattern_.empty()) values.emplace_back(pattern_);
    std::int64_t count = 0;
    sqlite3_stmt* page = page_;
    if (by_pass_) {
      if (!run_totals(pass_totals_sql_, values, count)) return false;
    } else {
      std::int64_t few = 0;
      std::string ids;
      if (!read_few(few, ids)) return false;
      if (few <= 1000) {
        values.emplace_back(std::move(ids));
        if (!run_totals(listed_totals_sql_, values, count)) return false;
        page = page_from_listed_;
      } else {
        values.emplace_back(pieces_);
        if (!run_totals(totals_sql_, values, count)) return false;
        if (count <= 1000) {
          page = page_from_set_;
        } else {
          values.pop_back();
        }
      }
    }
    bench::bind_values(page, values);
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
  using Values = std::vector<std::variant<std::string, std::int64_t>>;

  // How many expenses the search's set holds, up to 1,001, and their ids.
  bool read_few(std::int64_t& count, std::string& ids) {
    sqlite3_stmt* few = nullptr;
    if (sqlite3_prepare_v2(db_, raw_few, -1, &few, nullptr) != SQLITE_OK) return false;
    const Values values{company_, pattern_, pieces_};  // bound without copies: kept until the step
    bench::bind_values(few, values);
    const bool ok = sqlite3_step(few) == SQLITE_ROW;
    if (ok) {
      count = sqlite3_column_int64(few, 0);
      ids = reinterpret_cast<const char*>(sqlite3_column_text(few, 1));
    }
    sqlite3_finalize(few);
    return ok;
  }

  // The totals statement with these values; `count` receives the number of
  // expenses.
  bool run_totals(const std::string& sql, const Values& values, std::int64_t& count) {
    sqlite3_stmt* totals = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &totals, nullptr) != SQLITE_OK) return false;
    bench::bind_values(totals, values);
    count = 0;
    int rc;
    while ((rc = sqlite3_step(totals)) == SQLITE_ROW) count += sqlite3_column_int64(totals, 1);
    sqlite3_finalize(totals);
    return rc == SQLITE_DONE;
  }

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
  sqlite3_stmt* page_from_listed_ = nullptr;
  std::string totals_sql_;
  std::string listed_totals_sql_;
  std::string pass_totals_sql_;
  bool by_pass_ = false;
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
  if (!raw.choose_plan()) return state.SkipWithError("the raw statements failed");
  if (!search.empty()) state.SetLabel(search + ", read by " + raw.plan());
  bench::measure_list_against_raw(state, *company.dispatcher, "expense_list", arguments, [&] { return raw.run(); });
  state.counters["load"] = bench::load_average();
}

void BM_ExpenseListFirstPage(benchmark::State& state) {
  run_list(state, {.customers_per_company = 200, .invoices_per_company = 0, .expenses_per_company = expenses},
           nlohmann::json::object());
}
constexpr const char* searches[] = {"Expense 4242", "Travel", "Consulting"};
void BM_ExpenseListSearch(benchmark::State& state) {
  run_list(state, bench::history_size(static_cast<int>(state.range(0))), {{"search", searches[state.range(1)]}});
}

BENCHMARK(BM_ExpenseListFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpenseListSearch)
    ->ArgNames({"expenses", "search"})
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first search of a process: each run opens the database afresh (the
// program's own start, not timed) and times the command's first call; the
// raw statements are prepared and run once each way (totals from the set,
// and by the pass) on a connection opened afresh with the program's
// settings, and raw_ms is the quicker of the two.
void BM_ExpenseListSearchFirstCall(benchmark::State& state) {
  const std::string search = searches[state.range(1)];
  auto data = bench::generated_database(bench::history_size(static_cast<int>(state.range(0))));
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  const std::string company = data->company_ids.front();
  const std::string arguments = nlohmann::json{{"input", {{"companyId", company}, {"search", search}}}}.dump();
  using Clock = std::chrono::steady_clock;
  double command_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    double command = 0;
    {
      auto pool = bench::open_generated_pool(*data);
      if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());
      bench::BenchFolder folder;
      cmd::AppState app;
      app.data_dir = folder.path;
      app.pool = *pool;
      cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
      const auto t0 = Clock::now();
      if (bench::answer_of(dispatcher, "expense_list", arguments).kind != cmd::CommandAnswer::Kind::Success)
        return state.SkipWithError("expense_list failed");
      command = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    double best = 0;
    for (const bool by_pass : {false, true}) {
      auto conn = db::Connection::open(data->path.string());
      if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
      // Timed from the statements' preparation, which reads the schema on
      // a new connection, as the command's first call does.
      const auto t0 = Clock::now();
      RawList raw((*conn)->handle(), company, "%" + search + "%", text::trigram_match_query(search));
      raw.use_pass(by_pass);
      if (!raw.run()) return state.SkipWithError("the raw statements failed");
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      if (!by_pass || seconds < best) best = seconds;
    }
    command_seconds += command;
    raw_seconds += best;
    state.SetIterationTime(command);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = raw_seconds / n * 1000;
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
  state.counters["load"] = bench::load_average();
  state.SetLabel(search);
}
BENCHMARK(BM_ExpenseListSearchFirstCall)
    ->ArgNames({"expenses", "search"})
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1, 2}})
    ->Iterations(3)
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
