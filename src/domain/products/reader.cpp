/*
 * Turns JSON text, or an already parsed Json value, into the product records. For text, the Reader
 * template pulls values from TextSource, which moves a single position p_ forward over the bytes;
 * a parsed value goes through ValueSource instead. Each value starts with kind, which skips
 * whitespace and leaves p_ on the value's first byte; string, boolean, null, number and the begin
 * methods rely on that. A failure takes its line and column from p_, so the code steps past an
 * offending byte before it reports it.
 */
#include "domain/products/reader.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "domain/products/record_reading.hpp"
#include "domain/text/unicode.hpp"

namespace tallowen::products {

namespace reading {

// std::to_chars writes the shortest text that reads back as the same double, well within 40 bytes.
// A whole number such as 3 comes out as "3" and gets ".0", so that the message doesn't show it as
// an integer; "1e+30" has its "e" and stays, and the "n" covers "inf" and "nan".
std::string float_text(double value) {
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string describe_number(const Number& number) {
  switch (number.number_class) {
    case Number::Class::Unsigned: return "integer `" + std::to_string(number.unsigned_value) + "`";
    case Number::Class::Signed: return "integer `" + std::to_string(number.signed_value) + "`";
    case Number::Class::Float: return "floating point `" + float_text(number.float_value) + "`";
  }
  return "number";
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace reading

namespace {

using namespace reading;

constexpr int nesting_budget = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text reader's source: one forward pass over the bytes, never past
// their end, with at most 127 arrays and objects open at once (so its
// recursion is bounded too).
class TextSource {
 public:
  // Empty because the value to read is wherever p_ stands; the Reader passes it around as a
  // handle, where the parsed route passes a pointer to a Json value.
  struct Value {};
  struct Object {
    std::string key_buffer;
    // Views either the input text or key_buffer, so it holds only until the next call of
    // next_member on this object. Copy it to keep it longer.
    std::string_view key;
    bool first = true;
  };
  struct Array {
    bool first = true;
  };

  explicit TextSource(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Decides by the first byte alone and doesn't consume it: a "t" is enough for Boolean, and a
  // misspelt word is found later by literal.
  ReadResult<Kind> kind(Value) {
    skip_space();
    if (p_ == end_) return fail("end of input while parsing a value");
    switch (*p_) {
      case '{': return Kind::Object;
      case '[': return Kind::Array;
      case '"': return Kind::String;
      case 't':
      case 'f': return Kind::Boolean;
      case 'n': return Kind::Null;
      default:
        if (*p_ == '-' || is_digit(*p_)) return Kind::Number;
        ++p_;
        return fail("expected value");
    }
  }

  ReadResult<std::string> string(Value) {
    std::string out;
    TRY(read_string_into(out));
    return out;
  }

  ReadResult<bool> boolean(Value) {
    // Anything but "t" is matched against "false", which is right only after kind has answered
    // Boolean.
    if (*p_ == 't') {
      TRY(literal("true"));
      return true;
    }
    TRY(literal("false"));
    return false;
  }

  ReadStatus null(Value) { return literal("null"); }

  // Scans the number by JSON's grammar first and converts it afterwards, so start must keep the
  // place of the sign or first digit. Integers stay exact where 64 bits hold them; the rest become
  // doubles.
  ReadResult<Number> number(Value) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return fail("end of input while parsing a number");
    // A leading zero ends the integer part. In "012" the number read is 0, and the "1" is left for
    // whoever reads next, which refuses it as it is neither a separator nor an end.
    if (*p_ == '0') {
      ++p_;
    } else if (is_digit(*p_)) {
      while (p_ != end_ && is_digit(*p_)) ++p_;
    } else {
      ++p_;
      return fail("invalid number");
    }
    const char* digits_end = p_;
    bool is_float = false;
    if (p_ != end_ && *p_ == '.') {
      is_float = true;
      ++p_;
      TRY(digits());
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      is_float = true;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      TRY(digits());
    }
    Number n;
    if (!is_float) {
      std::uint64_t value = 0;
      bool overflow = false;
      for (const char* q = negative ? start + 1 : start; q != digits_end; ++q) {
        const auto digit = static_cast<std::uint64_t>(*q - '0');
        // Tested before multiplying, so value itself can't wrap. With value at 1844674407370955161
        // a further digit 5 gives exactly UINT64_MAX and passes, while for 6 the limit drops to
        // 1844674407370955160 and the number counts as overflowing.
        if (value > (UINT64_MAX - digit) / 10) {
          overflow = true;
          break;
        }
        value = value * 10 + digit;
      }
      if (!overflow && !negative) {
        n.number_class = Number::Class::Unsigned;
        n.unsigned_value = value;
        return n;
      }
      // Only negative numbers get here without overflow. The magnitude may be one above INT64_MAX,
      // as INT64_MIN has no positive counterpart; that case is chosen apart because negating it as
      // a signed value would overflow. "-0" becomes the signed integer 0, and
      // "-9223372036854775809" falls through to a double.
      if (!overflow && value <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
        n.number_class = Number::Class::Signed;
        n.signed_value = value == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                            : -static_cast<std::int64_t>(value);
        return n;
      }
    }
    // A fraction, an exponent, or an integer beyond 64 bits: a double.
    double value = 0;
    auto [stop, ec] = std::from_chars(start, p_, value);
    // std::from_chars reports too large and too small alike and leaves value untouched.
    // std::strtod tells them apart: "1e400" becomes infinity and is refused below, while "1e-400"
    // becomes zero or a tiny number and is accepted. The copy gives it the terminating null that
    // the input may lack.
    if (ec == std::errc::result_out_of_range) {
      const std::string token(start, p_);
      value = std::strtod(token.c_str(), nullptr);
    } else if (ec != std::errc() || stop != p_) {
      return fail("invalid number");
    }
    if (!std::isfinite(value)) return fail("number out of range");
    n.number_class = Number::Class::Float;
    n.float_value = value;
    return n;
  }

  // Consumes what it describes, so an error made afterwards points behind a scalar or behind an
  // opening bracket. For an array or object neither the contents are read nor depth_ raised, so
  // reading can't continue from there.
  ReadResult<std::string> describe(Value v, Kind k) {
    switch (k) {
      case Kind::Null: TRY(null(v)); return std::string("unit value");
      case Kind::Boolean: return std::string(TRY(boolean(v)) ? "boolean `true`" : "boolean `false`");
      case Kind::String: return describe_string(TRY(string(v)));
      case Kind::Number: return describe_number(TRY(number(v)));
      case Kind::Array: ++p_; return std::string("sequence");
      case Kind::Object: ++p_; return std::string("map");
    }
    return std::string("value");
  }

  ReadResult<Object> begin_object(Value) {
    ++p_;
    // The level taken here is given back where the closing bracket is consumed, in next_in or
    // finish_array.
    TRY(enter());
    return Object{};
  }

  // On true the key is set and p_ stands behind the colon; the caller must consume the member's
  // value before asking for the next one.
  ReadResult<bool> next_member(Object& o, Value&) {
    if (!TRY(next_in(o.first, '}', "end of input while parsing an object", "expected `,` or `}`"))) return false;
    if (*p_ != '"') {
      ++p_;
      return fail("key must be a string");
    }
    // A key without escapes and outside ASCII's special bytes (every key of
    // the records) is looked at where it stands.
    const char* key = p_ + 1;
    const char* q = key;
    while (q != end_ && plain_string_byte(*q)) ++q;
    if (q != end_ && *q == '"') {
      o.key = std::string_view(key, static_cast<std::size_t>(q - key));
      p_ = q + 1;
    } else {
      // The scan above moved only q, so p_ is still on the opening quote and the key is read again
      // from its start, with escapes decoded and bad bytes reported. The buffer is cleared because
      // read_string_into appends.
      o.key_buffer.clear();
      TRY(read_string_into(o.key_buffer));
      o.key = o.key_buffer;
    }
    skip_space();
    if (p_ == end_) return fail("end of input while parsing an object");
    if (*p_ != ':') {
      ++p_;
      return fail("expected `:`");
    }
    ++p_;
    return true;
  }

  ReadResult<Array> begin_array(Value) {
    ++p_;
    TRY(enter());
    return Array{};
  }

  ReadResult<bool> next_element(Array& a, Value&) {
    return next_in(a.first, ']', "end of input while parsing a list", "expected `,` or `]`");
  }

  // Past the separator before a container's next member or element: false,
  // having left the container, at its closing `close`; true before the next
  // one. `at_end` and `expected` are the container's own messages.
  ReadResult<bool> next_in(bool& first, char close, const char* at_end, const char* expected) {
    skip_space();
    if (p_ == end_) return fail(at_end);
    // Checked before the separator, so an empty container ends here as well as one whose last
    // element was just read.
    if (*p_ == close) {
      ++p_;
      --depth_;
      return false;
    }
    if (!first) {
      if (*p_ != ',') {
        ++p_;
        return fail(expected);
      }
      ++p_;
      skip_space();
      if (p_ == end_) return fail(at_end);
      // A comma must be followed by another element: "[1,]" fails here, since the bracket after
      // the comma is not taken as the end.
      if (*p_ == close) {
        ++p_;
        return fail("trailing comma");
      }
    }
    first = false;
    return true;
  }

  // For a caller that has taken all the elements it expects: only the closing bracket is accepted.
  // With one element read, "[1]" succeeds, "[1,]" is a trailing comma and "[1,2]" has trailing
  // characters.
  ReadStatus finish_array(Array&) {
    skip_space();
    if (p_ == end_) return fail("end of input while parsing a list");
    if (*p_ == ']') {
      ++p_;
      --depth_;
      return {};
    }
    if (*p_ != ',') {
      ++p_;
      return fail("expected `,` or `]`");
    }
    ++p_;
    skip_space();
    if (p_ == end_) return fail("end of input while parsing a list");
    ++p_;
    return fail(p_[-1] == ']' ? "trailing comma" : "trailing characters");
  }

  // Calls itself for nested values; begin_array and begin_object stop it at the nesting limit.
  // Numbers keep their class, so large integers don't lose digits by passing through a double.
  ReadResult<Json> any(Value v) {
    const Kind k = TRY(kind(v));
    switch (k) {
      case Kind::Null: TRY(null(v)); return Json(nullptr);
      case Kind::Boolean: return Json(TRY(boolean(v)));
      case Kind::String: return Json(TRY(string(v)));
      case Kind::Number: {
        const Number n = TRY(number(v));
        if (n.number_class == Number::Class::Unsigned) return Json(n.unsigned_value);
        if (n.number_class == Number::Class::Signed) return Json(n.signed_value);
        return Json(n.float_value);
      }
      case Kind::Array: {
        Json array = Json::array();
        auto a = TRY(begin_array(v));
        Value element;
        while (TRY(next_element(a, element))) array.push_back(TRY(any(element)));
        return array;
      }
      case Kind::Object: {
        Json object = Json::object();
        auto o = TRY(begin_object(v));
        Value member;
        while (TRY(next_member(o, member))) {
          std::string key(o.key);
          Json value = TRY(any(member));
          object[std::move(key)] = std::move(value);  // the later of two equal keys stays
        }
        return object;
      }
    }
    return Json();
  }

  // A picture byte written plainly (one to three digits, no leading zero, at
  // most 255) is taken at once; anything else goes the general way.
  bool fast_byte(std::vector<std::uint8_t>& out) {
    // Works on a copy of p_, so that after false the general reading starts from the same byte.
    // Whitespace isn't skipped here; standing on it simply gives no digits and so false.
    const char* q = p_;
    unsigned value = 0;
    int count = 0;
    while (q != end_ && is_digit(*q) && count < 4) {
      value = value * 10 + static_cast<unsigned>(*q - '0');
      ++q;
      ++count;
    }
    // Refuses "256" by its value, "007" by its leading zero and a fourth digit by the count, while
    // a lone "0" passes. Digits that run up to the end of the input are left to the general way
    // too.
    if (count == 0 || count > 3 || q == end_ || value > 255 || (count > 1 && *p_ == '0')) return false;
    // "12.5" and "1e2" begin like a byte but are floating point numbers.
    if (*q == '.' || *q == 'e' || *q == 'E') return false;
    out.push_back(static_cast<std::uint8_t>(value));
    p_ = q;
    return true;
  }

  // After a whole-text reading: only whitespace may follow.
  ReadStatus finish() {
    skip_space();
    if (p_ == end_) return {};
    ++p_;
    return fail("trailing characters");
  }

  ReadError error(std::string reason) const {
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < p_;) {
      const void* found = std::memchr(q, '\n', static_cast<std::size_t>(p_ - q));
      if (found == nullptr) break;
      q = static_cast<const char*>(found) + 1;
      ++line;
      line_start = q;
    }
    return ReadError{std::move(reason), line, static_cast<std::size_t>(p_ - line_start)};
  }

 private:
  std::unexpected<ReadError> fail(std::string reason) const { return std::unexpected(error(std::move(reason))); }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  ReadStatus enter() {
    // With 127 containers open, depth_ + 1 is 128 and the next one is refused. depth_ is left as
    // it was then.
    if (depth_ + 1 >= nesting_budget) return fail("recursion limit exceeded");
    ++depth_;
    return {};
  }

  // Goes byte by byte so that an error points at the first byte that differs. What follows the
  // word isn't looked at: in "truex" the "x" is refused by the enclosing container or by finish.
  ReadStatus literal(std::string_view word) {
    for (char expected : word) {
      if (p_ == end_) return fail("end of input while parsing a value");
      if (*p_ != expected) {
        ++p_;
        return fail("invalid literal");
      }
      ++p_;
    }
    return {};
  }

  ReadStatus digits() {
    if (p_ == end_) return fail("end of input while parsing a number");
    if (!is_digit(*p_)) {
      ++p_;
      return fail("invalid number");
    }
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return {};
  }

  ReadStatus unicode_unit(char32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return fail("end of input while parsing a string");
      const int h = hex_value(*p_++);
      if (h < 0) return fail("invalid \\u escape");
      unit = unit * 16 + static_cast<char32_t>(h);
    }
    return {};
  }

  // A byte a string holds as it stands: neither its end, an escape, a
  // control character nor part of a multi-byte character.
  static bool plain_string_byte(char byte) {
    const auto c = static_cast<unsigned char>(byte);
    return c != '"' && c != '\\' && c >= 0x20 && c < 0x80;
  }

  // A string from its opening quote.
  ReadStatus read_string_into(std::string& out) {
    ++p_;
    for (;;) {
      const char* run = p_;
      while (p_ != end_ && plain_string_byte(*p_)) ++p_;
      // Plain bytes are appended as one run; the loop then deals with the single byte that stopped
      // the run.
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return fail("end of input while parsing a string");
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return {};
      }
      if (c >= 0x80) {
        // The whole character is checked before its bytes are copied, so malformed UTF-8 doesn't
        // enter a record. The view ends at end_, which keeps a character cut off by the end of the
        // input within bounds.
        const text::Decoded d = text::decode_at(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
        if (!d.valid) {
          ++p_;
          return fail("invalid UTF-8 in string");
        }
        out.append(p_, d.length);
        p_ += d.length;
        continue;
      }
      if (c < 0x20) {
        ++p_;
        return fail("control character in string");
      }
      ++p_;  // the backslash
      if (p_ == end_) return fail("end of input while parsing a string");
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t unit = 0;
          TRY(unicode_unit(unit));
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone surrogate in \\u escape");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail("lone surrogate in \\u escape");
            p_ += 2;
            char32_t second = 0;
            TRY(unicode_unit(second));
            if (second < 0xDC00 || second > 0xDFFF) return fail("lone surrogate in \\u escape");
            // Each half carries ten bits: D83D gives 3D, shifted to F400, and DE00 gives 200; with
            // 10000 added the character is 1F600 (all in hexadecimal).
            unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
          }
          text::append_utf8(out, unit);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  const char* begin_;
  // The next unread byte. It only moves forward, and is compared with end_ before a byte is read
  // through it.
  const char* p_;
  const char* end_;
  int depth_ = 0;
};

// Reads one T and then requires the text to be used up. On failure the partly filled record is
// dropped and only the error is returned.
template <class T>
ReadResult<T> read_whole_text(std::string_view text) {
  TextSource source(text);
  Reader<TextSource> reader(source);
  T out;
  TRY(reader.read(TextSource::Value{}, out));
  TRY(source.finish());
  return out;
}

// Has no counterpart to finish, as a parsed value has no text left behind it. The source gets a
// pointer, so value must outlive the call.
template <class T>
ReadResult<T> read_parsed(const Json& value) {
  ValueSource source;
  Reader<ValueSource> reader(source);
  T out;
  TRY(reader.read(&value, out));
  return out;
}

}  // namespace

std::string ReadError::message() const {
  if (line == 0) return reason;
  return reason + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

ReadResult<Entry> parse_entry_json(std::string_view text) { return read_whole_text<Entry>(text); }
ReadResult<Product> parse_product_json(std::string_view text) { return read_whole_text<Product>(text); }
ReadResult<Variable> parse_variable_json(std::string_view text) { return read_whole_text<Variable>(text); }
ReadResult<PriceList> parse_price_list_json(std::string_view text) { return read_whole_text<PriceList>(text); }
ReadResult<Unit> parse_unit_json(std::string_view text) { return read_whole_text<Unit>(text); }
ReadResult<Snapshot> parse_snapshot_json(std::string_view bytes) { return read_whole_text<Snapshot>(bytes); }

ReadResult<Product> product_from_value(const Json& value) { return read_parsed<Product>(value); }
ReadResult<std::vector<Product>> products_from_value(const Json& value) {
  return read_parsed<std::vector<Product>>(value);
}
ReadResult<Variable> variable_from_value(const Json& value) { return read_parsed<Variable>(value); }

}  // namespace tallowen::products
