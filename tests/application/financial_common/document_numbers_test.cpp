/*
 * Checks how document numbers are formatted, drawn, allocated and kept unique. The formatting,
 * drawing and year tests call plain functions; the others put a sequence row and some stored
 * documents into the ledger fixture's database, allocate, and compare both the number and the
 * sequence row afterwards. An allocation moves the sequence, but only a stored document makes a
 * number taken, so most tests depend on which of the two happened and on whether the surrounding
 * transaction was committed. The last test runs several connections against one database file.
 */
#include "application/financial_common/document_numbers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "application/financial_common/ledger_fixture.hpp"

namespace tallowen::financial_common {
namespace {

// With the yearly reset on, the year is added after the prefix unless the prefix already shows it,
// and a dash is put in only where the prefix does not end in a separator. For example "REC" gives
// REC-2025-00007 and "INV/" gives INV/00001. The suffix has its placeholders filled but gets no
// dash: "{YYYY}{YY}", value 7 and "{YYYY}" give 202525-72025.
TEST(FormatDocumentNumber, BuildsPrefixPaddedValueAndSuffix) {
  const struct {
    const char* prefix;
    const char* suffix;
    // A minimum width, not a limit: 3 leaves 123456 whole, 12 turns 7 into 000000000007.
    int padding;
    std::int64_t value;
    int year;
    bool reset_yearly;
    const char* number;
  } cases[] = {
      {"REC", "", 5, 7, 2025, true, "REC-2025-00007"},
      {"REC", "", 5, 7, 2025, false, "REC-00007"},
      {"REC/{YYYY}/", "", 5, 7, 2025, true, "REC/2025/00007"},
      {"CN{YY}", "", 5, 7, 2025, true, "CN25-00007"},
      {"", "", 5, 7, 2025, true, "2025-00007"},
      {"", "", 5, 7, 2025, false, "00007"},
      {"CN", "-{YY}", 5, 7, 2025, false, "CN-00007-25"},
      {"INV-", "", 5, 1, 2026, false, "INV-00001"},
      {"INV/", "", 5, 1, 2026, false, "INV/00001"},
      {"Q{YYYY}", "", 5, 1, 2026, false, "Q2026-00001"},
      {"INV-{YY}", "", 5, 1, 2026, true, "INV-26-00001"},
      {"AB26", "", 5, 1, 2026, true, "AB26-00001"},  // a plain substring test: no second year
      {"{YYYY}/", "", 5, 1, 2026, true, "2026/00001"},
      {"INV", "/{YY}", 5, 7, 2026, false, "INV-00007/26"},
      {"INV", "", 3, 123456, 2026, false, "INV-123456"},  // never cut
      {"INV", "", 12, 7, 2026, false, "INV-000000000007"},
      {"{YYYY}{YY}", "{YYYY}", 1, 7, 2025, false, "202525-72025"},
      {"{YY}{YY}/", "", 2, 7, 2025, true, "2525/07"},
      {"R-2025", "", 4, 3, 2025, true, "R-2025-0003"},
      {"R", "", 5, 7, 5, true, "R-5-00007"},  // years below 100 have no two-digit text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_document_number(c.prefix, c.suffix, c.padding, c.value, c.year, c.reset_yearly), c.number)
        << c.prefix << " | " << c.suffix << " | " << c.year;
  }
}

TEST(DrawRandomSequenceValue, StaysWithinThePaddingsDigits) {
  // The largest value is ten to the power of the padding, less one, with the padding held between
  // 1 and 9: -3 draws like 1, and 12 draws like 9. Zero is never drawn.
  const struct {
    int padding;
    std::int64_t largest;
  } cases[] = {{1, 9}, {0, 9}, {-3, 9}, {2, 99}, {5, 99'999}, {9, 999'999'999}, {12, 999'999'999}};
  for (const auto& c : cases) {
    for (int i = 0; i < 500; ++i) {
      const std::int64_t v = draw_random_sequence_value(c.padding);
      ASSERT_GE(v, 1) << c.padding;
      ASSERT_LE(v, c.largest) << c.padding;
    }
  }
  // With even draws, the chance that one of the nine digits is missing after 1000 draws is far
  // below 1e-40, so this check does not fail by luck.
  std::set<std::int64_t> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(draw_random_sequence_value(1));
  EXPECT_EQ(seen, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

class DocumentNumberAllocation : public test::LedgerTest {
 protected:
  // Opens no transaction and checks nothing, so a test decides both what surrounds the allocation
  // and whether an error is the expected answer.
  Result<std::string> receipt(std::string_view date, std::string_view company_id = company) {
    return allocate_document_number(conn(), company_id, "receipt", date);
  }

  // Allocates inside a transaction and stores the number as a payment, the
  // way the payment recorder does, then commits.
  std::string record_payment(std::string_view date) {
    auto tx = db::Transaction::begin(conn());
    EXPECT_TRUE(tx);
    auto number = receipt(date);
    EXPECT_TRUE(number) << number.error().diagnostic();
    // Returning here drops the transaction without a commit, which undoes the allocation's
    // changes.
    if (!number) return {};
    add_payment(*number);
    EXPECT_TRUE(tx->commit());
    return *number;
  }
};

// The count names the next number to hand out, so two allocations take it from 1 to 3.
TEST_F(DocumentNumberAllocation, CountedSequenceHandsOutConsecutiveNumbers) {
  add_sequence({});
  EXPECT_EQ(record_payment("2025-03-01"), "REC-00001");
  EXPECT_EQ(record_payment("2025-03-02"), "REC-00002");
  const auto state = sequence_state();
  EXPECT_EQ(state.next_value, 3);
  EXPECT_EQ(state.revision, 3);  // raised once per allocation
  EXPECT_NE(state.updated_at, "2000-01-01 00:00:00");
  EXPECT_FALSE(state.current_year);  // kept while the yearly reset is off
}

TEST_F(DocumentNumberAllocation, YearlyResetRestartsOnlyForALaterYear) {
  // The first payment is of the stored year and takes 8. The next is of a later year, so the count
  // starts again at 1 and 2026 is stored.
  add_sequence({.next_value = 8, .reset_yearly = true, .current_year = 2025});
  EXPECT_EQ(record_payment("2025-12-31"), "REC-2025-00008");
  EXPECT_EQ(record_payment("2026-03-01"), "REC-2026-00001");
  auto state = sequence_state();
  EXPECT_EQ(state.next_value, 2);
  EXPECT_EQ(state.current_year, 2026);
  EXPECT_EQ(record_payment("2026-03-02"), "REC-2026-00002");
  EXPECT_EQ(record_payment("2028-01-01"), "REC-2028-00001");  // a skipped year changes nothing
}

// Without a stored year the first document counts as being of a new year, so the count of 40 is
// dropped.
TEST_F(DocumentNumberAllocation, YearlyResetWithoutAStoredYearStartsAtOne) {
  add_sequence({.prefix = "REC-{YY}", .next_value = 40, .reset_yearly = true});
  EXPECT_EQ(record_payment("2025-06-01"), "REC-25-00001");
  EXPECT_EQ(sequence_state().current_year, 2025);
}

TEST_F(DocumentNumberAllocation, BackDatedDocumentAcrossNewYearGetsAFreeNumberOfItsYear) {
  add_sequence({.next_value = 1, .reset_yearly = true, .current_year = 2025});
  // Takes REC-2025-00001 to REC-2025-00040 and leaves the count at 41, which the first payment of
  // 2026 then restarts.
  for (int i = 1; i <= 40; ++i) record_payment("2025-12-01");
  EXPECT_EQ(record_payment("2026-01-02"), "REC-2026-00001");
  EXPECT_EQ(record_payment("2026-01-03"), "REC-2026-00002");

  // A payment dated in the old year, recorded after New Year: the count does
  // not restart (REC-2025-00001 exists); the candidates from the current count
  // on are taken up to REC-2025-00040, so the first free one is 41.
  EXPECT_EQ(record_payment("2025-12-30"), "REC-2025-00041");
  auto state = sequence_state();
  EXPECT_EQ(state.current_year, 2026);  // never moves back
  EXPECT_EQ(state.next_value, 42);
  // Both years draw on one count, so the back-dated payment moved 2026 on from 3 to 42. The gap is
  // accepted; what must hold is that no number is given twice.
  EXPECT_EQ(record_payment("2026-01-04"), "REC-2026-00042");
  EXPECT_EQ(record_payment("2025-12-31"), "REC-2025-00043");
}

// From 5, the taken 5, 6 and 7 are passed over and 8 is given, leaving the count at 9. That is
// taken too, so the next answer is 10. The count always ends one past the number given, not one
// past where the search began.
TEST_F(DocumentNumberAllocation, NextValueSetBelowIssuedNumbersMovesOnToTheNextFree) {
  add_sequence({.next_value = 5});
  for (int v : {5, 6, 7, 9}) add_payment(fmt::format("REC-{:05}", v));
  EXPECT_EQ(record_payment("2025-03-01"), "REC-00008");
  EXPECT_EQ(sequence_state().next_value, 9);
  EXPECT_EQ(record_payment("2025-03-01"), "REC-00010");
  EXPECT_EQ(sequence_state().next_value, 11);
}

// One allocation tries 64 candidates. With 1 to 63 taken, the last try finds 64 free; with 1 to 64
// taken, it gives up although 65 is free.
TEST_F(DocumentNumberAllocation, GivesUpAfterSixtyFourTakenNumbers) {
  const struct {
    int taken;
    bool conflict;
  } cases[] = {{63, false}, {64, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    // Both tables are emptied so that the second case does not meet numbers or a sequence of the
    // first.
    run("DELETE FROM payments");
    run("DELETE FROM company_number_sequences");
    add_sequence({.next_value = 1});
    for (int v = 1; v <= c.taken; ++v) add_payment(fmt::format("REC-{:05}", v));

    auto tx = db::Transaction::begin(conn());
    ASSERT_TRUE(tx);
    auto number = receipt("2025-03-01");
    if (c.conflict) {
      ASSERT_FALSE(number);
      EXPECT_EQ(number.error(), AppError::conflict());
    } else {
      ASSERT_TRUE(number) << number.error().diagnostic();
      EXPECT_EQ(*number, "REC-00064");
    }
  }
}

TEST_F(DocumentNumberAllocation, ABlockedSequenceRollsBackAndStillServesOtherYears) {
  add_sequence({.next_value = 1, .reset_yearly = true, .current_year = 2026});
  // The count stands at 1 for 2026, so a back-dated payment tries REC-2025-00001 to REC-2025-00064
  // and finds them all taken.
  for (int v = 1; v <= 100; ++v) add_payment(fmt::format("REC-2025-{:05}", v));
  {
    auto tx = db::Transaction::begin(conn());
    ASSERT_TRUE(tx);
    auto number = receipt("2025-12-30");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error(), AppError::conflict());
  }  // the caller abandons its transaction
  // Nothing of the failed search may stay: a moved count would make the next 2026 payment start
  // later than 1.
  const auto state = sequence_state();
  EXPECT_EQ(state.next_value, 1);
  EXPECT_EQ(state.revision, 1);
  EXPECT_EQ(record_payment("2026-01-05"), "REC-2026-00001");
}

TEST_F(DocumentNumberAllocation, RolledBackDocumentGivesItsNumberBack) {
  // The stored year is 2024, so a 2025 date moves the year as well as the count and the revision.
  // All three must come back with the rollback, or the second attempt would not get the same
  // number.
  add_sequence({.reset_yearly = true, .current_year = 2024});
  {
    auto tx = db::Transaction::begin(conn());
    ASSERT_TRUE(tx);
    auto number = receipt("2025-01-10");
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, "REC-2025-00001");
  }
  const auto state = sequence_state();
  EXPECT_EQ(state.next_value, 1);
  EXPECT_EQ(state.current_year, 2024);
  EXPECT_EQ(state.revision, 1);
  EXPECT_EQ(record_payment("2025-01-10"), "REC-2025-00001");
}

TEST_F(DocumentNumberAllocation, WithoutACallerTransactionTheAllocationCommitsItself) {
  add_sequence({});
  // Autocommit means no transaction is open, so the allocation has to begin and end its own. No
  // payment is stored here, yet REC-00001 is used up: the count stays at 2.
  ASSERT_TRUE(conn().autocommit());
  auto first = receipt("2025-01-10");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "REC-00001");
  EXPECT_TRUE(conn().autocommit());
  EXPECT_EQ(sequence_state().next_value, 2);
}

TEST_F(DocumentNumberAllocation, TakenMeansAnyNumberOfThatKindOfTheCompany) {
  // Deleted and archived credit notes keep their numbers; another company's
  // numbers and other kinds of documents do not count.
  add_sequence({.document_type = "credit_note", .prefix = "CN"});
  add_credit_note("CN-00001", /*deleted=*/true);
  add_credit_note("CN-00002", /*deleted=*/false, /*archived=*/true);
  add_payment("CN-00003");
  add_quote("CN-00004");
  add_invoice({.number = "CN-00005"});
  run("INSERT INTO credit_notes (id, company_id, customer_id, credit_note_number, status, issue_date, currency_code, "
      "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at) "
      "VALUES ('other', ?, ?, 'CN-00003', 'issued', '2025-01-01', 'MYR', 'B', 1, 1, 1, 'x', 'x')",
      other_company, customer_of(other_company));

  auto tx = db::Transaction::begin(conn());
  ASSERT_TRUE(tx);
  auto number = allocate_document_number(conn(), company, "credit_note", "2025-05-05");
  ASSERT_TRUE(number) << number.error().diagnostic();
  EXPECT_EQ(*number, "CN-00003");

  // Asks the lookup directly: each number counts only for the kind of document that holds it, and
  // the comparison is case-sensitive, so "cn-00001" is free.
  const struct {
    NumberedDocument document;
    const char* number;
    bool taken;
  } cases[] = {
      {NumberedDocument::credit_note, "CN-00001", true}, {NumberedDocument::credit_note, "CN-00002", true},
      {NumberedDocument::receipt, "CN-00003", true},     {NumberedDocument::quote, "CN-00004", true},
      {NumberedDocument::invoice, "CN-00005", true},     {NumberedDocument::receipt, "CN-00001", false},
      {NumberedDocument::invoice, "CN-00004", false},    {NumberedDocument::quote, "CN-00005", false},
      {NumberedDocument::credit_note, "cn-00001", false},
  };
  for (const auto& c : cases) {
    auto taken = document_number_taken(conn(), company, c.document, c.number);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, c.taken) << sequence_document_type(c.document) << " " << c.number;
  }
}

TEST_F(DocumentNumberAllocation, InvoiceAndQuoteSequencesUseTheirOwnTables) {
  add_sequence({.document_type = "invoice", .prefix = "INV"});
  add_sequence({.document_type = "quote", .prefix = "INV"});  // same look, other table
  add_invoice({.id = "i1", .number = "INV-00001"});
  auto tx = db::Transaction::begin(conn());
  ASSERT_TRUE(tx);
  // This call takes a year instead of a date, and serves invoices and quotes, which
  // allocate_document_number refuses. Only the invoice table holds INV-00001, so the quote
  // sequence may still give it out.
  EXPECT_EQ(allocate_sequence_number(conn(), company, NumberedDocument::invoice, 2025), "INV-00002");
  EXPECT_EQ(allocate_sequence_number(conn(), company, NumberedDocument::quote, 2025), "INV-00001");
}

TEST_F(DocumentNumberAllocation, RefusesBadInput) {
  add_sequence({});
  // The invoice sequence exists, so its refusal below comes from the kind of document and not from
  // a missing row. The credit note case has no sequence and answers not found instead.
  add_sequence({.document_type = "invoice"});
  const struct {
    const char* company_id;
    const char* type;
    const char* date;
    AppError error;
  } cases[] = {
      {company, "receipt", "2025-02-30", AppError::validation("date", "Use a valid ISO date.")},
      {company, "receipt", "", AppError::validation("date", "Use a valid ISO date.")},
      {company, "invoice", "2025-02-01", AppError::validation("documentType", "Choose a supported number sequence.")},
      {company, "payment", "2025-02-01", AppError::validation("documentType", "Choose a supported number sequence.")},
      {company, "credit_note", "2025-02-01", AppError::not_found()},
      {other_company, "receipt", "2025-02-01", AppError::not_found()},
      {"nobody", "receipt", "2025-02-01", AppError::not_found()},
  };
  for (const auto& c : cases) {
    auto number = allocate_document_number(conn(), c.company_id, c.type, c.date);
    ASSERT_FALSE(number) << c.company_id << " " << c.type << " " << c.date;
    EXPECT_EQ(number.error(), c.error) << number.error().diagnostic();
  }
  // No refused call may have touched the receipt sequence.
  EXPECT_EQ(sequence_state().revision, 1);
}

TEST_F(DocumentNumberAllocation, NumbersReceiptsAndCreditNotesNamedByTheirKind) {
  add_sequence({});
  add_sequence({.document_type = "credit_note", .prefix = "CN"});
  add_sequence({.document_type = "invoice", .prefix = "INV"});
  add_sequence({.document_type = "quote", .prefix = "Q"});
  // The cases run in order and depend on each other: no transaction is open, so each allocation
  // keeps its step, and the second receipt gets REC-00002 though no payment was stored. The credit
  // note between them uses a count of its own. The expected value is a whole Result, so numbers
  // and errors are compared alike.
  const struct {
    NumberedDocument document;
    const char* date;
    Result<std::string> expected;
  } cases[] = {
      {NumberedDocument::receipt, "2025-02-01", "REC-00001"},
      {NumberedDocument::credit_note, "2025-02-01", "CN-00001"},
      {NumberedDocument::receipt, "2025-02-02", "REC-00002"},
      {NumberedDocument::invoice, "2025-02-01",
       fail(AppError::validation("documentType", "Choose a supported number sequence."))},
      {NumberedDocument::quote, "2025-02-01",
       fail(AppError::validation("documentType", "Choose a supported number sequence."))},
      {NumberedDocument::credit_note, "2025-02-30", fail(AppError::validation("date", "Use a valid ISO date."))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(fields::enum_text(c.document)) + " " + c.date);
    EXPECT_EQ(allocate_document_number(conn(), company, c.document, c.date), c.expected);
  }
  // Both sequences exist and must stay untouched, as the kind is refused before anything is
  // allocated.
  EXPECT_EQ(sequence_state("invoice").revision, 1);
  EXPECT_EQ(sequence_state("quote").revision, 1);
}

TEST(DocumentYear, ReadsTheFirstFourDigitsOfAValidDate) {
  EXPECT_EQ(document_year("issueDate", "2026-03-01"), 2026);
  EXPECT_EQ(document_year("issueDate", "0099-03-01"), 99);
  // The month needs two digits, and the field name passed in comes back in the error.
  EXPECT_EQ(document_year("issueDate", "2026-3-01").error(), AppError::validation("issueDate", "Use a valid ISO date."));
}

TEST_F(DocumentNumberAllocation, CountAtTheEndOfTheRangeIsAConflict) {
  // The count cannot be raised past the largest 64-bit value, so the answer is a conflict, not a
  // number followed by a count that has wrapped round.
  add_sequence({.next_value = std::numeric_limits<std::int64_t>::max()});
  auto tx = db::Transaction::begin(conn());
  ASSERT_TRUE(tx);
  auto number = receipt("2025-01-01");
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error(), AppError::conflict());
}

TEST_F(DocumentNumberAllocation, RandomisedSequenceDrawsUnusedNumbersAndKeepsItsCount) {
  add_sequence({.prefix = "R", .padding = 1, .next_value = 17, .reset_yearly = true, .current_year = 2026,
                .randomize = true});
  // Padding 1 allows the values 1 to 9, so 6 to 9 remain.
  for (int v = 1; v <= 5; ++v) add_payment(fmt::format("R-2026-{}", v));

  // Four numbers are free; a miss in 64 draws has odds of about 1e-16.
  std::set<std::string> drawn;
  for (int i = 0; i < 4; ++i) drawn.insert(record_payment("2026-05-05"));
  EXPECT_EQ(drawn, (std::set<std::string>{"R-2026-6", "R-2026-7", "R-2026-8", "R-2026-9"}));
  auto state = sequence_state();
  // Random draws leave the count alone, but the revision still rises once per allocation, from 1
  // to 5.
  EXPECT_EQ(state.next_value, 17);
  EXPECT_EQ(state.current_year, 2026);
  EXPECT_EQ(state.revision, 5);

  // The year follows later documents only.
  const std::string back_dated = record_payment("2025-05-05");
  // The number shows the document's own year even though the stored year stays at 2026.
  EXPECT_TRUE(back_dated.starts_with("R-2025-")) << back_dated;
  EXPECT_EQ(sequence_state().current_year, 2026);
  record_payment("2027-01-01");
  EXPECT_EQ(sequence_state().current_year, 2027);
}

TEST_F(DocumentNumberAllocation, RandomisedSequenceNearExhaustionNeverRepeatsANumber) {
  add_sequence({.prefix = "R", .padding = 1, .randomize = true});
  for (int v = 1; v <= 8; ++v) add_payment(fmt::format("R-{}", v));

  // One number is left: each allocation finds it or, when 64 draws miss it,
  // answers the conflict error; it never hands out a taken number.
  for (int i = 0; i < 20; ++i) {
    // Never committed, so R-9 is free again in every round. With even draws, 64 misses in a row
    // happen about once in 1,900 rounds, which is why both outcomes are accepted.
    auto tx = db::Transaction::begin(conn());
    ASSERT_TRUE(tx);
    auto number = receipt("2025-01-01");
    if (number) {
      EXPECT_EQ(*number, "R-9");
    } else {
      EXPECT_EQ(number.error(), AppError::conflict());
    }
  }

  // Now all nine values are taken, so the conflict is certain and no longer a matter of luck.
  add_payment("R-9");
  auto tx = db::Transaction::begin(conn());
  ASSERT_TRUE(tx);
  auto number = receipt("2025-01-01");
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error(), AppError::conflict());
}

TEST_F(DocumentNumberAllocation, ConcurrentWritersNeverShareANumber) {
  add_sequence({.padding = 3});
  constexpr int writers = 4;
  constexpr int per_writer = 15;
  // One list per writer, sized before the threads start, so each thread appends to its own list
  // without a lock.
  std::vector<std::vector<std::string>> numbers(writers);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    // The writer's index is copied, because the loop changes it while the threads run; the rest is
    // shared by reference.
    threads.emplace_back([&, w] {
      // Each writer has its own connection, so the writers meet in the database file as separate
      // programs would.
      auto opened = db::Connection::open(path());
      if (!opened) return;
      db::Connection& own = **opened;
      // Commits then do not wait for the disk, which keeps the sixty transactions quick; the
      // locking between writers is unaffected.
      if (!own.exec_script("PRAGMA synchronous = OFF")) return;
      for (int i = 0; i < per_writer; ++i) {
        auto tx = db::Transaction::begin(own);
        // A failed step only skips this round. Its number is then missing from the list, and the
        // comparison at the end fails.
        if (!tx) continue;
        auto number = allocate_document_number(own, company, "receipt", "2025-07-01");
        if (!number) continue;
        auto stored = db::execute(own,
                                  "INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, "
                                  "method, amount_minor, currency_code, status, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, '2025-07-01', 'cash', 1, 'MYR', 'posted', 'x', 'x')",
                                  "p-" + *number, company, customer_of(company), *number);
        // Listed only after the commit, since a number from an abandoned transaction may rightly
        // be given again.
        if (stored && tx->commit()) numbers[static_cast<std::size_t>(w)].push_back(*number);
      }
    });
  }
  for (auto& t : threads) t.join();

  std::vector<std::string> all;
  for (const auto& list : numbers) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  std::vector<std::string> expected;
  for (int v = 1; v <= writers * per_writer; ++v) expected.push_back(fmt::format("REC-{:03}", v));
  // Sixty numbers from REC-001 to REC-060: a shared number would show as a duplicate and a lost
  // allocation as a gap. The fixed width makes text order the same as number order.
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace tallowen::financial_common
