#pragma once
// Generated business data for the benchmarks: realistic companies of a chosen
// size, written straight into a database that the program's own database
// start created and migrated, and cached between runs.
//
//   auto data = bench::generated_database({.companies = 10, .invoices_per_company = 100'000});
//   if (!data) { state.SkipWithError(data.error().diagnostic().c_str()); return; }
//   auto pool = bench::open_generated_pool(*data);   // read-only use
//   ... data->company_ids.front() is the active company ...
//
// What each company holds (all of it is reproducible from the size and seed):
// - the company itself, made by the program's company creation (settings,
//   a 6% exclusive default tax, the four number sequences); the first company
//   is in MYR, the others in USD, EUR, SGD, GBP, JPY, AUD, KWD in turn, and
//   the first company is the active one;
// - customers (people and businesses) with a billing address, every third
//   with a shipping address too, and a value of the contact custom field
//   "Customer tier" for most of them; about one in ten pays in a foreign
//   currency, one in a hundred is deleted and two in a hundred archived;
// - catalogue items (products and services) priced in the company's currency;
// - invoices spread evenly over `years` years ending with the day of
//   generation, numbered from the company's invoice sequence, with 1 to
//   `max_lines_per_document` lines worked out by the program's calculator;
//   statuses follow the age: old invoices are mostly paid, with some overdue,
//   partly paid and void ones; recent ones are issued, paid or still drafts;
//   one in two hundred is deleted; invoices to foreign-currency customers are
//   in the customer's currency;
// - quotes spread the same way, with lines, in every quote status but
//   'converted';
// - payments: one posted payment, allocated in full, for each invoice with
//   money paid on it (the whole total for paid invoices, part of it for
//   partly paid ones) unless `payments_for_paid_invoices` is false; when
//   `payments_per_company` asks for more, the rest are posted payments on
//   account (not allocated), and one in fifty of those is reversed;
// - a credit note (issued, one line, not yet applied) for one invoice in a
//   hundred;
// - expenses with vendors and categories, some billable, some in a foreign
//   currency, one in a hundred deleted;
// - when asked for, an operations history: stock, projects with time entries
//   and reminders (see DataSize).
//
// The sequences' next values are moved past the generated numbers, so a
// benchmark that creates documents gets fresh numbers.
//
// Cache: the file lives in the benchmark data folder (the environment
// variable TALLOWEN_BENCH_DATA_DIR, else `bench-data` in the build folder),
// named after the size, the generator version, the month of generation and
// the schema steps the program carries. A file of the same size made by
// another generator version, in another month or by a build with other
// schema steps is replaced. A generation is written to a temporary file and
// renamed when complete, so an interrupted run leaves no half database.
// Processes generating at once each write a temporary file of their own,
// which no other one removes (support/generated_files.hpp).
//
// Threads: safe to call from several threads (a process-wide lock serialises
// generation). Every failure is answered as the application error; nothing
// aborts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "domain/app_error.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::bench {

// The size of the generated data. Every count is per company; -1 means the
// default derived from the invoice count.
struct DataSize {
  int companies = 1;                  // 1 to 1,000
  int customers_per_company = 1'000;  // 1 or more
  int items_per_company = 500;        // 1 or more
  int invoices_per_company = 1'000;   // 0 or more
  int quotes_per_company = -1;        // -1: a fifth of the invoices
  // -1: one per invoice with money paid on it (about seven in ten). A larger
  // count adds payments on account up to it; a smaller one is raised to that
  // number, since every paid amount is backed by a payment.
  int payments_per_company = -1;
  // false leaves out the payments (and their allocations) of the invoices
  // with money paid on them, which then back no paid amount: the invoices
  // keep their paid amounts, balances and statuses, and payments_per_company
  // counts the payments on account alone. For benchmarks that read the
  // invoices alone, whose data is then about half as large and quicker to
  // generate.
  bool payments_for_paid_invoices = true;
  int expenses_per_company = -1;  // -1: a quarter of the invoices
  int years = 5;                  // 1 to 50: the span of the document dates, ending today
  int max_lines_per_document = 5;  // 1 to 50
  std::uint64_t seed = 1;

  // The operations history, none unless asked for (the sizes without it name
  // the same data as before it existed):
  // - stock: every product tracked with a reorder level, an opening movement
  //   each, a movement out for each product line of every issued invoice,
  //   and a closing count that leaves about one product in twenty at or
  //   below its reorder level;
  bool stock_ledger = false;
  // - projects (0 to 100,000; one in ten archived, a third with a customer)
  //   with time entries spread over them and over the years (0 or more; one
  //   in ten not billable, most of those older than two months billed on an
  //   invoice, one timer left running for ten hours), and one expense in
  //   five on a project (one in five of the billable ones billed);
  int projects_per_company = 0;
  int time_entries_per_company = 0;
  // - active reminder rules (0 to 5: 3 days before the due date, on it, a
  //   week, two weeks and a month after it) with their delivered reminders:
  //   one per rule for every issued invoice whose day has come while it was
  //   unpaid, those before the due date for the paid ones too; the company
  //   is recorded as evaluated through the day of generation.
  int reminder_rules_per_company = 0;
};

struct GeneratedDatabase {
  std::filesystem::path path;
  // The companies in the order they were made; the first is the active one.
  std::vector<std::string> company_ids;
};

// The cached database of that size, generated first when the cache has none.
// A size outside the ranges above is the validation error on its field.
Result<GeneratedDatabase> generated_database(const DataSize& size);

// A pool on the generated database, opened by the program's database start.
// For benchmarks that only read: what is written stays in the cache.
Result<std::shared_ptr<db::Pool>> open_generated_pool(const GeneratedDatabase& data, db::PoolOptions options = {});

// The folder that holds the cached databases.
std::filesystem::path generated_data_dir();

}  // namespace tallowen::bench
