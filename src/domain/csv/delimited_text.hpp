#pragma once
// Delimited text (CSV with a comma, tab-separated text with a tab): the one
// reader and the one writer of records that every CSV file of the program
// goes through. Pure and thread-safe; the reader holds only a view of the
// text it reads, which must outlive it.
//
// Records: fields separated by the delimiter; a field may be enclosed in
// double quotes, inside which the delimiter, CR and LF are ordinary
// characters and a double quote is written twice. A record ends at LF, CR,
// or CR LF.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallowen::csv {

// U+FEFF in UTF-8.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The text without every U+FEFF at its very start (any number of them).
std::string_view strip_byte_order_marks(std::string_view text);

// The delimiter of a text: the tab when its first line (up to the first LF,
// without a trailing CR; the whole text when it has no LF) holds a tab and
// no comma; otherwise the comma (the empty text included).
char detect_delimiter(std::string_view text);

class RecordReader {
 public:
  enum class Step {
    Record,      // a record was read
    End,         // the text has no further record
    Unbalanced,  // a quoted field is never closed; reading ends
  };

  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // Reads the next record into `fields` (replacing their content). Fields
  // are unquoted and not trimmed. A completely empty line is no record and
  // is passed over. A quote opens a quoted field only at the start of a
  // field (after nothing but spaces, which are then dropped); elsewhere it is
  // an ordinary character, as is anything between a closing quote and the
  // next delimiter or line end.
  Step next(std::vector<std::string>& fields);

 private:
  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
};

// Writes records: fields joined by the delimiter, each record ended by one
// LF. A field is enclosed in double quotes only when it holds the
// delimiter, a double quote, CR or LF; a double quote inside is written
// twice.
class RecordWriter {
 public:
  explicit RecordWriter(char delimiter) : delimiter_(delimiter) {}

  // Starts the text with these bytes (a byte-order mark, for one).
  void append_raw(std::string_view bytes) { text_.append(bytes); }
  // Room for a text of `bytes` bytes.
  void reserve(std::size_t bytes) { text_.reserve(bytes); }
  // Adds one field to the current record.
  void field(std::string_view value);
  // Ends the current record.
  void end_record();
  // A whole record.
  void record(std::span<const std::string> fields);

  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  char delimiter_;
  bool first_in_record_ = true;
  std::string text_;
};

}  // namespace tallowen::csv
