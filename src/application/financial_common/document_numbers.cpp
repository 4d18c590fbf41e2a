/*
 * Issues and previews document numbers from a company's sequence row. Allocation claims the row
 * with a write, searches for a number that no document of the kind bears, and stores the advanced
 * count, all in one transaction. A preview reads the same row without claiming or storing, and for
 * a counted sequence shares the search, so both pick numbers by the same rule. The text of a
 * number is built in one place, which matters because the test for a taken number compares whole
 * texts, not values.
 */
#include "application/financial_common/document_numbers.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "domain/int128.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::financial_common {

namespace {

// The fixed place of each kind's numbers; the only texts that reach SQL.
struct NumberRegister {
  std::string_view sequence_type;
  std::string_view taken_sql;
};

// Ties each kind to its sequence key and its test for taken numbers, so both follow from one enum
// value.
constexpr NumberRegister register_of(NumberedDocument document) {
  switch (document) {
    case NumberedDocument::invoice:
      return {"invoice", "SELECT EXISTS(SELECT 1 FROM invoices WHERE company_id = ? AND invoice_number = ?)"};
    case NumberedDocument::quote:
      return {"quote", "SELECT EXISTS(SELECT 1 FROM quotes WHERE company_id = ? AND quote_number = ?)"};
    case NumberedDocument::credit_note:
      return {"credit_note",
              "SELECT EXISTS(SELECT 1 FROM credit_notes WHERE company_id = ? AND credit_note_number = ?)"};
    case NumberedDocument::receipt:
      return {"receipt", "SELECT EXISTS(SELECT 1 FROM payments WHERE company_id = ? AND payment_number = ?)"};
  }
  // Reached only by a value that is none of the enumerators.
  return {"receipt", "SELECT EXISTS(SELECT 1 FROM payments WHERE company_id = ? AND payment_number = ?)"};
}

// Claims the sequence row for this allocation (the write takes the
// database's write lock before anything is read) and reads it.
constexpr std::string_view claim_sequence_sql =
    "UPDATE company_number_sequences SET revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE company_id = ? AND document_type = ? "
    "RETURNING prefix, suffix, padding, next_value, reset_yearly, current_year, randomize_value";

// Leaves revision alone, since the claim has already raised it in the same transaction.
constexpr std::string_view store_sequence_sql =
    "UPDATE company_number_sequences SET next_value = ?, current_year = ? "
    "WHERE company_id = ? AND document_type = ?";

// Filled by both the claiming and the reading statement, so their column lists must keep matching
// these fields.
struct SequenceRow {
  std::string prefix;
  std::string suffix;
  std::int64_t padding = 1;
  std::int64_t next_value = 1;
  bool reset_yearly = false;
  std::optional<std::int64_t> current_year;
  bool randomize_value = false;
  static constexpr auto fields = std::make_tuple(
      db::field("prefix", &SequenceRow::prefix), db::field("suffix", &SequenceRow::suffix),
      db::field("padding", &SequenceRow::padding), db::field("next_value", &SequenceRow::next_value),
      db::field("reset_yearly", &SequenceRow::reset_yearly), db::field("current_year", &SequenceRow::current_year),
      db::field("randomize_value", &SequenceRow::randomize_value));
};

// The search resumes after the inserted text, so a replacement is never scanned again and the loop
// ends.
void replace_all(std::string& text, std::string_view token, std::string_view replacement) {
  std::size_t pos = 0;
  while ((pos = text.find(token, pos)) != std::string::npos) {
    text.replace(pos, token.size(), replacement);
    pos += replacement.size();
  }
}

bool ends_with_separator(std::string_view text) { return text.ends_with('-') || text.ends_with('/'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

constexpr std::string_view read_sequence_sql =
    "SELECT prefix, suffix, padding, next_value, reset_yearly, current_year, randomize_value "
    "FROM company_number_sequences WHERE company_id = ? AND document_type = ?";

// The count restarts only for a year later than the last one numbered; a
// back-dated document continues the count (under its own year).
bool restarts(const SequenceRow& row, int year) {
  // A row without a current year has no year to compare with, so it restarts too.
  return row.reset_yearly && (!row.current_year || year > *row.current_year);
}

// Bounds the stored 64-bit value before it is narrowed to int and used as a count of zeros.
int padding_of(const SequenceRow& row) { return static_cast<int>(std::clamp<std::int64_t>(row.padding, 0, 64)); }

struct Candidate {
  std::int64_t value = 0;
  std::string number;
};

// The first candidate that no document of the kind bears: counted from the
// sequence's next value (1 after a restart), or drawn at random; the
// conflict error after the attempts.
Result<Candidate> first_free_number(db::Connection& conn, std::string_view company_id, NumberedDocument document,
                                    const SequenceRow& row, int year) {
  const int padding = padding_of(row);
  Candidate candidate;
  std::int64_t counted = restarts(row, year) ? 1 : row.next_value;
  for (int attempt = 0; attempt < number_attempts; ++attempt) {
    if (row.randomize_value) {
      // Each attempt is an independent draw, so a number already found taken can come up again and
      // use up another attempt.
      candidate.value = draw_random_sequence_value(padding);
    } else {
      // The first attempt tries the starting value itself; later ones step by one. With 57 and 58
      // taken and a start of 57, the third attempt returns 59.
      if (attempt > 0) {
        // Stops before the increment would overflow; the loop's exit then answers the conflict
        // error.
        if (counted == std::numeric_limits<std::int64_t>::max()) break;
        ++counted;
      }
      candidate.value = counted;
    }
    candidate.number = format_document_number(row.prefix, row.suffix, padding, candidate.value, year, row.reset_yearly);
    if (!TRY(document_number_taken(conn, company_id, document, candidate.number))) return candidate;
  }
  return fail(AppError::conflict());
}

// Must run inside a transaction, so that the claim, the search and the stored count succeed or
// vanish together. For a yearly sequence with current year 2024 and next value 57, a document of
// 2025 gets 1 and leaves 2 and 2025 in the row; one dated 2023 gets 57 and leaves 58 and 2024.
Result<std::string> allocate_in_transaction(db::Connection& conn, std::string_view company_id,
                                            NumberedDocument document, int year) {
  const NumberRegister place = register_of(document);
  const auto claimed = TRY(db::query_optional<SequenceRow>(conn, claim_sequence_sql, company_id, place.sequence_type));
  if (!claimed) return fail(AppError::not_found());
  const SequenceRow& row = *claimed;
  const std::optional<std::int64_t> current_year =
      restarts(row, year) ? std::optional<std::int64_t>(year) : row.current_year;

  Candidate found = TRY(first_free_number(conn, company_id, document, row, year));

  // A randomised sequence keeps its next value.
  std::int64_t next_value = row.next_value;
  if (!row.randomize_value) {
    // The largest value is refused even when its number is free, because the next value after it
    // could not be stored.
    if (found.value == std::numeric_limits<std::int64_t>::max()) return fail(AppError::conflict());
    next_value = found.value + 1;
  }
  TRY(db::execute(conn, store_sequence_sql, next_value, current_year, company_id, place.sequence_type));
  return std::move(found.number);
}

}  // namespace

// Each kind's sequence row is the one its text names.
static_assert([] {
  // Evaluated at compile time: a text that differs from its register entry stops the build. A kind
  // left out of the text table is not visited here.
  for (const auto& [text, document] : fields::EnumTexts<NumberedDocument>::values)
    if (register_of(document).sequence_type != text) return false;
  return true;
}());

std::string_view sequence_document_type(NumberedDocument document) { return register_of(document).sequence_type; }

// With padding 5, value 42, year 2025 and the yearly reset, the prefix "INV" gives
// "INV-2025-00042", while "INV-{YY}" already shows the year and gives "INV-25-00042".
std::string format_document_number(std::string_view prefix, std::string_view suffix, int padding,
                                   std::int64_t value, int year, bool reset_yearly) {
  const std::string year_text = std::to_string(year);
  const std::string two_digit_text = year_text.size() > 2 ? year_text.substr(2) : std::string();

  std::string head(prefix);
  std::string tail(suffix);
  // The braces belong to the tokens, so "{YY}" never matches inside "{YYYY}".
  for (std::string* part : {&head, &tail}) {
    replace_all(*part, "{YYYY}", year_text);
    replace_all(*part, "{YY}", two_digit_text);
  }

  // A count that starts again at 1 would repeat last year's texts if the prefix stayed the same.
  // Only the prefix is examined; a year in the suffix does not stop the year from being added.
  if (reset_yearly) {
    // An empty two-digit text (years below 100) is no sign of the year.
    const bool shows_year = head.find(year_text) != std::string::npos ||
                            (!two_digit_text.empty() && head.find(two_digit_text) != std::string::npos);
    if (!shows_year) {
      if (!head.empty() && !ends_with_separator(head)) head.push_back('-');
      head += year_text;
    }
  }
  if (!head.empty() && !ends_with_separator(head)) head.push_back('-');

  std::string digits = std::to_string(value);
  std::string sign;
  // The sign is taken off so that the zeros go between it and the digits: -7 with padding 3
  // becomes "-007".
  if (value < 0) {
    sign = "-";
    digits.erase(0, 1);
  }
  if (padding > 0 && digits.size() < static_cast<std::size_t>(padding))
    digits.insert(0, static_cast<std::size_t>(padding) - digits.size(), '0');
  return head + sign + digits + tail;
}

std::int64_t draw_random_sequence_value(int padding) {
  // Padding 0 still draws one digit, and the cap of 9 keeps the ceiling at 10^9 or less.
  const int digits = std::clamp(padding, 1, 9);
  std::int64_t ceiling = 1;
  for (int i = 0; i < digits; ++i) ceiling *= 10;
  const std::int64_t span = ceiling - 1;  // values 1 .. 10^digits - 1

  // The UUID's 16 bytes in order, the first most significant.
  uint128 drawn = 0;
  for (char c : crypto::uuid_v4()) {
    // A dash must be skipped, not read as zero, or it would shift the value by four more bits; the
    // 32 hex digits fill the 128 bits exactly.
    if (c == '-') continue;
    drawn = (drawn << 4) | static_cast<uint128>(hex_value(c));
  }
  // The remainder runs from 0 to span - 1, so adding 1 leaves out zero: padding 4 gives 1 to 9999.
  return static_cast<std::int64_t>(drawn % static_cast<uint128>(span)) + 1;
}

Result<int> document_year(std::string_view field, std::string_view date) {
  TRY(validation::validate_iso_date(field, date));
  int year = 0;
  // Plain digit arithmetic, which relies on the validation above having refused a malformed date.
  for (char c : date.substr(0, 4)) year = year * 10 + (c - '0');
  return year;
}

Result<bool> document_number_taken(db::Connection& conn, std::string_view company_id, NumberedDocument document,
                                   std::string_view number) {
  return TRY(db::query_value<bool>(conn, register_of(document).taken_sql, company_id, number)).value_or(false);
}

Result<std::string> allocate_sequence_number(db::Connection& conn, std::string_view company_id,
                                             NumberedDocument document, int year) {
  // Autocommit off means that a transaction is already open: the allocation joins it, and the
  // caller's commit or rollback decides whether the number stays used.
  if (!conn.autocommit()) return allocate_in_transaction(conn, company_id, document, year);
  auto transaction = TRY(db::Transaction::begin(conn));
  std::string number = TRY(allocate_in_transaction(conn, company_id, document, year));
  TRY(transaction.commit());
  return number;
}

Result<std::string> preview_sequence_number(db::Connection& conn, std::string_view company_id,
                                            NumberedDocument document, int year) {
  const auto row =
      TRY(db::query_optional<SequenceRow>(conn, read_sequence_sql, company_id, sequence_document_type(document)));
  if (!row) return fail(AppError::not_found());
  if (row->randomize_value)
    return format_document_number(row->prefix, row->suffix, padding_of(*row),
                                  draw_random_sequence_value(padding_of(*row)), year, row->reset_yearly);
  // Nothing is stored, so repeated previews show the same number until the sequence or the
  // documents change.
  return TRY(first_free_number(conn, company_id, document, *row, year)).number;
}

Result<std::string> allocate_document_number(db::Connection& conn, std::string_view company_id,
                                             NumberedDocument document, std::string_view document_date) {
  // The date is checked before the kind, so when both are wrong the caller sees the date error.
  const int year = TRY(document_year("date", document_date));
  if (document != NumberedDocument::receipt && document != NumberedDocument::credit_note)
    return fail(AppError::validation("documentType", "Choose a supported number sequence."));
  return allocate_sequence_number(conn, company_id, document, year);
}

Result<std::string> allocate_document_number(db::Connection& conn, std::string_view company_id,
                                             std::string_view document_type, std::string_view document_date) {
  const auto document = fields::enum_from_text<NumberedDocument>(document_type);
  if (!document) {
    // Checks the date first here as well, so an unknown text reports errors in the same order as
    // an unsupported kind.
    TRY(document_year("date", document_date));
    return fail(AppError::validation("documentType", "Choose a supported number sequence."));
  }
  return allocate_document_number(conn, company_id, *document, document_date);
}

}  // namespace tallowen::financial_common
