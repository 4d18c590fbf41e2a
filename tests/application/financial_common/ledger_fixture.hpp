/*
 * Builds the rows a bookkeeping test starts from and hands the test one open SQLite connection to
 * them. SetUp copies the shared template into the fixture's own folder, opens the copy and seeds
 * it through run; the insert helpers use that same connection, so code under test that is given
 * conn() sees their rows. Row ids are put together from the helpers' arguments, which lets a test
 * name a row without looking it up. Writes report failure through run, while reads go through
 * value or sequence_state, which fall back to a default value after marking the test failed.
 */
#pragma once
// A fresh, fully migrated database for each test, with one company and one
// customer, and small helpers that insert the rows the shared bookkeeping
// services read. The schema steps run once per test process; each test works
// on a copy of that file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::financial_common::test {

// Both statics are set up on the first call. The folder is declared before the path because the
// path's initialiser uses it, and it is destroyed after the path at exit.
inline const std::filesystem::path& migrated_database_file() {
  static tallowen::testing::TempDir dir;
  static const std::filesystem::path path = [] {
    auto file = dir.path() / "template.sqlite";
    auto pool = db::initialize_database(file.string());
    // A fatal gtest assertion needs a function returning void, so a failed migration ends the
    // process here instead.
    if (!pool) std::abort();
    return file;  // the pool closes here, leaving a complete file
  }();
  return path;
}

class LedgerTest : public ::testing::Test {
 protected:
  static constexpr const char* company = "company-1";
  static constexpr const char* other_company = "company-2";

  void SetUp() override {
    path_ = dir_.file("tallowen.sqlite");
    // copy_file throws if the target exists; the target lies in this fixture object's own folder.
    std::filesystem::copy_file(migrated_database_file(), path_);
    auto opened = db::Connection::open(path_);
    ASSERT_TRUE(opened) << opened.error().diagnostic();
    conn_ = std::move(*opened);
    // Durability is not under test here; skipping the flush on every commit
    // keeps the tests quick.
    ASSERT_TRUE(conn_->exec_script("PRAGMA synchronous = OFF"));
    // Two companies let a test check that one company's rows stay out of the other's results. Each
    // company goes in before the customer that names it.
    for (const char* id : {company, other_company}) {
      run("INSERT INTO companies (id, name, currency_code, created_at, updated_at) "
          "VALUES (?, 'Acme', 'MYR', '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
          id);
      run("INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, "
          "updated_at) VALUES (?, ?, 'company', 'Buyer', 'MYR', '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
          customer_of(id), id);
    }
  }

  db::Connection& conn() { return *conn_; }
  const std::string& path() const { return path_; }

  // "company-1" gives "customer-of-company-1". The insert helpers rely on this rule, so a company
  // id that SetUp did not insert leads to a customer id without a row.
  static std::string customer_of(const std::string& company_id) { return "customer-of-" + company_id; }

  // A failed ASSERT leaves only this function; the calling helper or test carries on, with the
  // test marked as failed.
  template <class... Args>
  void run(std::string_view sql, const Args&... args) {
    auto changed = db::execute(*conn_, sql, args...);
    ASSERT_TRUE(changed) << changed.error().diagnostic() << "\n" << sql;
  }

  // The result holds an error or an optional, so a failed query and an empty result print
  // different messages. The T{} returned after a failure may equal the expected value, but the
  // test has already failed by then.
  template <class T, class... Args>
  T value(std::string_view sql, const Args&... args) {
    auto read = db::query_value<T>(*conn_, sql, args...);
    EXPECT_TRUE(read && *read) << (read ? "no row" : read.error().diagnostic()) << "\n" << sql;
    return read && *read ? **read : T{};
  }

  // With the defaults this is an unpadded-year-free plain sequence: prefix REC, padding 5, next
  // value 1, and NULL for current_year.
  struct Sequence {
    std::string document_type = "receipt";
    std::string prefix = "REC";
    std::string suffix = {};
    std::int64_t padding = 5;
    std::int64_t next_value = 1;
    bool reset_yearly = false;
    std::optional<std::int64_t> current_year = {};
    bool randomize = false;
    std::string company_id = company;
  };

  // The id is company and document type, such as "company-1/receipt", so a second sequence for the
  // same pair gets the same id. Revision 1 and the year 2000 are known starting points against
  // which a later update shows up.
  void add_sequence(const Sequence& s) {
    run("INSERT INTO company_number_sequences (id, company_id, document_type, prefix, suffix, padding, next_value, "
        "reset_yearly, current_year, randomize_value, revision, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, '2000-01-01 00:00:00', '2000-01-01 00:00:00')",
        s.company_id + "/" + s.document_type, s.company_id, s.document_type, s.prefix, s.suffix, s.padding,
        s.next_value, s.reset_yearly, s.current_year, s.randomize);
  }

  // The zero defaults differ from the 1 that add_sequence writes for the revision.
  struct SequenceState {
    std::int64_t next_value = 0;
    std::optional<std::int64_t> current_year = {};
    std::int64_t revision = 0;
    std::string updated_at;
    // The names here must match the columns selected in sequence_state.
    static constexpr auto fields = std::make_tuple(
        db::field("next_value", &SequenceState::next_value), db::field("current_year", &SequenceState::current_year),
        db::field("revision", &SequenceState::revision), db::field("updated_at", &SequenceState::updated_at));
  };

  SequenceState sequence_state(const std::string& document_type = "receipt",
                               const std::string& company_id = company) {
    auto row = db::query_optional<SequenceState>(
        *conn_,
        "SELECT next_value, current_year, revision, updated_at FROM company_number_sequences "
        "WHERE company_id = ? AND document_type = ?",
        company_id, document_type);
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : SequenceState{};
  }

  // A payment bearing a receipt number.
  void add_payment(const std::string& number, const std::string& company_id = company, bool deleted = false) {
    // The id includes the company, so both companies can hold the same payment number.
    run("INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, amount_minor, "
        "currency_code, status, created_at, updated_at, deleted_at) "
        "VALUES (?, ?, ?, ?, '2025-01-01', 'cash', 100, 'MYR', 'posted', '2025-01-01 00:00:00', "
        "'2025-01-01 00:00:00', ?)",
        "payment/" + company_id + "/" + number, company_id, customer_of(company_id), number,
        deleted ? std::optional<std::string>("2025-02-01 00:00:00") : std::nullopt);
  }

  // A credit note bearing a number.
  void add_credit_note(const std::string& number, bool deleted = false, bool archived = false) {
    // Credit notes go to company-1. Deletion and archiving set separate columns, so a test can
    // combine them freely.
    run("INSERT INTO credit_notes (id, company_id, customer_id, credit_note_number, status, issue_date, "
        "currency_code, customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, "
        "updated_at, deleted_at, archived_at) VALUES (?, ?, ?, ?, 'issued', '2025-01-01', 'MYR', 'Buyer', 100, 100, "
        "100, '2025-01-01 00:00:00', '2025-01-01 00:00:00', ?, ?)",
        "credit-note/" + number, company, customer_of(company), number,
        deleted ? std::optional<std::string>("2025-02-01 00:00:00") : std::nullopt,
        archived ? std::optional<std::string>("2025-02-01 00:00:00") : std::nullopt);
  }

  // Nothing here works out the balance: a test that sets paid to 4000 on a total of 10000 must
  // also set balance to 6000 for the row to add up.
  struct Invoice {
    std::string id = "invoice-1";
    std::optional<std::string> number = {};
    std::string status = "issued";
    std::int64_t total = 10000;
    std::int64_t paid = 0;
    std::int64_t credit = 0;
    std::int64_t balance = 10000;
    bool deleted = false;
    bool archived = false;
    std::string company_id = company;
  };

  void add_invoice(const Invoice& i) {
    run("INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
        "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, paid_minor, "
        "credit_minor, balance_minor, revision, created_at, updated_at, deleted_at, archived_at) "
        "VALUES (?, ?, ?, ?, ?, '2025-01-01', '2025-01-31', 'MYR', 'Buyer', 'Acme', ?, ?, ?, ?, ?, 1, "
        "'2000-01-01 00:00:00', '2000-01-01 00:00:00', ?, ?)",
        i.id, i.company_id, customer_of(i.company_id), i.number, i.status, i.total, i.total, i.paid, i.credit,
        i.balance, i.deleted ? std::optional<std::string>("2025-02-01 00:00:00") : std::nullopt,
        i.archived ? std::optional<std::string>("2025-02-01 00:00:00") : std::nullopt);
  }

  void add_quote(const std::string& number) {
    run("INSERT INTO quotes (id, company_id, customer_id, quote_number, status, issue_date, expiry_date, "
        "currency_code, customer_name_snapshot, subtotal_minor, total_minor, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, 'issued', '2025-01-01', '2025-01-31', 'MYR', 'Buyer', 100, 100, "
        "'2025-01-01 00:00:00', '2025-01-01 00:00:00')",
        "quote/" + number, company, customer_of(company), number);
  }

 private:
  // Declared before the connection and so destroyed after it: the database is closed before its
  // folder goes.
  tallowen::testing::TempDir dir_;
  std::string path_;
  std::unique_ptr<db::Connection> conn_;
};

}  // namespace tallowen::financial_common::test
