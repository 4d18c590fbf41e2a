/*
 * Builds SQLite databases of invented companies for the benchmarks and keeps them in a cache
 * folder, one file per size, month and schema. generated_database checks the size, looks in
 * memory, then on disk, and only when both lack the file generates it as a scratch file that is
 * renamed into place. generate creates the companies through the application's own code, then lets
 * one CompanyWriter per company insert the rest through shared prepared statements. The writer's
 * steps feed each other through its vectors and counters, so their order matters. Amounts are in
 * minor currency units and quantities in thousandths throughout.
 */
#include "support/data_generator.hpp"

#include <fmt/format.h>
#include <malloc.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <variant>

#include "application/companies/companies.hpp"
#include "application/financial_common/document_numbers.hpp"
#include "application/reminders/reminders.hpp"
#include "domain/invoice/calculator.hpp"
#include "domain/money/currency.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/migrations.hpp"
#include "support/generated_files.hpp"

#ifndef TALLOWEN_BENCH_DATA_DIR
// Used when the build defines no folder. The path is relative, so the cache lands under the
// directory the benchmark is started from.
#define TALLOWEN_BENCH_DATA_DIR "bench-data"
#endif

namespace tallowen::bench {

namespace {

// Raise when the generated rows change, so that cached files are replaced.
constexpr int generator_version = 2;

namespace chr = std::chrono;

// Handed out in turn by company number, so the ninth company starts again at MYR. The list mixes
// currencies without decimals (JPY), with two (MYR) and with three (KWD), which is why amounts
// below are scaled by unit_ and not by a fixed 100.
constexpr std::array company_currencies = {"MYR", "USD", "EUR", "SGD", "GBP", "JPY", "AUD", "KWD"};
// A draw from this list can hit the company's own currency, so somewhat fewer customers end up
// foreign than the percentage at the call suggests.
constexpr std::array foreign_currencies = {"USD", "EUR", "SGD", "GBP", "JPY", "AUD", "THB", "IDR"};
constexpr std::array first_names = {"Aisyah", "Daniel", "Mei Ling", "Arjun",  "Siti",   "James", "Nurul",
                                    "Wei Jie", "Priya",  "Ahmad",    "Sarah",  "Kumar",  "Li Na", "Hafiz",
                                    "Emily",  "Farid",  "Grace",    "Ravi",   "Yusuf",  "Chloe"};
constexpr std::array last_names = {"Tan",    "Lim",   "Abdullah", "Wong", "Rahman", "Lee",     "Ng",
                                   "Ismail", "Singh", "Chen",     "Ong",  "Hassan", "Fernandez", "Goh",
                                   "Yap",    "Teo",   "Kaur",     "Ali",  "Chua",   "Smith"};
constexpr std::array business_words = {"Harbour", "Summit",  "Lotus", "Meranti", "Orchid", "Pinnacle", "Cedar",
                                       "Horizon", "Seri",    "Jade",  "Kinabalu", "Pearl", "Tiger",    "Bayan"};
constexpr std::array business_kinds = {"Trading", "Logistics", "Consulting", "Engineering", "Foods",
                                       "Studio",  "Holdings",  "Ventures",   "Supplies",    "Clinic"};
constexpr std::array business_forms = {"Sdn Bhd", "Enterprise", "Pte Ltd", "Ltd", "PLT"};
constexpr std::array cities = {"Kuala Lumpur", "Petaling Jaya", "Penang", "Johor Bahru", "Ipoh",
                               "Kuching",      "Kota Kinabalu", "Melaka", "Singapore",   "Shah Alam"};
constexpr std::array streets = {"Jalan Ampang", "Jalan Tun Razak", "Lorong Maarof", "Jalan Bukit Bintang",
                                "Persiaran Gurney", "Jalan Sultan Ismail", "Orchard Road", "Jalan Kuching"};
constexpr std::array products = {"Office chair", "Standing desk", "Monitor arm",   "Printer toner",
                                 "Network cable", "Label printer", "Barcode scanner", "Paper A4 ream",
                                 "Coffee beans", "Water filter",  "LED panel",     "Safety helmet"};
constexpr std::array services = {"Consulting hour", "Site visit", "Installation", "Monthly support",
                                 "Design work",     "Training day", "Audit",      "Delivery"};
// write_expenses picks a category with below(6), so that number has to change together with the
// length of this list.
constexpr std::array expense_categories = {"Rent", "Utilities", "Travel", "Software", "Supplies", "Marketing"};
// Repeating an entry gives it weight: pick is uniform over positions, so a bank transfer comes up
// two times in six and each other method once.
constexpr std::array payment_methods = {"bank_transfer", "bank_transfer", "cash", "card", "cheque", "e_wallet"};
// Weighted the same way: half of the customers get 30 days.
constexpr std::array terms_days = {14, 30, 30, 30, 45, 60};
// The quotes are part of the values, because they go into value_json, where a string must be a
// JSON string. Bronze fills two of four places and so is drawn half the time.
constexpr std::array tiers = {"\"Gold\"", "\"Silver\"", "\"Bronze\"", "\"Bronze\""};

// A small, fast, reproducible generator (splitmix64).
class Random {
 public:
  // The same seed gives the same run of numbers. Row ids are outside of this, as they come from
  // crypto::uuid_v7.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Each call moves the state on by one fixed step and mixes the result. One draw added or left
  // out therefore changes the values that follow it, and a change of that kind calls for a new
  // generator_version.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to bound - 1.
  std::int64_t below(std::int64_t bound) { return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(bound)); }
  // Both ends are included: between(5, 7) is 5 + below(3), so 5, 6 or 7. The high end must not be
  // less than the low one, since a bound of zero would divide by zero in below.
  std::int64_t between(std::int64_t low, std::int64_t high) { return low + below(high - low + 1); }
  // percent(40) holds for the draws 0 to 39 out of 0 to 99; percent(0) never holds and
  // percent(100) always does.
  bool percent(int p) { return below(100) < p; }
  template <class Array>
  auto pick(const Array& a) {
    // The element is returned by value, and the array must not be empty, because its size is the
    // bound given to below.
    return a[static_cast<std::size_t>(below(static_cast<std::int64_t>(a.size())))];
  }

 private:
  std::uint64_t state_;
};

using Day = chr::sys_days;

// Zero-padded year, month and day, so that comparing the texts in SQL orders them as dates.
std::string iso(Day day) {
  const chr::year_month_day ymd{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}
// Takes seconds since midnight: 30,600 becomes 08:30:00. The hour is taken modulo 24 while the day
// stays as given, so a count of 86,400 or more wraps round and does not move on to the next date.
std::string stamp(Day day, std::int64_t seconds) {
  return fmt::format("{} {:02}:{:02}:{:02}", iso(day), seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
}
int year_of(Day day) { return static_cast<int>(chr::year_month_day{day}.year()); }

// The calendar day in the machine's time zone, not in UTC. generated_database asks once and passes
// the day down, so a run that crosses midnight still uses one date throughout.
Day local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Day{chr::year{local.tm_year + 1900} / chr::month{static_cast<unsigned>(local.tm_mon + 1)} /
             chr::day{static_cast<unsigned>(local.tm_mday)}};
}

// The message must be fetched before another call on the same connection replaces it. A null
// handle is reported as lack of memory, which is the case in which SQLite cannot hand out a handle
// at all.
AppError sqlite_failure(sqlite3* db, std::string_view what) {
  return AppError::database(fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared INSERT, bound and run once per row. Texts are bound without a
// copy: the values outlive the step, which ends before run() returns.
class Insert {
 public:
  using Value = std::variant<std::int64_t, std::string_view, std::nullptr_t>;

  // A constructor cannot answer a Status, so a failed prepare is kept in error_ and returned by
  // each later run(). The persistent flag tells SQLite that the statement will be kept and reused
  // many times.
  Insert(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                           nullptr) != SQLITE_OK)
      error_ = sqlite_failure(db, fmt::format("prepare {}", sql.substr(0, 40)));
  }
  // Finalizing a null statement does nothing, so this also holds after a failed prepare.
  ~Insert() { sqlite3_finalize(stmt_); }
  // Copying is ruled out because two owners would finalize the same statement.
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  // Values are matched to the placeholders by position alone. Pass one for each: a surplus value
  // fails at the bind, but a missing one goes unnoticed when the statement has run before, since
  // sqlite3_reset keeps old bindings and the previous row's value would be used again.
  Status run(std::initializer_list<Value> values) {
    if (error_) return fail(*error_);
    int index = 0;
    for (const auto& v : values) {
      // Incremented before the bind because SQLite numbers its parameters from 1.
      ++index;
      int rc = SQLITE_OK;
      // SQLITE_STATIC makes SQLite keep only the pointer to a text. Temporaries built inside the
      // braces of a run() call live until that full expression ends, which is after the step, so a
      // fmt::format result may be passed directly.
      if (const auto* n = std::get_if<std::int64_t>(&v))
        rc = sqlite3_bind_int64(stmt_, index, *n);
      else if (const auto* t = std::get_if<std::string_view>(&v))
        rc = sqlite3_bind_text64(stmt_, index, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
      else
        rc = sqlite3_bind_null(stmt_, index);
      if (rc != SQLITE_OK) return fail(sqlite_failure(db_, "bind"));
    }
    const int rc = sqlite3_step(stmt_);
    // Reset before the result is looked at, so that the statement is ready for the next row even
    // after a failure. The reset reports the step's error once more, so the message read below
    // still belongs to the insert.
    sqlite3_reset(stmt_);
    // An INSERT returns no rows, so SQLITE_DONE is the one successful outcome.
    if (rc != SQLITE_DONE) return fail(sqlite_failure(db_, "insert"));
    return {};
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::optional<AppError> error_;
};

// The value is a view into the string held by the optional, so pass a variable that outlives the
// run() call. An absent text becomes SQL NULL, not an empty string.
Insert::Value text_or_null(const std::optional<std::string>& s) {
  if (!s) return nullptr;
  return std::string_view(*s);
}

// Numbers one kind of document for one company. generate fills the format from the company's row
// and, when all rows are written, reads `used` to store where the program should go on.
struct Sequence {
  std::string prefix;
  std::string suffix;
  int padding = 5;
  bool reset_yearly = true;
  std::map<int, std::int64_t> used;  // year -> last value

  std::string next(int year) {
    // A missing key starts at zero, so the first number is 1. With a yearly reset each year counts
    // on its own: two documents in one year get 1 and 2, and the first of the next year gets 1
    // again. Without it, all years share key 0.
    const std::int64_t value = ++used[reset_yearly ? year : 0];
    return financial_common::format_document_number(prefix, suffix, padding, value, year, reset_yearly);
  }
};

// What later documents need from a customer: the id to refer to, and the name, address and email
// that are copied into each document as snapshots.
struct Customer {
  std::string id;
  std::string name;
  std::string currency;
  std::string address;
  std::optional<std::string> email;
  int terms = 30;
};

// Kept in memory after its row is written, so that document lines can be priced and stock levels
// followed without reading the database back.
struct Item {
  std::string id;
  std::string name;
  bool service = false;
  // In minor units, scaled by the company's unit_.
  std::int64_t price = 0;
  // With a stock ledger (products only): the reorder level and the level so far.
  std::int64_t reorder_level = 0;
  // In thousandths, like the quantities of the lines. It equals the sum of the item's movements
  // written so far, so each movement has to be reflected here as well.
  std::int64_t level = 0;
};

// An issued invoice, as the reminders of the operations history need it.
struct IssuedInvoice {
  std::string id;
  std::string number;
  std::string customer_name;
  Day due;
  // True while a balance is left to pay; write_reminders then also writes the reminders that fall
  // after the due day.
  bool open = false;
};

// Every statement the generator writes with, in one place.
struct Statements {
  // Prepares against tables that must already exist, so the schema has to be in place first. Some
  // columns are filled by literals in the SQL and take no value in run(): invoice_items names 20
  // columns but has 18 placeholders, because quantity_scale and tax_calculation_type are fixed.
  // The invoice and quote line statements take the same 18 values in the same order, which lets
  // write_lines serve both.
  explicit Statements(sqlite3* db)
      : customer(db,
                 "INSERT INTO customers (id, company_id, customer_type, display_name, company_name, email, phone, "
                 "currency_code, payment_terms_days, is_archived, first_name, last_name, created_at, updated_at, "
                 "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        address(db,
                "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, line_2, city, state, "
                "postal_code, country_code, is_primary, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
        variable(db,
                 "INSERT INTO contact_variable_definitions (id, company_id, label, variable_key, variable_type, "
                 "options_json, created_at, updated_at) VALUES (?, ?, 'Customer tier', 'customer_tier', "
                 "'single_select', '[\"Gold\",\"Silver\",\"Bronze\"]', ?, ?)"),
        variable_value(db,
                       "INSERT INTO contact_variable_values (customer_id, variable_id, value_json, updated_at) "
                       "VALUES (?, ?, ?, ?)"),
        item(db,
             "INSERT INTO items (id, company_id, item_type, sku, sku_key, sku_key_source, name, description, "
             "selling_price_minor, cost_minor, currency_code, default_tax_id, created_at, updated_at) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        invoice(db,
                "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
                "currency_code, customer_name_snapshot, customer_address_snapshot, customer_email_snapshot, "
                "company_name_snapshot, subtotal_minor, discount_minor, tax_minor, shipping_minor, total_minor, "
                "paid_minor, balance_minor, terms, issued_at, voided_at, created_at, updated_at, deleted_at, "
                "document_discount_type, document_discount_value) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        invoice_line(db,
                     "INSERT INTO invoice_items (id, invoice_id, item_id, position, description_snapshot, "
                     "unit_snapshot, quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, "
                     "tax_name_snapshot, tax_rate_basis_points, tax_calculation_type, line_subtotal_minor, "
                     "line_discount_minor, line_tax_minor, line_total_minor, line_document_discount_minor, "
                     "line_taxable_minor, tax_id) VALUES (?, ?, ?, ?, ?, ?, ?, 1000, ?, ?, ?, ?, 'exclusive', ?, ?, "
                     "?, ?, ?, ?, ?)"),
        quote(db,
              "INSERT INTO quotes (id, company_id, customer_id, quote_number, status, issue_date, expiry_date, "
              "currency_code, customer_name_snapshot, customer_address_snapshot, company_name_snapshot, "
              "subtotal_minor, discount_minor, tax_minor, total_minor, issued_at, created_at, updated_at, deleted_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        quote_line(db,
                   "INSERT INTO quote_items (id, quote_id, item_id, position, description_snapshot, unit_snapshot, "
                   "quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, tax_name_snapshot, "
                   "tax_rate_basis_points, tax_calculation_type, line_subtotal_minor, line_discount_minor, "
                   "line_tax_minor, line_total_minor, line_document_discount_minor, line_taxable_minor, tax_id) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, 1000, ?, ?, ?, ?, 'exclusive', ?, ?, ?, ?, ?, ?, ?)"),
        payment(db,
                "INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, "
                "amount_minor, allocated_minor, currency_code, reference, status, reversed_at, "
                "customer_name_snapshot, company_name_snapshot, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        allocation(db,
                   "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount_minor, created_at) "
                   "VALUES (?, ?, ?, ?, ?)"),
        credit_note(db,
                    "INSERT INTO credit_notes (id, company_id, customer_id, invoice_id, credit_note_number, status, "
                    "issue_date, currency_code, customer_name_snapshot, company_name_snapshot, reason, "
                    "subtotal_minor, tax_minor, total_minor, available_minor, issued_at, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, 'issued', ?, ?, ?, ?, 'Goodwill adjustment', ?, ?, ?, ?, ?, ?, ?)"),
        credit_line(db,
                    "INSERT INTO credit_note_items (id, credit_note_id, position, description_snapshot, "
                    "quantity_scaled, quantity_scale, unit_price_minor, tax_rate_basis_points, line_total_minor, "
                    "line_subtotal_minor, line_taxable_minor, line_tax_minor) "
                    "VALUES (?, ?, 1, 'Goodwill adjustment', 1000, 1000, ?, ?, ?, ?, ?, ?)"),
        vendor(db,
               "INSERT INTO vendors (id, company_id, name, email, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
        category(db,
                 "INSERT INTO expense_categories (id, company_id, name, created_at, updated_at) "
                 "VALUES (?, ?, ?, ?, ?)"),
        expense(db,
                "INSERT INTO expenses (id, company_id, vendor_id, category_id, customer_id, expense_date, "
                "description, amount_minor, tax_minor, currency_code, payment_method, is_billable, created_at, "
                "updated_at, deleted_at, project_id, invoice_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?)"),
        track(db, "UPDATE items SET track_inventory = 1, reorder_level_scaled = ? WHERE id = ?"),
        movement(db,
                 "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, "
                 "reference_type, reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        project(db,
                "INSERT INTO projects (id, company_id, customer_id, name, status, hourly_rate_minor, currency_code, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        time_entry(db,
                   "INSERT INTO time_entries (id, company_id, project_id, started_at, ended_at, duration_seconds, "
                   "notes, is_billable, invoice_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        rule(db,
             "INSERT INTO reminder_rules (id, company_id, name, offset_days, is_active, message_template, created_at, "
             "updated_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
        reminder(db,
                 "INSERT INTO reminder_history (id, rule_id, invoice_id, scheduled_date, delivered_at, delivery_type, "
                 "status, created_at, message_snapshot) VALUES (?, ?, ?, ?, ?, 'local_notification', 'delivered', ?, "
                 "?)"),
        evaluated(db,
                  "INSERT INTO reminder_evaluations (company_id, through_date) VALUES (?, ?) ON CONFLICT (company_id) "
                  "DO UPDATE SET through_date = excluded.through_date"),
        forget_changes(db, "DELETE FROM reminder_changed_invoices WHERE company_id = ?") {}

  // The statements belong to one connection and must be destroyed before it is released; generate
  // declares them after the connection for that reason. They are shared by all companies, so each
  // is prepared only once per file.
  Insert customer, address, variable, variable_value, item, invoice, invoice_line, quote, quote_line, payment,
      allocation, credit_note, credit_line, vendor, category, expense, track, movement, project, time_entry, rule,
      reminder, evaluated, forget_changes;
};

// One company as generate read it back after creating it. The writer holds a reference to it, so
// it has to outlive the writer.
struct CompanyPlan {
  std::string id;
  std::string name;
  std::string currency;
  // Empty when the company has no default tax; lines then carry a zero rate and a null tax.
  std::string tax_id;
  // In basis points: 600 is 6 percent.
  std::int64_t tax_rate = 600;
};

// The counts of one company, with the defaults worked out.
struct Counts {
  std::int64_t customers, items, invoices, quotes, payments, expenses;
};

// A negative count of quotes or expenses asks for a share of the invoices: 1,000 invoices give 200
// quotes and 250 expenses. The division rounds down, so 4 invoices give no quotes and 1 expense.
// The count of payments is passed on unchanged and settled in write_payments_on_account.
Counts counts_of(const DataSize& s) {
  return {s.customers_per_company,
          s.items_per_company,
          s.invoices_per_company,
          s.quotes_per_company >= 0 ? s.quotes_per_company : s.invoices_per_company / 5,
          s.payments_per_company,
          s.expenses_per_company >= 0 ? s.expenses_per_company : s.invoices_per_company / 4};
}

// Statuses by age: what an invoice of that age usually is by now.
struct InvoiceFate {
  // Points to a string literal, so the struct can be copied freely and the text stays valid.
  const char* status;
  std::int64_t paid;
};

// Writes the rows of one company and is then thrown away. It keeps references to the statements,
// the shared random generator, the plan and the size, all of which must outlive it, and gathers
// customers, items, projects and issued invoices in vectors for its later steps. The caller
// supplies the transaction.
class CompanyWriter {
 public:
  CompanyWriter(Statements& st, Random& rng, const CompanyPlan& company, const DataSize& size, Day today)
      : st_(st), rng_(rng), c_(company), size_(size), today_(today), counts_(counts_of(size)) {
    const int exponent = money::currency_exponent(c_.currency);
    unit_ = 1;
    // Ten to the power of the currency's decimals: an exponent of 0 leaves 1, 2 gives 100 and 3
    // gives 1,000.
    for (int i = 0; i < exponent; ++i) unit_ *= 10;
    // Leap days are not counted: three years span 1,095 days.
    span_days_ = static_cast<std::int64_t>(size.years) * 365;
  }

  // The order carries data. Documents need customers_ and items_; payments on account need the
  // number already written for invoices; projects and expenses refer to invoices in
  // billed_sample_; expenses also pick from projects_; the stock count has to follow the last
  // invoice movement; reminders read issued_. The first failure ends the company and is passed up.
  Status write(std::map<std::string, Sequence>& sequences) {
    if (auto s = write_customers(); !s) return s;
    if (auto s = write_items(); !s) return s;
    if (auto s = write_invoices(sequences); !s) return s;
    if (auto s = write_quotes(sequences); !s) return s;
    if (auto s = write_payments_on_account(sequences); !s) return s;
    if (auto s = write_projects(); !s) return s;
    if (auto s = write_expenses(); !s) return s;
    if (auto s = write_stock_count(); !s) return s;
    return write_reminders();
  }

 private:
  // The day of the index-th of `count` documents, spread evenly over the span.
  Day spread_day(std::int64_t index, std::int64_t count) const {
    // The first document falls on the oldest day and the last one on today. With a span of 365
    // days and three documents the offsets are 0, 182 and 364, so 364, 182 and 0 days ago. A
    // single document gets offset 0, the oldest day, and the test also keeps the division away
    // from zero.
    const std::int64_t offset = count <= 1 ? 0 : index * (span_days_ - 1) / (count - 1);
    return today_ - chr::days{span_days_ - 1 - offset};
  }
  // A time between 08:00 and 18:00 on that day. Each call draws from rng_, even when the text is
  // used only once, so adding or moving a call shifts the random values after it.
  std::string created(Day day) { return stamp(day, rng_.between(8 * 3600, 18 * 3600)); }

  std::int64_t price() {
    // Mostly modest prices, some large: 5 to 5,000 in major units.
    const std::int64_t major = rng_.percent(80) ? rng_.between(5, 500) : rng_.between(500, 5'000);
    // The major amount plus a random fraction: with a unit of 100, 12 and 34 make 1,234. A
    // currency without decimals has a unit of 1 and gets no fraction.
    return major * unit_ + (unit_ > 1 ? rng_.below(unit_) : 0);
  }

  // Writes each customer with a billing address, a shipping address for every third one, and in
  // four cases out of five a value for the company's tier variable. Customers that are not deleted
  // are kept in customers_ for the documents.
  Status write_customers() {
    const std::string variable_id = crypto::uuid_v7();
    // One day before the oldest document can fall, so that what is set up for the company predates
    // what uses it.
    const std::string first_day = created(today_ - chr::days{span_days_});
    // The definition has to be written first, because each variable_value row refers to
    // variable_id.
    if (auto s = st_.variable.run({variable_id, c_.id, first_day, first_day}); !s) return s;
    customers_.reserve(static_cast<std::size_t>(counts_.customers));
    for (std::int64_t i = 0; i < counts_.customers; ++i) {
      Customer k;
      k.id = crypto::uuid_v7();
      const bool business = rng_.percent(40);
      std::string first, last;
      std::optional<std::string> company_name;
      if (business) {
        k.name = fmt::format("{} {} {}", rng_.pick(business_words), rng_.pick(business_kinds), rng_.pick(business_forms));
        // Taken before the number is added below, so company_name stays plain while the display
        // name is distinct.
        company_name = k.name;
        // A business has its name in first_name and an empty last_name, not a null one.
        first = k.name;
      } else {
        first = rng_.pick(first_names);
        last = rng_.pick(last_names);
        k.name = first + " " + last;
      }
      k.name += fmt::format(" #{}", i + 1);  // distinct names, as a list screen shows them
      if (!business) last += fmt::format(" #{}", i + 1);
      if (rng_.percent(85)) k.email = fmt::format("contact{}@example.com", i + 1);
      const std::string phone = fmt::format("+60 1{} {:03}{:04}", rng_.below(10), rng_.below(1000), rng_.below(10000));
      k.currency = rng_.percent(10) ? std::string(rng_.pick(foreign_currencies)) : c_.currency;
      k.terms = rng_.pick(terms_days);
      const std::string city = rng_.pick(cities);
      const std::string street = fmt::format("{} {}, {}", rng_.between(1, 300), rng_.pick(streets), city);
      k.address = street;
      const std::string at = created(spread_day(i, counts_.customers));
      // About one in a hundred. The row is still written, with its deletion at the moment of its
      // creation, so that queries have deleted rows to filter out.
      const bool deleted = rng_.percent(1);
      const std::optional<std::string> deleted_at = deleted ? std::optional<std::string>(at) : std::nullopt;
      if (auto s = st_.customer.run({k.id, c_.id, business ? "company" : "individual", k.name,
                                     text_or_null(company_name), text_or_null(k.email), phone, k.currency,
                                     std::int64_t{k.terms}, std::int64_t{rng_.percent(2) ? 1 : 0}, first,
                                     business ? std::string_view("") : std::string_view(last), at, at,
                                     text_or_null(deleted_at)});
          !s)
        return s;
      const std::string postal = fmt::format("{:05}", rng_.between(10000, 99999));
      if (auto s = st_.address.run({crypto::uuid_v7(), k.id, "billing", street, nullptr, city, "Selangor", postal,
                                    "MY", at, at});
          !s)
        return s;
      if (i % 3 == 0) {
        if (auto s = st_.address.run({crypto::uuid_v7(), k.id, "shipping", fmt::format("Warehouse {}", i % 7 + 1),
                                      street, city, "Selangor", postal, "MY", at, at});
            !s)
          return s;
      }
      if (rng_.percent(80)) {
        if (auto s = st_.variable_value.run({k.id, variable_id, rng_.pick(tiers), at}); !s) return s;
      }
      // Deleted customers are left out, so no document is billed to them. The move comes last
      // because the inserts above still read the strings of k.
      if (!deleted) customers_.push_back(std::move(k));
    }
    if (customers_.empty()) {
      // Keep at least one customer to bill: the last one, undeleted.
      return fail(AppError::validation("customersPerCompany", "Every generated customer was deleted; use more."));
    }
    return {};
  }

  // Writes the items and, with a stock ledger, turns on tracking and books an opening movement for
  // each product. Services are not tracked. items_ must not grow after this step, because
  // documents keep pointers into it.
  Status write_items() {
    items_.reserve(static_cast<std::size_t>(counts_.items));
    for (std::int64_t i = 0; i < counts_.items; ++i) {
      Item item;
      item.id = crypto::uuid_v7();
      item.service = rng_.percent(30);
      // The number is the item's position, which keeps the names apart although only a few words
      // are drawn from.
      item.name = fmt::format("{} {}", item.service ? rng_.pick(services) : rng_.pick(products), i + 1);
      item.price = price();
      const std::string sku = fmt::format("{}-{:06}", item.service ? "SRV" : "PRD", i + 1);
      const std::string at = created(spread_day(i, counts_.items));
      // Between 40 and 80 percent of the price, rounded down: a price of 5,000 at 60 percent costs
      // 3,000.
      const std::int64_t cost = item.price * rng_.between(40, 80) / 100;
      const std::string sku_key = text::normalize_sku_key(sku);
      if (auto s = st_.item.run({item.id, c_.id, item.service ? "service" : "product", sku, sku_key, sku, item.name,
                                 fmt::format("{} for everyday business use", item.name), item.price, cost, c_.currency,
                                 c_.tax_id.empty() ? Insert::Value(nullptr) : Insert::Value(std::string_view(c_.tax_id)),
                                 at, at});
          !s)
        return s;
      if (size_.stock_ledger && !item.service) {
        // Reorder levels of 5 to 50 units against openings of 100 to 1,000, all in thousandths.
        // They come from ops_rng_, so the prices and names drawn from rng_ do not depend on the
        // ledger being on.
        item.reorder_level = ops_rng_.between(5, 50) * 1000;
        item.level = ops_rng_.between(100, 1'000) * 1000;
        if (auto s = st_.track.run({item.reorder_level, item.id}); !s) return s;
        if (auto s = st_.movement.run({crypto::uuid_v7(), c_.id, item.id, "opening", item.level, "manual", nullptr,
                                       "Opening stock", at});
            !s)
          return s;
      }
      items_.push_back(std::move(item));
    }
    return {};
  }

  // A calculated document before it is stored. inputs, line_items and calc.lines run in parallel:
  // index i is the same line in all three.
  struct Document {
    invoice::DocumentCalculation calc;
    std::vector<invoice::CalculateLineInput> inputs;
    // Pointers into items_, not owned. The invoice step lowers the stock level through them.
    std::vector<Item*> line_items;
    invoice::DiscountType discount_type = invoice::DiscountType::None;
    std::int64_t discount_value = 0;
  };

  // Draws the lines, a possible discount and shipping, and leaves the totals to
  // invoice::calculate_document, so that the stored amounts follow the program's own arithmetic.
  // Both customers_ and items_ have to be filled before; an error of the calculation is handed
  // back to the caller.
  Result<Document> make_document(const std::string& currency) {
    Document d;
    const auto lines = rng_.between(1, size_.max_lines_per_document);
    invoice::CalculateInvoiceInput input;
    input.currency_code = currency;
    for (std::int64_t i = 0; i < lines; ++i) {
      Item* item = &items_[static_cast<std::size_t>(rng_.below(static_cast<std::int64_t>(items_.size())))];
      invoice::CalculateLineInput line;
      line.quantity_scale = 1000;
      // Services are sold in half hours, from 500 (0.5) to 8,000 (8 hours), and products in whole
      // units from 1 to 20.
      line.quantity_scaled = item->service ? rng_.between(1, 16) * 500 : rng_.between(1, 20) * 1000;
      line.unit_price_minor = item->price;
      // One line in ten has a discount of 500 to 1,500 basis points, which is 5 to 15 percent in
      // whole percents.
      line.discount_basis_points = rng_.percent(10) ? rng_.between(5, 15) * 100 : 0;
      line.tax_rate_basis_points = c_.tax_id.empty() ? 0 : c_.tax_rate;
      input.lines.push_back(line);
      d.line_items.push_back(item);
    }
    if (rng_.percent(5)) {
      input.document_discount_type = invoice::DiscountType::Percentage;
      input.document_discount_value = 500;
    }
    input.shipping_minor = rng_.percent(15) ? rng_.between(10, 50) * unit_ : 0;
    // Copied out before the input is moved into the calculation; afterwards its lines can no
    // longer be relied on.
    d.inputs = input.lines;
    d.discount_type = input.document_discount_type;
    d.discount_value = input.document_discount_value;
    auto calc = invoice::calculate_document(std::move(input));
    if (!calc) return fail(calc.error());
    d.calc = std::move(*calc);
    return d;
  }

  // Stores the lines of an invoice or a quote, depending on the statement passed in. Positions
  // start at 1. The document's own row must be written first, since the lines refer to it.
  Status write_lines(Insert& insert, const std::string& document_id, const Document& d) {
    for (std::size_t i = 0; i < d.inputs.size(); ++i) {
      const auto& in = d.inputs[i];
      const auto& out = d.calc.lines[i];
      const Item& item = *d.line_items[i];
      // An untaxed line gets a null tax name and a null tax id, while its rate is stored as 0.
      const bool taxed = in.tax_rate_basis_points > 0;
      if (auto s = insert.run({crypto::uuid_v7(), document_id, item.id, static_cast<std::int64_t>(i + 1), item.name,
                               item.service ? "hour" : "unit", in.quantity_scaled, in.unit_price_minor,
                               in.discount_basis_points, taxed ? Insert::Value("SST") : Insert::Value(nullptr),
                               in.tax_rate_basis_points, out.subtotal_minor, out.discount_minor, out.tax_minor,
                               out.total_minor, out.document_discount_minor, out.taxable_minor,
                               taxed ? Insert::Value(std::string_view(c_.tax_id)) : Insert::Value(nullptr)});
          !s)
        return s;
    }
    return {};
  }

  // One draw from 0 to 999 decides, and the tests run in order, so each share is the gap between
  // two bounds. Past the due day by more than 60 days, 0 to 9 is void, 10 to 899 paid (89
  // percent), 900 to 939 partly paid and the rest overdue. Below 21 days, 10 to 119 is a draft
  // first, which leaves less room for the paid share.
  InvoiceFate fate(std::int64_t age, std::int64_t terms, std::int64_t total) {
    const auto r = rng_.below(1000);
    if (r < 10) return {"void", 0};
    if (age < 21 && r < 120) return {"draft", 0};
    // Between 20 and 80 percent of the total, rounded down: 10,000 at 35 percent gives 3,500. The
    // draw is made only in the branch that needs it, so the number of draws depends on the
    // outcome.
    const auto part = [&] { return total * rng_.between(20, 80) / 100; };
    if (age <= terms) {  // not yet due
      if (r < 450) return {"paid", total};
      if (r < 550) return {"partially_paid", part()};
      return {"issued", 0};
    }
    if (age <= terms + 60) {  // recently due
      if (r < 750) return {"paid", total};
      if (r < 820) return {"partially_paid", part()};
      if (r < 900) return {"overdue", 0};
      return {"issued", 0};
    }
    if (r < 900) return {"paid", total};
    if (r < 940) return {"partially_paid", part()};
    return {"overdue", 0};
  }

  // Writes each invoice and then what follows from it: lines, stock movements, a payment with its
  // allocation, and at times a credit note. The documents run from the oldest day to today, so
  // invoice numbers rise with the issue date.
  Status write_invoices(std::map<std::string, Sequence>& sequences) {
    auto& numbers = sequences["invoice"];
    auto& receipts = sequences["receipt"];
    auto& credit_numbers = sequences["credit_note"];
    for (std::int64_t i = 0; i < counts_.invoices; ++i) {
      const Day issue = spread_day(i, counts_.invoices);
      const Customer& k = customers_[static_cast<std::size_t>(rng_.below(static_cast<std::int64_t>(customers_.size())))];
      auto doc = make_document(k.currency);
      if (!doc) return fail(doc.error());
      const auto& calc = doc->calc;
      const std::int64_t age = (today_ - issue).count();
      InvoiceFate f = fate(age, k.terms, calc.total_minor);
      // With a total of zero there is nothing to collect, so any status other than draft becomes
      // paid. The amount paid stays 0, and no payment row is written for it.
      if (f.paid == 0 && calc.total_minor == 0 && std::string_view(f.status) != "draft") f.status = "paid";
      const std::string_view status = f.status;
      const bool draft = status == "draft";
      const std::string id = crypto::uuid_v7();
      const Day due = issue + chr::days{k.terms};
      const std::string created_at = created(issue);
      // A draft has no number and does not use one up, so the numbers of issued invoices have no
      // gaps.
      const std::optional<std::string> number =
          draft ? std::nullopt : std::optional<std::string>(numbers.next(year_of(issue)));
      Day paid_on = issue + chr::days{rng_.between(0, k.terms + 10)};
      // The payment day is drawn from the issue day up to ten days after the due day, and must not
      // lie in the future.
      if (paid_on > today_) paid_on = today_;
      const std::string paid_at = created(paid_on);
      const bool void_ = status == "void";
      // A void invoice owes nothing whatever its total; otherwise total, paid and balance always
      // add up.
      const std::int64_t balance = void_ ? 0 : calc.total_minor - f.paid;
      // Both choices are named strings of the same type, so this refers to one of them and makes
      // no temporary.
      const std::string& updated_at = f.paid > 0 ? paid_at : created_at;
      const bool deleted = rng_.below(200) == 0;
      const std::optional<std::string> voided_at = void_ ? std::optional<std::string>(updated_at) : std::nullopt;
      const std::optional<std::string> deleted_at = deleted ? std::optional<std::string>(updated_at) : std::nullopt;
      const std::optional<std::string> issued_at = draft ? std::nullopt : std::optional<std::string>(created_at);
      const char* discount_type = doc->discount_type == invoice::DiscountType::Percentage ? "percentage" : "none";
      if (auto s = st_.invoice.run({id,
                                    c_.id,
                                    k.id,
                                    text_or_null(number),
                                    status,
                                    iso(issue),
                                    iso(due),
                                    k.currency,
                                    k.name,
                                    k.address,
                                    text_or_null(k.email),
                                    c_.name,
                                    calc.subtotal_minor,
                                    calc.line_discount_minor + calc.document_discount_minor,
                                    calc.tax_minor,
                                    calc.shipping_minor,
                                    calc.total_minor,
                                    f.paid,
                                    balance,
                                    fmt::format("Payment due within {} days.", k.terms),
                                    text_or_null(issued_at),
                                    text_or_null(voided_at),
                                    created_at,
                                    updated_at,
                                    text_or_null(deleted_at),
                                    discount_type,
                                    doc->discount_value});
          !s)
        return s;
      if (auto s = write_lines(st_.invoice_line, id, *doc); !s) return s;
      // Drafts, void and deleted invoices move no stock, get no reminders and are not offered as
      // the invoice that billed a time entry or an expense.
      if (!draft && !void_ && !deleted) {
        if (size_.stock_ledger) {
          for (std::size_t l = 0; l < doc->inputs.size(); ++l) {
            Item& item = *doc->line_items[l];
            if (item.service) continue;
            // The level and the movement change by the same amount: selling 3 units lowers the
            // level by 3,000 and books -3,000. write_stock_count relies on the two agreeing.
            item.level -= doc->inputs[l].quantity_scaled;
            if (auto s = st_.movement.run({crypto::uuid_v7(), c_.id, item.id, "invoice",
                                           -doc->inputs[l].quantity_scaled, "invoice", id, nullptr, created_at});
                !s)
              return s;
          }
        }
        // Collected only when rules are asked for, to save memory in large sizes. The number can
        // be read here without a test because drafts have been ruled out above.
        if (size_.reminder_rules_per_company > 0)
          issued_.push_back({id, *number, k.name, due,
                             balance > 0 && (status == "issued" || status == "partially_paid" || status == "overdue")});
        // The first 5,000 suffice as a sample and bound the memory used. As invoices are written
        // oldest first, these are the oldest ones.
        if (billed_sample_.size() < 5'000) billed_sample_.push_back(id);
      }

      // Without payments_for_paid_invoices the invoice keeps its paid amount and status, but no
      // payment or allocation is stored for it. The payment is allocated in full to this one
      // invoice.
      if (f.paid > 0 && size_.payments_for_paid_invoices) {
        const std::string payment_id = crypto::uuid_v7();
        // Numbered by the year of the payment, which can differ from the year of the invoice.
        const std::string receipt = receipts.next(year_of(paid_on));
        if (auto s = st_.payment.run({payment_id, c_.id, k.id, receipt, iso(paid_on), rng_.pick(payment_methods),
                                      f.paid, f.paid, k.currency, fmt::format("Ref {}", number.value_or("")),
                                      "posted", nullptr, k.name, c_.name, paid_at, paid_at});
            !s)
          return s;
        if (auto s = st_.allocation.run({crypto::uuid_v7(), payment_id, id, f.paid, paid_at}); !s) return s;
        // Counted so that write_payments_on_account can take these off the number of payments
        // asked for.
        ++payments_written_;
      }
      // About one issued invoice in a hundred. A total of at least 10 guarantees that a tenth of
      // it is not rounded down to zero.
      if (!draft && !void_ && calc.total_minor >= 10 && rng_.below(100) == 0) {
        const std::int64_t total = calc.total_minor / 10;
        // Takes the tax out of an amount that includes it: at 600 basis points, a total of 1,060
        // holds 1,060 * 600 / 10,600 = 60 of tax and leaves 1,000 as subtotal.
        const std::int64_t tax = c_.tax_id.empty() ? 0 : total * c_.tax_rate / (10'000 + c_.tax_rate);
        const std::string credit_id = crypto::uuid_v7();
        // A week after the invoice, or today when that week is not over yet.
        const Day on = std::min(today_, issue + chr::days{7});
        const std::string at = created(on);
        // The whole total is still available: no part of the credit is applied, and the invoice's
        // balance is left as it is.
        if (auto s = st_.credit_note.run({credit_id, c_.id, k.id, id, credit_numbers.next(year_of(on)), iso(on),
                                          k.currency, k.name, c_.name, total - tax, tax, total, total, at, at, at});
            !s)
          return s;
        if (auto s = st_.credit_line.run({crypto::uuid_v7(), credit_id, total - tax, c_.tax_rate, total, total - tax,
                                          total - tax, tax});
            !s)
          return s;
      }
    }
    return {};
  }

  // Writes the quotes with the same document builder and line writer as the invoices. They move no
  // stock and lead to no payments.
  Status write_quotes(std::map<std::string, Sequence>& sequences) {
    auto& numbers = sequences["quote"];
    for (std::int64_t i = 0; i < counts_.quotes; ++i) {
      const Day issue = spread_day(i, counts_.quotes);
      const Customer& k = customers_[static_cast<std::size_t>(rng_.below(static_cast<std::int64_t>(customers_.size())))];
      auto doc = make_document(k.currency);
      if (!doc) return fail(doc.error());
      const std::int64_t age = (today_ - issue).count();
      const auto r = rng_.below(100);
      // Below 30 days 20 percent are drafts, 60 issued and 20 accepted. From 30 days on, which is
      // the term every quote is given below, 45 percent are accepted, 20 rejected and 35 expired.
      const char* status = age < 30 ? (r < 20 ? "draft" : r < 80 ? "issued" : "accepted")
                                    : (r < 45 ? "accepted" : r < 65 ? "rejected" : "expired");
      const bool draft = std::string_view(status) == "draft";
      const std::string id = crypto::uuid_v7();
      const std::string at = created(issue);
      const std::optional<std::string> number =
          draft ? std::nullopt : std::optional<std::string>(numbers.next(year_of(issue)));
      const std::optional<std::string> issued_at = draft ? std::nullopt : std::optional<std::string>(at);
      const std::optional<std::string> deleted_at =
          rng_.below(200) == 0 ? std::optional<std::string>(at) : std::nullopt;
      const auto& calc = doc->calc;
      if (auto s = st_.quote.run({id, c_.id, k.id, text_or_null(number), status, iso(issue),
                                  iso(issue + chr::days{30}), k.currency, k.name, k.address, c_.name,
                                  calc.subtotal_minor, calc.line_discount_minor + calc.document_discount_minor,
                                  calc.tax_minor, calc.total_minor, text_or_null(issued_at), at, at,
                                  text_or_null(deleted_at)});
          !s)
        return s;
      if (auto s = write_lines(st_.quote_line, id, *doc); !s) return s;
    }
    return {};
  }

  // Fills up to the number of payments asked for with advances that are allocated to no invoice.
  // It has to run after write_invoices and continues that step's receipt numbers.
  Status write_payments_on_account(std::map<std::string, Sequence>& sequences) {
    auto& receipts = sequences["receipt"];
    // With 1,000 payments asked for and 820 written for invoices, 180 remain. A result of zero or
    // less, as when the invoices already gave more, writes nothing.
    const std::int64_t extra = counts_.payments - payments_written_;
    for (std::int64_t i = 0; i < extra; ++i) {
      const Day on = spread_day(i, extra);
      const Customer& k = customers_[static_cast<std::size_t>(rng_.below(static_cast<std::int64_t>(customers_.size())))];
      const std::string at = created(on);
      // One in fifty is reversed. It keeps its amount and receipt number, and its reversal carries
      // the time at which it was created.
      const bool reversed = rng_.below(50) == 0;
      const std::int64_t amount = rng_.between(10, 2'000) * unit_;
      if (auto s = st_.payment.run({crypto::uuid_v7(), c_.id, k.id, receipts.next(year_of(on)), iso(on),
                                    rng_.pick(payment_methods), amount, std::int64_t{0}, k.currency, "Advance payment",
                                    reversed ? "reversed" : "posted",
                                    reversed ? Insert::Value(std::string_view(at)) : Insert::Value(nullptr), k.name,
                                    c_.name, at, at});
          !s)
        return s;
    }
    return {};
  }

  // Writes 25 vendors and the fixed categories, then the expenses that refer to them. Vendors and
  // categories are written even when there are no expenses.
  Status write_expenses() {
    std::vector<std::string> vendors, categories;
    const std::string first_day = created(today_ - chr::days{span_days_});
    for (int i = 0; i < 25; ++i) {
      vendors.push_back(crypto::uuid_v7());
      if (auto s = st_.vendor.run({vendors.back(), c_.id,
                                   fmt::format("{} {} {}", rng_.pick(business_words), rng_.pick(business_kinds), i + 1),
                                   fmt::format("billing{}@vendor.example.com", i + 1), first_day, first_day});
          !s)
        return s;
    }
    for (const char* name : expense_categories) {
      categories.push_back(crypto::uuid_v7());
      if (auto s = st_.category.run({categories.back(), c_.id, name, first_day, first_day}); !s) return s;
    }
    for (std::int64_t i = 0; i < counts_.expenses; ++i) {
      const Day on = spread_day(i, counts_.expenses);
      const std::string at = created(on);
      const std::int64_t amount = rng_.between(5, 3'000) * unit_;
      // Half of the expenses carry tax at 6 percent of the amount, rounded down: 1,000 gives 60.
      const std::int64_t tax = rng_.percent(50) ? amount * 6 / 100 : 0;
      const bool billable = rng_.percent(15);
      // Only a billable expense names a customer; for the others the pointer is null and the
      // column becomes NULL.
      const Customer* k = billable ? &customers_[static_cast<std::size_t>(
                                         rng_.below(static_cast<std::int64_t>(customers_.size())))]
                                   : nullptr;
      const std::string currency = rng_.percent(8) ? std::string(rng_.pick(foreign_currencies)) : c_.currency;
      const std::string category = categories[static_cast<std::size_t>(rng_.below(6))];
      const std::optional<std::string> deleted_at = rng_.percent(1) ? std::optional<std::string>(at) : std::nullopt;
      // These two hold views into projects_ and billed_sample_, which no longer grow by this step,
      // so the views stay valid until the insert.
      Insert::Value project = nullptr;
      Insert::Value billed_on = nullptr;
      // The empty test comes first, because drawing an index from an empty list would divide by
      // zero. When there are no projects, ops_rng_ is not touched here.
      if (!projects_.empty() && ops_rng_.percent(20)) {
        project = std::string_view(projects_[static_cast<std::size_t>(
            ops_rng_.below(static_cast<std::int64_t>(projects_.size())))]);
        // An invoice is named only for a billable expense that also belongs to a project, and then
        // in one case out of five.
        if (billable && !billed_sample_.empty() && ops_rng_.percent(20)) billed_on = billed_invoice();
      }
      if (auto s = st_.expense.run({crypto::uuid_v7(), c_.id, vendors[static_cast<std::size_t>(rng_.below(25))],
                                    category, k ? Insert::Value(std::string_view(k->id)) : Insert::Value(nullptr),
                                    iso(on), fmt::format("Expense {}", i + 1), amount, tax, currency,
                                    rng_.pick(payment_methods), std::int64_t{billable ? 1 : 0}, at, at,
                                    text_or_null(deleted_at), project, billed_on});
          !s)
        return s;
    }
    return {};
  }

  // The caller must make sure that billed_sample_ is not empty. The view stays valid as long as
  // the vector is not changed, which holds once write_invoices is done.
  std::string_view billed_invoice() {
    return billed_sample_[static_cast<std::size_t>(ops_rng_.below(static_cast<std::int64_t>(billed_sample_.size())))];
  }

  // Projects with their time entries, one timer running for ten hours.
  Status write_projects() {
    // Stops before anything is drawn, so a size without projects leaves both generators as they
    // were. check_size refuses time entries without projects, so none are lost here.
    if (size_.projects_per_company == 0) return {};
    const std::string first_day = created(today_ - chr::days{span_days_});
    for (int p = 0; p < size_.projects_per_company; ++p) {
      projects_.push_back(crypto::uuid_v7());
      const auto r = ops_rng_.below(100);
      const char* status = p == 0   ? "active"  // the running timer's
                           : r < 10 ? "archived"
                           : r < 20 ? "completed"
                           : r < 30 ? "paused"
                           : r < 35 ? "planned"
                                    : "active";
      // Every third project, starting with the first, belongs to a customer; the rest are internal
      // and store NULL.
      const Customer* k = p % 3 == 0 ? &customers_[static_cast<std::size_t>(
                                            ops_rng_.below(static_cast<std::int64_t>(customers_.size())))]
                                     : nullptr;
      const std::string updated = created(spread_day(p, size_.projects_per_company));
      if (auto s = st_.project.run({projects_.back(), c_.id,
                                    k ? Insert::Value(std::string_view(k->id)) : Insert::Value(nullptr),
                                    fmt::format("{} {} project {}", ops_rng_.pick(business_words),
                                                ops_rng_.pick(services), p + 1),
                                    status, ops_rng_.between(50, 300) * unit_, c_.currency, first_day, updated});
          !s)
        return s;
    }
    const std::int64_t entries = size_.time_entries_per_company;
    for (std::int64_t i = 0; i < entries; ++i) {
      const Day on = spread_day(i, entries);
      const std::int64_t start = ops_rng_.between(1, 9) * 3600;
      // Quarter hours, from 900 seconds (15 minutes) to 28,800 (8 hours).
      const std::int64_t seconds = ops_rng_.between(1, 32) * 900;
      const bool manual = ops_rng_.percent(50);
      // The column receives both forms of timestamp, about half of each, so that reading queries
      // meet both. A start of 7,200 is written as 10:00 with the offset +08:00, or plainly as
      // 02:00, which is the same moment when the plain form is read as UTC.
      const std::string started = manual ? fmt::format("{}T{:02}:00:00+08:00", iso(on), start / 3600 + 8)
                                         : stamp(on, start);
      const std::string ended = manual ? fmt::format("{}T{:02}:{:02}:00+08:00", iso(on), (start + seconds) / 3600 + 8,
                                                     (start + seconds) / 60 % 60)
                                       : stamp(on, start + seconds);
      const bool billable = !ops_rng_.percent(10);
      // Billed entries are billable, more than 60 days old and then chosen in four cases out of
      // five. The last test keeps billed_invoice from being called with no invoice to pick.
      const bool billed = billable && (today_ - on).count() > 60 && ops_rng_.percent(80) && !billed_sample_.empty();
      const std::string at = stamp(on, start + seconds);
      if (auto s = st_.time_entry.run({crypto::uuid_v7(), c_.id,
                                       projects_[static_cast<std::size_t>(
                                           ops_rng_.below(static_cast<std::int64_t>(projects_.size())))],
                                       started, ended, seconds, "Work", std::int64_t{billable ? 1 : 0},
                                       billed ? billed_invoice() : Insert::Value(nullptr), at, at});
          !s)
        return s;
    }
    // One timer left running on the first project since ten hours before now.
    const std::time_t started = std::time(nullptr) - 10 * 3600;
    // Taken from the clock in UTC, whereas today_ is a local day, so the dates of the two can
    // differ around midnight.
    std::tm utc{};
    gmtime_r(&started, &utc);
    const std::string started_at = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", utc.tm_year + 1900,
                                               utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    // A null end and a null duration mark the timer as still running. It sits on the first
    // project, whose status is fixed to active above for this purpose.
    return st_.time_entry.run({crypto::uuid_v7(), c_.id, projects_.front(), started_at, nullptr, nullptr, "Running",
                               std::int64_t{1}, nullptr, started_at, started_at});
  }

  // The closing count of every tracked product: about one in twenty ends at
  // or below its reorder level.
  Status write_stock_count() {
    if (!size_.stock_ledger) return {};
    const std::string at = created(today_);
    for (Item& item : items_) {
      if (item.service) continue;
      // Mostly 1 to 200 units above the reorder level, and in one case out of twenty 0 to 5 units
      // below it. Reorder levels start at 5 units, so the target is never negative. For a reorder
      // level of 12,000 a draw of 3 gives 9,000 in the low case and 15,000 in the usual one.
      const std::int64_t target =
          item.reorder_level + (ops_rng_.percent(5) ? -ops_rng_.between(0, 5) : ops_rng_.between(1, 200)) * 1000;
      // Booking the difference makes the item's movements add up to the target, whatever the
      // invoices took out. From a level of -40,000 to a target of 15,000 the adjustment is 55,000.
      const std::int64_t change = target - item.level;
      item.level = target;
      // A count that finds the expected level is not booked, so no movement of zero is written.
      if (change == 0) continue;
      if (auto s = st_.movement.run({crypto::uuid_v7(), c_.id, item.id, "adjustment", change, "manual", nullptr,
                                     "Stock count", at});
          !s)
        return s;
    }
    return {};
  }

  // Writes the rules and the history they would have left by today, one row per invoice and rule
  // whose day has come. It reads issued_, so it has to follow write_invoices.
  Status write_reminders() {
    const int rules = size_.reminder_rules_per_company;
    if (rules == 0) return {};
    // Days relative to the due date, negative for before. The rules take them from the front, and
    // check_size allows no more than five, so a sixth rule would need a sixth offset here.
    constexpr std::array<int, 5> offsets = {-3, 0, 7, 14, 30};
    const std::string message = "Invoice {invoice_number} for {customer} was due on {due_date}.";
    const std::string first_day = created(today_ - chr::days{span_days_});
    std::vector<std::string> rule_ids;
    for (int r = 0; r < rules; ++r) {
      rule_ids.push_back(crypto::uuid_v7());
      if (auto s = st_.rule.run({rule_ids.back(), c_.id, fmt::format("Reminder {} days", offsets[r]),
                                 std::int64_t{offsets[r]}, message, first_day, first_day});
          !s)
        return s;
    }
    for (const IssuedInvoice& invoice : issued_) {
      for (int r = 0; r < rules; ++r) {
        const Day on = invoice.due + chr::days{offsets[r]};
        // Days still to come are skipped. An invoice with nothing left to pay keeps only the
        // reminders up to its due day: due on the 10th, it has those of the 7th and the 10th but
        // not the one of the 17th, which an open invoice has as well.
        if (on > today_ || (!invoice.open && offsets[r] > 0)) continue;
        const std::string at = created(on);
        const std::string due = iso(invoice.due);
        if (auto s = st_.reminder.run({crypto::uuid_v7(), rule_ids[r], invoice.id, iso(on), at, at,
                                       reminders::fill_reminder_message(message, invoice.number, invoice.customer_name,
                                                                        due)});
            !s)
          return s;
      }
    }
    // Marks the reminders as worked out up to today, in line with the history just written.
    if (auto s = st_.evaluated.run({c_.id, iso(today_)}); !s) return s;
    // Comes last, after the invoices are in and their history is complete, so that the company
    // starts with no invoices listed as changed.
    return st_.forget_changes.run({c_.id});
  }

  Statements& st_;
  Random& rng_;
  // A second source for stock, projects and time entries. Within a company, the rng_ draws for
  // customers, items, invoices, quotes and payments are the same with the stock ledger on or off.
  // The fixed seed restarts it for each company and does not depend on the seed of the size.
  Random ops_rng_{0x6f7073};
  std::vector<std::string> projects_;
  std::vector<std::string> billed_sample_;
  std::vector<IssuedInvoice> issued_;
  const CompanyPlan& c_;
  const DataSize& size_;
  Day today_;
  Counts counts_;
  std::int64_t unit_ = 100;
  std::int64_t span_days_ = 365;
  // Raised in write_invoices and read once by write_payments_on_account.
  std::int64_t payments_written_ = 0;
  std::vector<Customer> customers_;
  std::vector<Item> items_;
};

// Guards the arithmetic as well as the run time. Customers and items must be at least 1 because an
// index is drawn from each list, and a bound of zero would divide by zero. Quotes and expenses
// accept -1 for their default share, and payments accept it for no payments beyond those of the
// invoices.
Status check_size(const DataSize& s) {
  auto refuse = [](const char* field) { return fail(AppError::validation(field, "Outside the supported range.")); };
  if (s.companies < 1 || s.companies > 1'000) return refuse("companies");
  if (s.customers_per_company < 1) return refuse("customersPerCompany");
  if (s.items_per_company < 1) return refuse("itemsPerCompany");
  if (s.invoices_per_company < 0) return refuse("invoicesPerCompany");
  if (s.quotes_per_company < -1) return refuse("quotesPerCompany");
  if (s.payments_per_company < -1) return refuse("paymentsPerCompany");
  if (s.expenses_per_company < -1) return refuse("expensesPerCompany");
  if (s.years < 1 || s.years > 50) return refuse("years");
  if (s.max_lines_per_document < 1 || s.max_lines_per_document > 50) return refuse("maxLinesPerDocument");
  if (s.projects_per_company < 0 || s.projects_per_company > 100'000) return refuse("projectsPerCompany");
  // Each entry picks a project, so entries without any project are refused.
  if (s.time_entries_per_company < 0 || (s.time_entries_per_company > 0 && s.projects_per_company == 0))
    return refuse("timeEntriesPerCompany");
  if (s.reminder_rules_per_company < 0 || s.reminder_rules_per_company > 5) return refuse("reminderRulesPerCompany");
  return {};
}

// The part of the file name that names the size.
std::string size_key(const DataSize& s) {
  // Each field that changes the rows has to appear in the name, or two sizes would share one file.
  // Counts are written as asked for, so a default shows as -1: 1,000 invoices with default quotes
  // give i1000-q-1. The u marks sizes whose paid invoices have no payments.
  std::string key = fmt::format("c{}-k{}-t{}-i{}-q{}-p{}{}-e{}-y{}-l{}-s{}", s.companies, s.customers_per_company,
                                s.items_per_company, s.invoices_per_company, s.quotes_per_company,
                                s.payments_per_company, s.payments_for_paid_invoices ? "" : "u",
                                s.expenses_per_company, s.years, s.max_lines_per_document, s.seed);
  // The operations history only when asked for, so that the other sizes keep
  // their names.
  if (s.stock_ledger || s.projects_per_company > 0 || s.reminder_rules_per_company > 0)
    key += fmt::format("-o{}{}x{}r{}", s.stock_ledger ? "s" : "", s.projects_per_company, s.time_entries_per_company,
                       s.reminder_rules_per_company);
  return key;
}

// Eight hex digits that change with the schema steps the program carries.
std::string schema_fingerprint() {
  std::string all;
  for (const auto& m : db::schema_migrations()) all.append(reinterpret_cast<const char*>(m.checksum.data()), m.checksum.size());
  // The checksums are joined and hashed again, so changing, adding or reordering a step gives
  // other digits and with them another file name.
  return crypto::sha256_hex(all).substr(0, 8);
}

// Names start with a zero-padded number of four digits, and at most 1,000 companies are allowed,
// so ordering by name gives the order of creation. The first id is therefore the company that
// generate made active.
Result<std::vector<std::string>> read_company_ids(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Takes ownership before the result is tested, because SQLite usually hands out a handle even
  // when opening fails, and that one must be closed too.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, &sqlite3_close_v2);
  if (rc != SQLITE_OK) return fail(sqlite_failure(raw, "open"));
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(raw, "SELECT id FROM companies ORDER BY name", -1, &stmt, nullptr) != SQLITE_OK)
    return fail(sqlite_failure(raw, "prepare"));
  std::vector<std::string> ids;
  int step = SQLITE_ROW;
  // The last code is kept after the loop: SQLITE_DONE means that all rows were read, anything else
  // that reading broke off and the list is incomplete.
  while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
    ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  if (step != SQLITE_DONE) return fail(sqlite_failure(raw, "read companies"));
  return ids;
}

// The tables filled with a row per document, line, payment or expense. Their
// indexes are dropped while the rows go in and made again afterwards: one
// sort per index instead of a descent of every index per row. Nothing the
// generator runs while writing reads them (foreign keys are checked against
// the parents' keys, which stay).
constexpr std::array bulk_tables = {"invoices",          "invoice_items",       "quotes",       "quote_items",
                                    "payments",          "payment_allocations", "credit_notes", "credit_note_items",
                                    "expenses",          "inventory_movements", "time_entries", "reminder_history"};

// The SQL is the text SQLite stored for the index, so running it makes the same index again.
struct NamedIndex {
  std::string name;
  std::string sql;
};

// Drops the declared indexes of the bulk tables (not those of their keys and
// unique constraints) and answers them, to be made again.
Result<std::vector<NamedIndex>> drop_bulk_indexes(db::Connection& c) {
  std::vector<NamedIndex> dropped;
  for (const char* table : bulk_tables) {
    auto stmt = c.prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
    if (!stmt) return fail(stmt.error());
    if (auto s = stmt->bind(1, std::string(table)); !s) return fail(s.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      dropped.push_back({std::string(stmt->column_text(0)), std::string(stmt->column_text(1))});
    }
  }
  // A separate pass, after the reading statements have ended, since SQLite refuses to drop an
  // index while a query is still active on the connection. The name is quoted into the text
  // because an identifier cannot be bound as a parameter.
  for (const auto& index : dropped) {
    if (auto s = c.exec_script(fmt::format("DROP INDEX \"{}\"", index.name)); !s) return fail(s.error());
  }
  return dropped;
}

// Fills a new file and answers the company ids in order of creation. Companies are made first,
// through the pool; then a single connection drops the indexes, writes one transaction per company
// and makes the indexes again. On failure it simply returns, and the caller removes the file.
Result<std::vector<std::string>> generate(const DataSize& size, const std::filesystem::path& file, Day today) {
  auto pool = db::initialize_database(file.string());
  if (!pool) return fail(pool.error());

  std::vector<CompanyPlan> plans;
  for (int c = 0; c < size.companies; ++c) {
    companies::CreateCompanyInput input;
    input.name = fmt::format("Company {:04} {} {}", c + 1, business_words[static_cast<std::size_t>(c) % business_words.size()],
                             business_forms[0]);
    input.currency_code = company_currencies[static_cast<std::size_t>(c) % company_currencies.size()];
    input.locale = "en-MY";
    input.email = fmt::format("accounts@company{}.example.com", c + 1);
    input.address = "Level 12, Menara Example, Kuala Lumpur";
    input.default_tax = companies::CreateDefaultTaxInput{"SST", 600, "exclusive"};
    auto created = companies::create_company(**pool, std::move(input));
    if (!created) return fail(created.error());
    // Only the id and the rate are known at this point; the empty fields are filled from the
    // database below.
    plans.push_back({*created->active_company_id, "", "", "", 600});
  }

  auto conn = (*pool)->acquire();
  if (!conn) return fail(conn.error());
  db::Connection& c = **conn;
  // The file is a scratch copy until it is renamed: no need to wait for the
  // disk, and a large cache for the whole generation (the process-wide soft
  // limit on SQLite's memory is set again by the next connection opened).
  if (auto s = c.exec_script("PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; PRAGMA soft_heap_limit = 0;");
      !s)
    return fail(s.error());
  // Reads back what creation stored, including the id of the default tax, which the tax lines
  // refer to. The outer join keeps a company without a default tax and gives it an empty tax id.
  for (auto& plan : plans) {
    auto stmt = c.prepare(
        "SELECT c.name, c.currency_code, COALESCE(t.id, '') FROM companies c "
        "LEFT JOIN taxes t ON t.company_id = c.id AND t.is_default = 1 WHERE c.id = ?");
    if (!stmt) return fail(stmt.error());
    if (auto s = stmt->bind(1, plan.id); !s) return fail(s.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::not_found());
    plan.name = stmt->column_text(0);
    plan.currency = stmt->column_text(1);
    plan.tax_id = stmt->column_text(2);
  }

  auto dropped = drop_bulk_indexes(c);
  if (!dropped) return fail(dropped.error());
  // Declared after the connection, so the statements are finalized before it goes back to the
  // pool.
  Statements statements(c.handle());
  // One generator runs through all companies, so the rows of the second depend on how many draws
  // the first one made.
  Random rng(size.seed);
  for (const auto& plan : plans) {
    std::map<std::string, Sequence> sequences;
    {
      // The block around this ends the reading statement before the transaction begins.
      auto stmt = c.prepare(
          "SELECT document_type, prefix, suffix, padding, reset_yearly FROM company_number_sequences "
          "WHERE company_id = ?");
      if (!stmt) return fail(stmt.error());
      if (auto s = stmt->bind(1, plan.id); !s) return fail(s.error());
      for (;;) {
        auto row = stmt->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        auto& seq = sequences[std::string(stmt->column_text(0))];
        seq.prefix = stmt->column_text(1);
        seq.suffix = stmt->column_text(2);
        seq.padding = static_cast<int>(stmt->column_int(3));
        seq.reset_yearly = stmt->column_int(4) != 0;
      }
    }
    // One commit per company instead of one per row.
    auto tx = db::Transaction::begin(c);
    if (!tx) return fail(tx.error());
    CompanyWriter writer(statements, rng, plan, size, today);
    if (auto s = writer.write(sequences); !s) return fail(s.error());
    // Move each sequence past what was generated.
    const int this_year = year_of(today);
    for (const auto& [type, seq] : sequences) {
      // If this year's last value was 340, the program continues with 341. A yearly sequence that
      // was not used this year starts at 1, even when earlier years have numbers.
      std::int64_t next = 1;
      if (auto it = seq.used.find(seq.reset_yearly ? this_year : 0); it != seq.used.end()) next = it->second + 1;
      // A type that the writer used but that has no row in the table matches nothing here and
      // changes nothing.
      auto changed = db::execute(c,
                                 "UPDATE company_number_sequences SET next_value = ?, current_year = ? "
                                 "WHERE company_id = ? AND document_type = ?",
                                 next, std::int64_t{this_year}, plan.id, type);
      if (!changed) return fail(changed.error());
    }
    if (auto s = tx->commit(); !s) return fail(s.error());
  }
  // After the last commit, when the rows of all companies are in, so that each index is built once
  // over the full table.
  for (const auto& index : *dropped) {
    if (auto s = c.exec_script(index.sql); !s) return fail(s.error());
  }
  // The first company is the active one.
  if (auto r = db::execute(c, "UPDATE app_settings SET value = ? WHERE key = 'active_company_id'", plans.front().id);
      !r)
    return fail(r.error());
  std::vector<std::string> ids;
  for (const auto& plan : plans) ids.push_back(plan.id);
  return ids;
}

// Guards `known`, and is held during generation too, so two threads asking for the same size do
// not generate it twice.
std::mutex generation_lock;
std::map<std::string, GeneratedDatabase> known;

}  // namespace

// The environment variable wins over the folder set at build time; when it is set but empty it
// counts as not set.
std::filesystem::path generated_data_dir() {
  if (const char* dir = std::getenv("TALLOWEN_BENCH_DATA_DIR"); dir && *dir) return dir;
  return TALLOWEN_BENCH_DATA_DIR;
}

Result<GeneratedDatabase> generated_database(const DataSize& size) {
  if (auto s = check_size(size); !s) return fail(s.error());
  std::lock_guard guard(generation_lock);
  const Day today = local_today();
  const chr::year_month_day ymd{today};
  const std::string key = size_key(size);
  // Holds what makes a file usable: generator version, size, month and schema. The month is there
  // because the rows are dated back from the day of generation, so a file is reused until the
  // month ends.
  const std::string name = fmt::format("gen{}-{}-{:04}{:02}-{}.sqlite", generator_version, key,
                                       static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                                       schema_fingerprint());
  // A second request in the same process is answered without touching the disk. Failures are not
  // remembered, so the next call tries again.
  if (auto it = known.find(name); it != known.end()) return it->second;

  const auto dir = generated_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(AppError::internal());
  const auto path = dir / name;
  if (!std::filesystem::exists(path)) {
    // Files of the same size made another month, by another generator or for
    // other schema steps are of no more use, nor scratch files of processes
    // that are gone; another process's scratch file is its own.
    const auto process_alive = [](int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; };
    // Signal 0 is not delivered and only asks whether the process exists. An error other than
    // ESRCH, such as lacking permission, still means that it does, so its scratch file is kept.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (replaced_by_generation(entry.path().filename().string(), key, name, process_alive))
        std::filesystem::remove(entry.path(), ec);
    }
    const auto scratch = dir / fmt::format("{}.tmp-{}", name, ::getpid());
    // A file left under the same process number by an earlier run would otherwise be opened and
    // added to.
    std::filesystem::remove(scratch, ec);
    std::fprintf(stderr, "Generating benchmark data %s ...\n", name.c_str());
    const auto started = chr::steady_clock::now();
    // Keep freed memory for reuse while generating: giving the top of the
    // heap back and taking it again after every few rows costs more than the
    // inserts themselves. Afterwards the memory goes back, so that figures
    // measured later in the process are not inflated.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // With the line above, up to 1 GiB of free memory stays at the top of the heap, which grows in
    // steps with 64 MiB to spare.
    mallopt(M_TOP_PAD, 64 << 20);
    auto ids = generate(size, scratch, today);
    // Both settings return to glibc's default of 128 KiB before the result is looked at, so a
    // failed generation does not leave them raised.
    mallopt(M_TOP_PAD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    malloc_trim(0);
    std::filesystem::remove(scratch.string() + "-journal", ec);
    if (!ids) {
      std::filesystem::remove(scratch, ec);
      return fail(ids.error());
    }
    // Source and target are in the same folder, so the rename replaces the name in one step, and a
    // file under the final name is a complete one.
    std::filesystem::rename(scratch, path, ec);
    if (ec) return fail(AppError::internal());
    std::fprintf(stderr, "Generated in %.1f s\n",
                 chr::duration<double>(chr::steady_clock::now() - started).count());
  }
  // The ids are read from the file in both cases, so a new file and a cached one are answered by
  // the same path.
  auto ids = read_company_ids(path);
  if (!ids) return fail(ids.error());
  GeneratedDatabase data{path, std::move(*ids)};
  known.emplace(name, data);
  return data;
}

// Opens the cached file itself and not a copy, so two pools over the same size share one database.
Result<std::shared_ptr<db::Pool>> open_generated_pool(const GeneratedDatabase& data, db::PoolOptions options) {
  return db::initialize_database(data.path.string(), options);
}

}  // namespace tallowen::bench
