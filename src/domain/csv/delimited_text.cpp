/*
 * Reads and writes delimited records in one forward pass. RecordReader keeps its position between
 * calls, so repeated calls walk the text until End or Unbalanced. RecordWriter appends to one
 * buffer and remembers whether a delimiter is due. The reader neither strips byte-order marks nor
 * picks the delimiter; the two free functions do that.
 */
#include "domain/csv/delimited_text.hpp"

#include <algorithm>

namespace tallowen::csv {

std::string_view strip_byte_order_marks(std::string_view text) {
  while (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  return text;
}

char detect_delimiter(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  const bool tab = first.find('\t') != std::string_view::npos;
  const bool comma = first.find(',') != std::string_view::npos;
  // A first line holding both characters counts as comma-separated.
  return tab && !comma ? '\t' : ',';
}

RecordReader::Step RecordReader::next(std::vector<std::string>& fields) {
  fields.clear();
  // Completely empty lines are no records.
  while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
  if (pos_ >= text_.size()) return Step::End;

  std::string current;
  bool field_started = false;  // a character other than a leading space was taken
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '"' && !field_started) {
      // A quoted field; the spaces before it are dropped.
      current.clear();
      field_started = true;
      ++pos_;
      bool closed = false;
      while (pos_ < text_.size()) {
        const std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos) break;
        current.append(text_.substr(pos_, quote - pos_));
        // A doubled quote stands for one and the field goes on: "a""b" reads as a"b.
        if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
          current.push_back('"');
          pos_ = quote + 2;
          continue;
        }
        pos_ = quote + 1;
        closed = true;
        break;
      }
      if (!closed) {
        // Moving to the end makes a further call return End instead of resuming inside the broken
        // field.
        pos_ = text_.size();
        fields.clear();
        return Step::Unbalanced;
      }
      // field_started stays set, so in "ab"c the c is appended, giving abc, and a later quote is
      // ordinary.
      continue;
    }
    if (c == delimiter_) {
      fields.push_back(std::move(current));
      current.clear();
      field_started = false;
      ++pos_;
      continue;
    }
    if (c == '\n' || c == '\r') {
      ++pos_;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      break;
    }
    if (c != ' ') field_started = true;
    current.push_back(c);
    ++pos_;
  }
  // Also reached when the text ends without a line end. The text a, gives two fields, the second
  // empty.
  fields.push_back(std::move(current));
  return Step::Record;
}

void RecordWriter::field(std::string_view value) {
  // The flag decides, not an empty buffer, so an empty first field is still followed by its
  // delimiter.
  if (!first_in_record_) text_.push_back(delimiter_);
  first_in_record_ = false;
  bool quote = false;
  for (char c : value) {
    if (c == delimiter_ || c == '"' || c == '\r' || c == '\n') {
      quote = true;
      break;
    }
  }
  if (!quote) {
    text_.append(value);
    return;
  }
  // Measured, then written in place with each quotation mark doubled: a
  // long cell full of them (a JSON text) is not appended to run by run.
  const auto quotes = static_cast<std::size_t>(std::ranges::count(value, '"'));
  const std::size_t at = text_.size();
  // The size is exact: a"b needs 3 bytes, 1 for the doubled quote and 2 around it, 6 in all. The
  // first `at` bytes are kept, so writing starts after them.
  text_.resize_and_overwrite(at + value.size() + quotes + 2, [&](char* buffer, std::size_t) {
    char* p = buffer + at;
    *p++ = '"';
    for (const char c : value) {
      *p++ = c;
      if (c == '"') *p++ = '"';
    }
    *p++ = '"';
    return static_cast<std::size_t>(p - buffer);
  });
}

void RecordWriter::end_record() {
  text_.push_back('\n');
  first_in_record_ = true;
}

void RecordWriter::record(std::span<const std::string> fields) {
  for (const auto& f : fields) field(f);
  end_record();
}

}  // namespace tallowen::csv
