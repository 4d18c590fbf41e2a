// Cost of the CSV transfer of customers.
//
// BM_CsvImport/update:{0,1}: csv_import through the dispatcher of a file of
// 5,000 customers (name, e-mail, phone, billing address and the contact
// variable "Customer tier") into a company of 100,000 customers, with the
// duplicate strategy "skip" (update:0) or "update" (update:1). About four
// rows in ten have the e-mail of a stored customer; the others are new.
// Against the statements the import runs, raw, in one transaction on the
// same data: for each row the two match queries, then for a new customer
// its insert, its billing address and its variable value, and for a
// matched one with "update" the stored row, its update, the billing address
// read, retired and written again and the variable value; then the audit
// row. After each run (command or raw) the database is put back as it was.
// BM_CsvExport: csv_export through the dispatcher of the customers of a
// company of 50,000 (archived included, deleted left out), with the
// variable column, against its three statements run raw (every column of
// every row read).
//
// BM_CsvImportItems100k: 100,000 catalogue items (SKU, name, description,
// prices, currency, a unit by name) imported through the dispatcher as 20
// files of 5,000 rows (the most one import takes), against the same rows
// through SQLite's own import: the sqlite3 shell's ".import" of one CSV file
// of the 100,000 rows into a table, then one INSERT ... SELECT into items
// (ids, SKU keys and the unit looked up in SQL), on the same database.
// Goal: the import within 2x of SQLite's own (counters sqlite_import_ms,
// ratio).
//
// Goal: both under 2 s. Counters: raw_ms (the statements alone), ratio
// (command / raw), and the rows imported and skipped, or exported.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/csv_transfer/csv_transfer.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;

// The stored count divided by the file's rows gives the step of the matching e-mail numbers,
// 100,000 / 5,000 = 20. Keep the quotient whole and at least 1, or the matching rows bunch up on
// the same stored customers.
constexpr int stored_customers = 100'000;
constexpr int file_rows = 5'000;
constexpr int exported_customers = 50'000;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One row of the file, shared by both sides: csv_text turns it into the command's input and
// RawImport binds the same fields, so the two imports write the same values.
struct ImportRow {
  std::string first_name, last_name, email, phone, address, postal_code, tier;
};

// Even rows carry the e-mail of a stored customer (the generator gives most
// customers "contact<n>@example.com"), odd rows a new one; every phone is new.
std::vector<ImportRow> import_rows() {
  static constexpr const char* tiers[] = {"Gold", "Silver", "Bronze"};
  std::vector<ImportRow> rows;
  rows.reserve(file_rows);
  for (int r = 0; r < file_rows; ++r) {
    // Even rows are spread over the whole stored range: row 0 gives contact1, row 2 gives
    // contact41 and row 4,998 gives contact99961, still below 100,000.
    const std::string email = r % 2 == 0 ? fmt::format("contact{}@example.com", r * (stored_customers / file_rows) + 1)
                                         : fmt::format("new{}@example.net", r);
    rows.push_back({"Import", fmt::format("Row{}", r), email, fmt::format("+6020{:07}", r),
                    fmt::format("{} Jalan Bench", r + 1), fmt::format("{:05}", 40'000 + r % 10'000), tiers[r % 3]});
  }
  return rows;
}

// Fields are joined without quoting, which holds only while import_rows makes no value with a
// comma, a quote or a line break. The order of the values must follow the header; the country
// columns are constants in the format string.
std::string csv_text(const std::vector<ImportRow>& rows) {
  std::string text = "first_name,last_name,email,phone,address,postal_code,country_name,country_code,"
                     "custom.customer_tier\n";
  for (const auto& r : rows)
    text += fmt::format("{},{},{},{},{},{},Malaysia,MY,{}\n", r.first_name, r.last_name, r.email, r.phone, r.address,
                        r.postal_code, r.tier);
  return text;
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the string must stay alive
// and unchanged until the statement has been stepped. Passing a temporary here would leave it
// dangling.
void bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The import's statements, prepared once on one connection.
struct RawImport {
  // Borrowed from the caller's pooled connection and not closed here. The connection must outlive
  // this object, because the destructor finalizes statements that belong to it.
  sqlite3* db = nullptr;
  // The same statements as the named pointers below, kept as a list so that the destructor and
  // prepared() can go through them without naming each one. A null entry marks a failed
  // preparation; finalizing null does nothing.
  std::vector<sqlite3_stmt*> owned;
  sqlite3_stmt *by_email, *by_phone, *insert, *stored, *update, *address, *retire, *address_insert, *variable_id,
      *value, *audit;
  // Set by the caller after construction and before run(). They are bound by pointer, so they must
  // not change while an import is running.
  std::string company, currency, origin;

  explicit RawImport(sqlite3* handle) : db(handle) {
    namespace q = csv_transfer::import_sql;
    // The braced list needs one common pair type, which is why the audit statement is wrapped in a
    // string_view. Each statement goes both to its named member and to the owned list, so a new
    // one needs a member and an entry here.
    for (auto [target, sql] : {std::pair{&by_email, csv_transfer::customer_match_by_email_sql},
                               std::pair{&by_phone, csv_transfer::customer_match_by_phone_sql},
                               std::pair{&insert, q::customer_insert},
                               std::pair{&stored, q::customer_stored},
                               std::pair{&update, q::customer_update},
                               std::pair{&address, q::billing_address},
                               std::pair{&retire, q::billing_address_retire},
                               std::pair{&address_insert, q::billing_address_insert},
                               std::pair{&variable_id, q::variable_id},
                               std::pair{&value, q::variable_value_upsert},
                               std::pair{&audit, std::string_view(
                                                     "INSERT INTO audit_logs (id, company_id, entity_type, "
                                                     "entity_id, action, summary, metadata_json, created_at) VALUES "
                                                     "(?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)")}}) {
      *target = bench::prepare_persistent(db, sql);
      owned.push_back(*target);
    }
  }
  ~RawImport() {
    for (auto* s : owned) sqlite3_finalize(s);
  }
  bool prepared() const {
    for (auto* s : owned)
      if (s == nullptr) return false;
    return true;
  }

  // The id and updated_at of the match found by `stmt`, if any.
  static bool match(sqlite3_stmt* stmt, const std::string& company, const std::string& value, std::string& id,
                    std::string& updated_at) {
    // id and updated_at are both input and output: they carry the best match so far from one query
    // to the next, and they stay as they were when this query finds nothing.
    bind_text(stmt, 1, company);
    bind_text(stmt, 2, value);
    bool found = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      // Copied into strings at once, because the column pointers become invalid when the statement
      // is reset below.
      const std::string this_id = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const std::string this_at = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      // The latest updated_at wins and the greater id breaks a tie. If the e-mail query found a
      // customer updated on 2024-01-01 and the phone query one updated on 2024-03-01, the second
      // replaces the first.
      if (id.empty() || std::tie(this_at, this_id) > std::tie(updated_at, id)) {
        id = this_id;
        updated_at = this_at;
      }
      found = true;
    }
    sqlite3_reset(stmt);
    return found;
  }

  // For statements that return no rows: a row counts as failure just as an error does. The reset
  // happens in either case, so the statement can be bound again for the next file row.
  static bool done(sqlite3_stmt* stmt) {
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return ok;
  }

  // With a kept address, columns 1 to 3 of its current row go into parameters 4 to 6, the parts
  // the file has no column for. The caller must therefore leave that statement on its row until
  // this returns; with null those parameters are NULL.
  bool write_address(const std::string& customer, const ImportRow& r, sqlite3_stmt* kept) {
    const std::string id = crypto::uuid_v7();
    bind_text(address_insert, 1, id);
    bind_text(address_insert, 2, customer);
    bind_text(address_insert, 3, r.address);
    for (int i = 0; i < 3; ++i) {
      if (kept != nullptr)
        sqlite3_bind_value(address_insert, 4 + i, sqlite3_column_value(kept, 1 + i));
      else
        sqlite3_bind_null(address_insert, 4 + i);
    }
    bind_text(address_insert, 7, r.postal_code);
    sqlite3_bind_text(address_insert, 8, "Malaysia", -1, SQLITE_STATIC);
    sqlite3_bind_text(address_insert, 9, "MY", -1, SQLITE_STATIC);
    return done(address_insert);
  }

  bool write_value(const std::string& customer, const std::string& variable, const ImportRow& r) {
    bind_text(value, 1, customer);
    bind_text(value, 2, variable);
    bind_text(value, 3, r.tier);
    return done(value);
  }

  bool insert_customer(const ImportRow& r, const std::string& variable) {
    const std::string id = crypto::uuid_v7();
    const std::string display = r.first_name + " " + r.last_name;
    // A reset keeps the old bindings, and those of the previous row point at strings that no
    // longer exist. Clearing them also leaves the parameters not set below, 8, 11 to 16 and 20, as
    // NULL.
    sqlite3_clear_bindings(insert);
    bind_text(insert, 1, id);
    bind_text(insert, 2, company);
    sqlite3_bind_text(insert, 3, "individual", -1, SQLITE_STATIC);
    bind_text(insert, 4, r.first_name);
    bind_text(insert, 5, r.last_name);
    bind_text(insert, 6, display);
    sqlite3_bind_int(insert, 7, 0);
    bind_text(insert, 9, r.email);
    bind_text(insert, 10, r.phone);
    sqlite3_bind_text(insert, 17, "unknown", -1, SQLITE_STATIC);
    bind_text(insert, 18, currency);
    sqlite3_bind_int(insert, 19, 30);
    sqlite3_bind_int(insert, 21, 0);
    bind_text(insert, 22, origin);
    // The customer goes first because the address and the value refer to its id. A failure stops
    // the chain and makes run() roll back, so no customer is left with only part of its data.
    return done(insert) && write_address(id, r, nullptr) && write_value(id, variable, r);
  }

  // The stored row's columns where the file gives none.
  bool update_customer(const std::string& id, const ImportRow& r, const std::string& variable) {
    // This statement stays on its row while the update is bound from its columns, so it is reset
    // only after the update has run. A missing row is a failure, which ends the whole import.
    bind_text(stored, 1, id);
    bind_text(stored, 2, company);
    if (sqlite3_step(stored) != SQLITE_ROW) {
      sqlite3_reset(stored);
      return false;
    }
    const std::string display = r.first_name + " " + r.last_name;
    // update parameter <- stored column; -1: the file's value
    static constexpr int from_stored[] = {0, -1, -1, -1, -1, 5, -1, -1, 8, 9, 10, 11, 12, 13, 15, 16, 17, 14};
    // The table's position p stands for parameter p + 1. Position 5 copies stored column 5 into
    // parameter 6, while position 17 copies column 14 into parameter 18, so the two orders differ
    // at the end. Parameters 2 to 5, 7, 8 and 19 to 21 are bound separately below.
    for (int p = 0; p < 18; ++p)
      if (from_stored[p] >= 0) sqlite3_bind_value(update, p + 1, sqlite3_column_value(stored, from_stored[p]));
    bind_text(update, 2, r.first_name);
    bind_text(update, 3, r.last_name);
    bind_text(update, 4, display);
    sqlite3_bind_int(update, 5, 0);
    bind_text(update, 7, r.email);
    bind_text(update, 8, r.phone);
    sqlite3_bind_int(update, 19, 0);
    bind_text(update, 20, id);
    bind_text(update, 21, company);
    const bool updated = done(update);
    sqlite3_reset(stored);
    if (!updated) return false;
    bind_text(address, 1, id);
    // The row stays open through the two writes that follow, since write_address takes columns
    // from it. A customer without a current address is no error; the new address then gets NULL in
    // those columns.
    const bool has_current = sqlite3_step(address) == SQLITE_ROW;
    // Retiring runs before the new address is inserted, so it can only touch addresses that were
    // stored before.
    bind_text(retire, 1, id);
    const bool ok = done(retire) && write_address(id, r, has_current ? address : nullptr);
    sqlite3_reset(address);
    return ok && write_value(id, variable, r);
  }

  // The whole import; answers the rows imported, or -1.
  std::int64_t run(const std::vector<ImportRow>& rows, bool update_matches) {
    // IMMEDIATE takes the write lock at the start, so a competing writer makes the import fail
    // here and not halfway through. Nothing has begun at that point, so there is nothing to roll
    // back.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
    std::int64_t imported = 0;
    bool ok = true;
    // Looked up once for the whole import, since it is the same for all rows.
    std::string variable;
    bind_text(variable_id, 1, company);
    sqlite3_bind_text(variable_id, 2, "customer_tier", -1, SQLITE_STATIC);
    if (sqlite3_step(variable_id) == SQLITE_ROW)
      variable = reinterpret_cast<const char*>(sqlite3_column_text(variable_id, 0));
    sqlite3_reset(variable_id);
    for (const auto& r : rows) {
      // Fresh for each row, because match() compares with what they already hold and a match left
      // from the previous row would be taken for this one. The e-mail and phone queries together
      // give one customer at most.
      std::string id, updated_at;
      match(by_email, company, r.email, id, updated_at);
      match(by_phone, company, r.phone, id, updated_at);
      // A skipped row is not counted, so with "skip" the result is the number of new customers,
      // while with "update" a successful run returns all 5,000.
      if (!id.empty() && !update_matches) continue;
      ok = id.empty() ? insert_customer(r, variable) : update_customer(id, r, variable);
      if (!ok) break;
      ++imported;
    }
    if (ok) {
      // The audit row belongs to the same transaction, so it exists only if the customers do. Its
      // entity id is a new one, as the row stands for the whole import and not for a single
      // customer.
      const std::string audit_id = crypto::uuid_v7(), entity_id = crypto::uuid_v7();
      const std::string count = std::to_string(imported);
      const std::string summary = "Imported " + count + " customers", metadata = "{\"rowCount\":" + count + "}";
      bind_text(audit, 1, audit_id);
      bind_text(audit, 2, company);
      sqlite3_bind_text(audit, 3, "customers", -1, SQLITE_STATIC);
      bind_text(audit, 4, entity_id);
      sqlite3_bind_text(audit, 5, "imported", -1, SQLITE_STATIC);
      bind_text(audit, 6, summary);
      bind_text(audit, 7, metadata);
      ok = done(audit);
    }
    // The rollback also covers a failed COMMIT, which can leave the transaction open and would
    // make the next BEGIN fail.
    if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return -1;
    }
    return imported;
  }
};

// The database as it was before an import: the customers, addresses,
// values and audit rows written since removed, the billing addresses that
// an update retired live again.
struct ImportUndo {
  sqlite3* db;
  // The highest rowid of each table at mark(). SQLite normally gives a new row the highest rowid
  // plus one, so a greater rowid means written since: with a mark of 100,000, the first new
  // customer gets 100,001. Removing the new rows brings the maximum back, so the marks stay good
  // for the next undo.
  std::int64_t customers = 0, addresses = 0, audits = 0;

  // Call once, before the first import; a second call fails because the table already exists. The
  // list of live addresses is needed because a rowid mark cannot tell an address retired by an
  // import from one that was retired before.
  bool mark() {
    return exec("CREATE TABLE bench_live_addresses (address_rowid INTEGER PRIMARY KEY); "
                "INSERT INTO bench_live_addresses SELECT rowid FROM customer_addresses WHERE deleted_at IS NULL") &&
           max_rowid("customers", customers) && max_rowid("customer_addresses", addresses) &&
           max_rowid("audit_logs", audits);
  }
  bool undo() {
    // Without the foreign key checks: each removed customer would make them
    // read every address, whose customer index leaves out retired ones.
    return exec(fmt::format(
        "PRAGMA foreign_keys = OFF; BEGIN IMMEDIATE; "
        "DELETE FROM contact_variable_values WHERE customer_id IN (SELECT id FROM customers WHERE rowid > {0}); "
        "DELETE FROM customer_addresses WHERE rowid > {1}; "
        "UPDATE customer_addresses SET deleted_at = NULL WHERE deleted_at IS NOT NULL AND rowid IN "
        "(SELECT address_rowid FROM bench_live_addresses); "
        "DELETE FROM customers WHERE rowid > {0}; DELETE FROM audit_logs WHERE rowid > {2}; COMMIT; "
        "PRAGMA foreign_keys = ON",
        customers, addresses, audits));
  }

 private:
  bool exec(const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    sqlite3_exec(db, "ROLLBACK; PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return false;
  }
  bool max_rowid(const char* table, std::int64_t& out) {
    sqlite3_stmt* stmt = nullptr;
    // An empty table gives 0, so that all rows added later lie above the mark. The table name is
    // joined into the text because SQL parameters cannot stand for names.
    const std::string sql = std::string("SELECT coalesce(max(rowid), 0) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW;
    if (ok) out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return ok;
  }
};

// Each iteration runs the command, undoes it, runs the raw statements and undoes those, so both
// start from the same rows. The undo calls stay outside both timings, and only the command's time
// is reported to the benchmark.
void BM_CsvImport(benchmark::State& state) {
  const bool update = state.range(0) != 0;
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = stored_customers, .invoices_per_company = 0}, folder, app);
  if (!data) return;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const auto rows = import_rows();
  const std::string company = data->company_ids.front();
  const std::string args =
      nlohmann::json{{"input",
                      {{"companyId", company},
                       {"entity", "customers"},
                       {"csvText", csv_text(rows)},
                       {"skipInvalid", false},
                       {"duplicateStrategy", update ? "update" : "skip"}}}}
          .dump();

  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError("no connection");
  sqlite3* db = (*conn)->handle();
  RawImport raw(db);
  if (!raw.prepared()) return state.SkipWithError(sqlite3_errmsg(db));
  raw.company = company;
  {
    auto currency = db::query_value<std::string>(**conn, "SELECT currency_code FROM companies WHERE id = ?", company);
    auto origin =
        db::query_value<std::string>(**conn, "SELECT value FROM app_settings WHERE key = 'installation_id'");
    // There are two levels to check: the query may fail, or it may find no row. The currency must
    // be there, while a missing installation id is accepted and becomes an empty string.
    if (!currency || !*currency || !origin) return state.SkipWithError("the company could not be read");
    raw.currency = **currency;
    raw.origin = origin->value_or(std::string());
  }
  ImportUndo undo{db};
  if (!undo.mark()) return state.SkipWithError(sqlite3_errmsg(db));

  double command_s = 0, raw_s = 0;
  nlohmann::json answer;
  for (auto _ : state) {
    auto t0 = Clock::now();
    answer = nlohmann::json::parse(bench::call(dispatcher, "csv_import", args));
    const double took = seconds_since(t0);
    if (!undo.undo()) return state.SkipWithError("the import could not be undone");
    t0 = Clock::now();
    const std::int64_t imported = raw.run(rows, update);
    raw_s += seconds_since(t0);
    // The ratio means something only if both sides did the same work, so a different number of
    // imported rows ends the benchmark.
    if (imported != answer["importedCount"].get<std::int64_t>())
      return state.SkipWithError("the raw statements imported another number of rows");
    if (!undo.undo()) return state.SkipWithError("the raw import could not be undone");
    command_s += took;
    state.SetIterationTime(took);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  // The sums are in seconds over all iterations. With 5 iterations, 0.6 s raw and 0.9 s for the
  // command, raw_ms is 0.6 / 5 * 1000 = 120 and ratio is 1.5.
  state.counters["raw_ms"] = raw_s / n * 1000;
  state.counters["ratio"] = raw_s > 0 ? command_s / raw_s : 0;
  state.counters["imported"] = answer["importedCount"].get<double>();
  state.counters["skipped"] = answer["skippedCount"].get<double>();
}
BENCHMARK(BM_CsvImport)->ArgName("update")->DenseRange(0, 1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CsvExport(benchmark::State& state) {
  bench::GeneratedCompany company;
  if (!company.open(state, {.customers_per_company = exported_customers, .invoices_per_company = 0})) return;
  const std::string args =
      nlohmann::json{{"input", {{"companyId", company.company_id}, {"entity", "customers"}, {"format", "csv"}}}}
          .dump();
  auto raw_conn = company.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  bench::PreparedSlots raw((*raw_conn)->handle());
  namespace q = csv_transfer::export_sql;
  const std::vector<std::variant<std::string, std::int64_t>> by_company{company.company_id};
  std::int64_t rows = 0;
  bench::measure_against_raw(
      state,
      [&] {
        // The answer's count is read from its text, to leave the parsing of a
        // large answer out of the command's time.
        const std::string answer = bench::call(*company.dispatcher, "csv_export", args);
        const auto at = answer.rfind("\"rowCount\":");
        // 11 is the length of the searched key with its quotes and colon, and strtoll stops at the
        // first character after the digits: "rowCount":50000} gives 50000. A missing key gives 0,
        // which the next line reports as failure.
        rows = at == std::string::npos ? 0 : std::strtoll(answer.c_str() + at + 11, nullptr, 10);
        return rows > 0;
      },
      [&] {
        return raw.run(0, q::variable_columns, by_company) && raw.run(1, q::customers, by_company) &&
               raw.run(2, q::variable_values, by_company);
      });
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CsvExport)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int bulk_items = 100'000;
// Must divide bulk_items exactly: the loop that builds the files takes this many rows each time
// without checking the end of the list.
constexpr int bulk_file_rows = 5'000;

// The 100,000 items as CSV rows (without the header), in the layout's order.
std::vector<std::string> bulk_item_rows() {
  std::vector<std::string> rows;
  rows.reserve(bulk_items);
  // Ten fields in the order of the header in BM_CsvImportItems100k, with category and tax empty.
  // Item 7,000 becomes BULK-007000 with a price of 1000 + 2000 = 3000 and a cost of 600 + 1000 =
  // 1600.
  for (int n = 0; n < bulk_items; ++n)
    rows.push_back(fmt::format("product,BULK-{:06},Bulk item {},Imported in bulk,Kotak,,{},{},MYR,", n, n,
                               1'000 + n % 5'000, 600 + n % 3'000));
  return rows;
}

void BM_CsvImportItems100k(benchmark::State& state) {
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = 1, .items_per_company = 1, .invoices_per_company = 0}, folder, app);
  if (!data) return;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const std::string company = data->company_ids.front();
  // The unit must exist before either import, since the rows give it by name. In the shell's
  // statement a name that is not found would become a NULL unit.
  if (bench::call(dispatcher, "unit_save",
                  nlohmann::json{{"input", {{"companyId", company}, {"name", "Kotak"}, {"symbol", "ktk"}}}}.dump())
          .empty())
    return state.SkipWithError("the unit is not saved");

  const std::string header = "item_type,sku,name,description,unit,category,selling_price_minor,cost_minor,currency_code,tax";
  const auto rows = bulk_item_rows();
  std::vector<std::string> arguments;
  // Cuts the rows into 20 files, each with its own header, and builds the JSON arguments ahead so
  // that this work is not timed.
  for (int first = 0; first < bulk_items; first += bulk_file_rows) {
    std::string text = header + "\n";
    for (int n = first; n < first + bulk_file_rows; ++n) text += rows[static_cast<std::size_t>(n)] + "\n";
    arguments.push_back(nlohmann::json{{"input",
                                        {{"companyId", company},
                                         {"entity", "items"},
                                         {"csvText", text},
                                         {"skipInvalid", false},
                                         {"duplicateStrategy", "skip"}}}}
                            .dump());
  }
  const std::filesystem::path csv_file = folder.path / "items.csv";
  {
    std::ofstream out(csv_file, std::ios::binary);
    out << header << "\n";
    for (const auto& row : rows) out << row << "\n";
  }
  // The script drops bench_items at its end because .import creates the table from the header line
  // only when it does not exist. If it were left, the next run would add to the old rows and read
  // the header as data.
  const std::filesystem::path script = folder.path / "import.sql";
  {
    std::ofstream out(script, std::ios::binary);
    // With .bail on the shell stops at the first error and exits with a nonzero status, which the
    // loop checks. The imported columns are text, hence the casts of the prices. The SKU key drops
    // hyphens and spaces: BULK-000042 becomes BULK000042.
    out << ".bail on\n"
        << ".import --csv " << csv_file.string() << " bench_items\n"
        << "BEGIN IMMEDIATE;\n"
        << "INSERT INTO items (id, company_id, item_type, product_type, sku, sku_key, sku_key_source, name, "
           "description, unit_id, selling_price_minor, cost_minor, currency_code, is_active, revision, created_at, "
           "updated_at) SELECT lower(hex(randomblob(16))), '"
        << company
        << "', item_type, 'physical', sku, upper(replace(replace(sku, '-', ''), ' ', '')), sku, name, description, "
           "(SELECT u.id FROM units u WHERE u.company_id = '"
        << company
        << "' AND lower(u.name) = lower(b.unit) AND u.deleted_at IS NULL), CAST(selling_price_minor AS INTEGER), "
           "CAST(cost_minor AS INTEGER), currency_code, 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM bench_items b;\n"
        << "COMMIT;\n"
        << "DROP TABLE bench_items;\n";
  }
  const std::string database = (folder.path / "tallowen.sqlite").string();
  // Needs a POSIX shell and sqlite3 on the path. Only standard output is discarded, so error
  // messages still appear.
  const std::string shell = "sqlite3 '" + database + "' < '" + script.string() + "' > /dev/null";

  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError("no connection");
  sqlite3* db = (*conn)->handle();
  std::int64_t items_mark = 0, audits_mark = 0;
  auto max_rowid = [&](const char* table, std::int64_t& out) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT coalesce(max(rowid), 0) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW;
    if (ok) out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return ok;
  };
  if (!max_rowid("items", items_mark) || !max_rowid("audit_logs", audits_mark))
    return state.SkipWithError(sqlite3_errmsg(db));
  // Same method as ImportUndo, with fewer steps: a "skip" import of new SKUs only adds rows, so
  // deleting everything above the two marks is enough.
  auto undo = [&] {
    const std::string sql = fmt::format(
        "PRAGMA foreign_keys = OFF; BEGIN IMMEDIATE; DELETE FROM items WHERE rowid > {0}; DELETE FROM audit_logs "
        "WHERE rowid > {1}; COMMIT; PRAGMA foreign_keys = ON",
        items_mark, audits_mark);
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  // A failed query gives 0, which differs from bulk_items and so ends the benchmark like a wrong
  // count.
  auto count_items = [&] {
    std::int64_t rowid = 0;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM items WHERE sku LIKE 'BULK-%'", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      rowid = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return rowid;
  };

  double command_s = 0, shell_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::int64_t imported = 0;
    for (const auto& args : arguments)
      imported += nlohmann::json::parse(bench::call(dispatcher, "csv_import", args))["importedCount"].get<std::int64_t>();
    const double took = seconds_since(t0);
    // Checks both the sum of the 20 answers and the rows really stored, so an answer that only
    // claims success does not pass.
    if (imported != bulk_items || count_items() != bulk_items) return state.SkipWithError("not every item was imported");
    if (!undo()) return state.SkipWithError("the import could not be undone");

    t0 = Clock::now();
    // The time includes starting the shell, reading the CSV file and dropping the helper table, so
    // it is the cost of the whole import as a user of the shell would see it.
    const int status = std::system(shell.c_str());
    shell_s += seconds_since(t0);
    if (status != 0 || count_items() != bulk_items) return state.SkipWithError("the sqlite3 shell's import failed");
    if (!undo()) return state.SkipWithError("the shell's import could not be undone");
    command_s += took;
    state.SetIterationTime(took);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["sqlite_import_ms"] = shell_s / n * 1000;
  state.counters["ratio"] = shell_s > 0 ? command_s / shell_s : 0;
  // A constant is enough here, because an iteration with any other number of items has already
  // ended the benchmark.
  state.counters["imported"] = bulk_items;
}
BENCHMARK(BM_CsvImportItems100k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
