// Cost of the single-record reads and the writes of the invoice and payment
// screens on generated companies: each command through the dispatcher
// against the same answer's statements run raw on another connection of the
// same pool (the writes in a transaction of their own, as the command).
//
// Workloads:
// - document_get of one invoice with its line, among 100,000 and 1,000,000
//   invoices, against its head and lines read by id;
// - customer_credit_get of the customer with the most posted payments, among
//   100,000 invoices and their payments, against the two sums;
// - document_issue of one draft invoice (about 120 among 100,000), against its
//   status update, audit row
//   and read-back;
// - document_archive_many of 100 invoices, against the 100 updates and audit
//   rows;
// - payment_bulk_update of the method of 100 payments, against the 100 updates
//   and audit rows.
// The writes run on a copy of the generated data; each call takes documents
// or payments no call took before. Reported per workload: the command's time
// per call (the benchmark's time) and the counters raw_ms (the statements
// alone) and ratio (command / raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/crypto/ids.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;
using Values = std::vector<std::variant<std::string, std::int64_t>>;

// Invoices of one line each, as the invoice list's benchmark has them.
bench::DataSize invoices_only(int invoices) {
  // Customers and items stay fixed while invoices grow, so the average rises from 20 invoices per
  // customer at 100,000 to 200 at 1,000,000. Designated initializers must follow the order in
  // which the members are declared.
  return {.customers_per_company = 5'000,
          .items_per_company = 200,
          .invoices_per_company = invoices,
          .quotes_per_company = 0,
          .payments_for_paid_invoices = false,
          .expenses_per_company = 0,
          .max_lines_per_document = 1};
}

// Invoices with their payments, as the payment dialogs' benchmark has them.
constexpr bench::DataSize invoices_and_payments = {.companies = 1, .invoices_per_company = 100'000, .years = 3};

// Rows of the first column of a statement bound with the company.
std::vector<std::pair<std::string, std::int64_t>> rows_of(sqlite3* db, const std::string& sql,
                                                          const std::string& company) {
  // The statement must take the company as ?1 and yield a text and then an integer. A statement
  // that cannot be prepared gives an empty result, just as one without rows does, and the callers
  // treat both as nothing to work on.
  std::vector<std::pair<std::string, std::int64_t>> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return rows;
  // SQLITE_TRANSIENT has SQLite take its own copy of the text, so the binding does not depend on
  // the caller's string.
  sqlite3_bind_text(stmt, 1, company.data(), static_cast<int>(company.size()), SQLITE_TRANSIENT);
  // The first column must not be NULL, since a string is built from its pointer. The pointer is
  // valid only until the next step, so the text is copied into the vector at once. An error ends
  // the loop as the last row does.
  while (sqlite3_step(stmt) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int64(stmt, 1));
  sqlite3_finalize(stmt);
  return rows;
}

// Callers bind, in this order, a new id, the company, the kind of record, the record's id, the
// action and the summary. The writes share this text, so a change of order here must be made in
// each of their value lists.
constexpr const char* audit_sql =
    "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, metadata_json, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, CURRENT_TIMESTAMP)";

// One invoice is chosen before the timing and read again in every iteration, so the figures
// describe repeated reads of the same rows, not first reads from disk.
void BM_DocumentGet(benchmark::State& state) {
  bench::GeneratedCompany company;
  if (!company.open(state, invoices_only(static_cast<int>(state.range(0))))) return;
  auto raw_conn = company.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  // Skips 4242 live invoices and takes the next by rowid, so the record is not the first of the
  // table and is the same one for the same data. The constant 0 is there because rows_of reads a
  // second column.
  const auto picked = rows_of((*raw_conn)->handle(),
                              "SELECT id, 0 FROM invoices WHERE company_id = ?1 AND deleted_at IS NULL "
                              "ORDER BY rowid LIMIT 1 OFFSET 4242",
                              company.company_id);
  if (picked.empty()) return state.SkipWithError("no invoice to read");
  // A reference into picked, which must outlive the measurement because the raw lambda reads the
  // id through it.
  const std::string& id = picked.front().first;
  const std::string arguments =
      nlohmann::json{{"kind", "invoice"}, {"companyId", company.company_id}, {"documentId", id}}.dump();
  bench::PreparedSlots raw((*raw_conn)->handle());
  bench::measure_against_raw(
      state, [&] { return bench::answer_of(*company.dispatcher, "document_get", arguments).kind ==
                          cmd::CommandAnswer::Kind::Success; },
      [&] {
        // The two statements use different slot numbers so that each keeps its own prepared
        // statement across iterations. The lines are read only if the head's run succeeded.
        return raw.run(0, "SELECT * FROM invoices WHERE id = ?1 AND company_id = ?2 AND deleted_at IS NULL",
                       {id, company.company_id}) &&
               raw.run(1, "SELECT * FROM invoice_items WHERE invoice_id = ?1 ORDER BY position, id", {id});
      });
}
BENCHMARK(BM_DocumentGet)->ArgName("invoices")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

// The busiest pair of customer and currency is chosen, which makes the payment sum cover as many
// rows as this data offers for one call.
void BM_CustomerCreditGet(benchmark::State& state) {
  bench::GeneratedCompany company;
  if (!company.open(state, invoices_and_payments)) return;
  auto raw_conn = company.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  sqlite3* db = (*raw_conn)->handle();
  // rows_of returns one text per row, so the two ids travel as one, joined by character 31.
  // Grouping by currency too means the count is for one currency, not for all of a customer's
  // payments.
  const auto picked = rows_of(db,
                              "SELECT customer_id || char(31) || currency_code, count(*) FROM payments WHERE "
                              "company_id = ?1 AND customer_id IS NOT NULL AND status = 'posted' AND deleted_at IS "
                              "NULL GROUP BY customer_id, currency_code ORDER BY 2 DESC LIMIT 1",
                              company.company_id);
  if (picked.empty()) return state.SkipWithError("no customer with payments");
  const std::string& key = picked.front().first;
  // Character 31 is \x1f, the separator written by the query. A key of "c1", separator, "MYR" has
  // it at position 2, so the customer is the first two characters and the currency starts at
  // position 3.
  const std::string customer = key.substr(0, key.find('\x1f'));
  const std::string currency = key.substr(key.find('\x1f') + 1);
  const std::string arguments =
      nlohmann::json{{"companyId", company.company_id}, {"customerId", customer}, {"currencyCode", currency}}.dump();
  bench::PreparedSlots raw(db);
  // The order matches ?1, ?2 and ?3 in both sums, which is why one list serves them both.
  const Values values{company.company_id, customer, currency};
  bench::measure_against_raw(
      state, [&] { return bench::answer_of(*company.dispatcher, "customer_credit_get", arguments).kind ==
                          cmd::CommandAnswer::Kind::Success; },
      [&] {
        // A sum over no rows is NULL in SQL; coalesce turns it into 0. A payment of 500 with 300
        // allocated adds 200 to the first sum.
        return raw.run(0,
                       "SELECT coalesce(sum(amount_minor - allocated_minor), 0) FROM payments WHERE company_id = ?1 "
                       "AND customer_id = ?2 AND currency_code = ?3 AND status = 'posted' AND deleted_at IS NULL",
                       values) &&
               raw.run(1,
                       "SELECT coalesce(sum(available_minor), 0) FROM credit_notes WHERE company_id = ?1 AND "
                       "customer_id = ?2 AND currency_code = ?3 AND status IN ('issued', 'partially_applied') AND "
                       "deleted_at IS NULL",
                       values);
      });
  // The selecting query and the first sum filter alike, so this count is the number of payments
  // that sum adds up. It helps to read the time, which depends on it.
  state.counters["payments"] = static_cast<double>(picked.front().second);
}
BENCHMARK(BM_CustomerCreditGet)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A write measured against its raw statements: each call of the command and
// each raw run takes the next `per_call` rows of `rows`, the command's from
// the front, the raw's from the back.
template <class Command, class Raw>
void measure_write(benchmark::State& state, std::vector<std::pair<std::string, std::int64_t>> rows,
                   std::size_t per_call, sqlite3* db, Command&& command, Raw&& raw) {
  // Rows from front up to, but not including, back are still free. The two sides close in from
  // opposite ends and never share a row: a write raises the revision, so a second write with the
  // revision read earlier would no longer match.
  std::size_t front = 0, back = rows.size();
  using Clock = std::chrono::steady_clock;
  double command_seconds = 0, raw_seconds = 0;
  for (auto _ : state) {
    // Both sides need a full batch. With 100 per call, 199 free rows stop the run and 200 are
    // enough; this also keeps the iterators below inside the vector and the batches apart.
    if (back - front < 2 * per_call) return state.SkipWithError("no rows left to write");
    // The batches are copied before the clock starts, so the copying counts for neither side.
    std::vector<std::pair<std::string, std::int64_t>> mine(rows.begin() + front, rows.begin() + front + per_call);
    std::vector<std::pair<std::string, std::int64_t>> theirs(rows.begin() + back - per_call, rows.begin() + back);
    front += per_call;
    back -= per_call;
    // The command has answered before the raw transaction begins. Running them in turn matters
    // because SQLite lets only one connection write at a time.
    const auto t0 = Clock::now();
    if (!command(mine)) return state.SkipWithError("the command failed");
    const auto t1 = Clock::now();
    // IMMEDIATE takes the write lock at the start instead of at the first update, so waiting for
    // it cannot arise halfway through the batch.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // COMMIT lies inside the timed span because making the changes durable is part of a write's
    // cost. If a raw statement fails, it is not reached, so a partial batch is not committed.
    const bool ok = raw(theirs) && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const auto t2 = Clock::now();
    if (!ok) {
      // Ends the failed transaction before the benchmark leaves, so the connection does not keep
      // the write lock.
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return state.SkipWithError(sqlite3_errmsg(db));
    }
    command_seconds += std::chrono::duration<double>(t1 - t0).count();
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the command's time goes to the benchmark, which is why these benchmarks are registered
    // with UseManualTime; the raw time appears in the counters alone.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // With no iterations there is nothing to average, and the return avoids a division by zero. For
  // 50 iterations, 0.3 s of command and 0.1 s of raw time give raw_ms 2 and ratio 3.
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["raw_ms"] = raw_seconds / n * 1000;
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
}

// Issuing uses up a draft, so the list of drafts read here before the loop limits how many
// iterations are possible.
void BM_DocumentIssue(benchmark::State& state) {
  bench::WritableCompany target;
  if (!target.open(state, invoices_only(100'000))) return;
  const std::string& company = target.company_id;
  sqlite3* db = (*target.raw_conn)->handle();
  cmd::Dispatcher& dispatcher = *target.dispatcher;
  auto drafts = rows_of(db,
                        "SELECT id, revision FROM invoices WHERE company_id = ?1 AND status = 'draft' AND "
                        "deleted_at IS NULL AND archived_at IS NULL ORDER BY rowid",
                        company);
  bench::PreparedSlots raw(db);
  measure_write(
      state, std::move(drafts), 1, db,
      [&](const auto& mine) {
        // Batches hold one row here, so the first is the whole batch. The revision read with the
        // id goes along, as the command's input carries both.
        const auto& [id, revision] = mine.front();
        const std::string arguments = nlohmann::json{
            {"input", {{"companyId", company}, {"kind", "invoice"}, {"documentId", id}, {"revision", revision}}}}
                                          .dump();
        return bench::answer_of(dispatcher, "document_issue", arguments).kind == cmd::CommandAnswer::Kind::Success;
      },
      [&](const auto& theirs) {
        const auto& [id, revision] = theirs.front();
        // The revision and status conditions make the update apply only to the draft as it was
        // listed. The read-back runs in the same transaction and therefore sees the new status
        // before it is committed.
        return raw.run(0,
                       "UPDATE invoices SET status = 'issued', issued_at = CURRENT_TIMESTAMP, revision = revision + "
                       "1, updated_at = CURRENT_TIMESTAMP WHERE id = ?1 AND company_id = ?2 AND revision = ?3 AND "
                       "status = 'draft' AND deleted_at IS NULL",
                       {id, company, revision}) &&
               raw.run(1, audit_sql, {crypto::uuid_v7(), company, "invoice", id, "issued", "Invoice issued"}) &&
               raw.run(2, "SELECT * FROM invoices WHERE id = ?1 AND company_id = ?2", {id, company}) &&
               raw.run(3, "SELECT * FROM invoice_items WHERE invoice_id = ?1 ORDER BY position, id", {id});
      });
}
// The count is fixed because each iteration uses up two drafts, one for each side: 50 iterations
// need 100. A count chosen by the library could run past the drafts there are.
BENCHMARK(BM_DocumentIssue)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DocumentArchiveMany(benchmark::State& state) {
  bench::WritableCompany target;
  if (!target.open(state, invoices_only(100'000))) return;
  const std::string& company = target.company_id;
  sqlite3* db = (*target.raw_conn)->handle();
  cmd::Dispatcher& dispatcher = *target.dispatcher;
  // Archived invoices are left out because the raw update requires archived_at to be NULL. The
  // revisions stay valid through the loop since each row is handed out once.
  auto invoices = rows_of(db,
                          "SELECT id, revision FROM invoices WHERE company_id = ?1 AND deleted_at IS NULL AND "
                          "archived_at IS NULL ORDER BY rowid",
                          company);
  bench::PreparedSlots raw(db);
  measure_write(
      state, std::move(invoices), 100, db,
      [&](const auto& mine) {
        nlohmann::json documents = nlohmann::json::array();
        // A list of key and value pairs becomes a JSON object, so each invoice is one element with
        // its own revision, and the whole batch goes out in a single call.
        for (const auto& [id, revision] : mine) documents.push_back({{"documentId", id}, {"revision", revision}});
        const std::string arguments =
            nlohmann::json{{"input", {{"companyId", company}, {"kind", "invoice"}, {"documents", documents}}}}.dump();
        return bench::answer_of(dispatcher, "document_archive_many", arguments).kind ==
               cmd::CommandAnswer::Kind::Success;
      },
      [&](const auto& theirs) {
        // Two statements per invoice make 200 in one transaction. The first that fails ends the
        // batch, and measure_write then rolls back the invoices already changed.
        for (const auto& [id, revision] : theirs)
          if (!raw.run(0,
                       "UPDATE invoices SET archived_at = CURRENT_TIMESTAMP, revision = revision + 1, updated_at = "
                       "CURRENT_TIMESTAMP WHERE id = ?1 AND company_id = ?2 AND revision = ?3 AND archived_at IS "
                       "NULL AND deleted_at IS NULL",
                       {id, company, revision}) ||
              !raw.run(1, audit_sql, {crypto::uuid_v7(), company, "invoice", id, "archived", "Document archived"}))
            return false;
        return true;
      });
}
// Fifty iterations with 100 invoices for each side take 10,000 rows, a tenth of the company's
// 100,000 invoices.
BENCHMARK(BM_DocumentArchiveMany)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaymentBulkUpdate(benchmark::State& state) {
  bench::WritableCompany target;
  if (!target.open(state, invoices_and_payments)) return;
  const std::string& company = target.company_id;
  sqlite3* db = (*target.raw_conn)->handle();
  cmd::Dispatcher& dispatcher = *target.dispatcher;
  // The raw update does not test archived_at, so it is this query that keeps archived payments out
  // of both sides.
  auto payments = rows_of(db,
                          "SELECT id, revision FROM payments WHERE company_id = ?1 AND status = 'posted' AND "
                          "deleted_at IS NULL AND archived_at IS NULL ORDER BY rowid",
                          company);
  bench::PreparedSlots raw(db);
  measure_write(
      state, std::move(payments), 100, db,
      [&](const auto& mine) {
        nlohmann::json selection = nlohmann::json::array();
        // Each payment carries its own revision, while the new method is given once for the whole
        // selection.
        for (const auto& [id, revision] : mine) selection.push_back({{"paymentId", id}, {"revision", revision}});
        const std::string arguments =
            nlohmann::json{{"input", {{"companyId", company}, {"payments", selection}, {"method", "cheque"}}}}.dump();
        return bench::answer_of(dispatcher, "payment_bulk_update", arguments).kind ==
               cmd::CommandAnswer::Kind::Success;
      },
      [&](const auto& theirs) {
        // The method is written into the SQL text, so only id, company and revision are bound anew
        // per payment. It must stay the same value as in the command's input, or the two sides
        // would write different data.
        for (const auto& [id, revision] : theirs)
          if (!raw.run(0,
                       "UPDATE payments SET method = 'cheque', revision = revision + 1, updated_at = "
                       "CURRENT_TIMESTAMP WHERE id = ?1 AND company_id = ?2 AND revision = ?3 AND status = 'posted' "
                       "AND deleted_at IS NULL",
                       {id, company, revision}) ||
              !raw.run(1, audit_sql, {crypto::uuid_v7(), company, "payment", id, "updated", "Payment updated"}))
            return false;
        return true;
      });
}
// As each side takes 100 payments per iteration, the company must have at least 10,000 posted ones
// for the run to finish.
BENCHMARK(BM_PaymentBulkUpdate)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
