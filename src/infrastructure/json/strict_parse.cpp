#include "infrastructure/json/strict_parse.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "domain/text/unicode.hpp"
#include "infrastructure/json/streamed_list.hpp"

namespace tallowen::json {

namespace {

using Json = nlohmann::json;

// Builds the document while noting every object that repeats a key (the
// later value wins, as in any JSON object) and refusing deep nesting.
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  StrictBuilder(ParsedJson& out, int max_depth) : out_(out), max_depth_(max_depth) {}

  bool null() override { return add(nullptr) != nullptr; }
  bool boolean(bool v) override { return add(v) != nullptr; }
  bool number_integer(number_integer_t v) override { return add(v) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return add(v) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return add(v) != nullptr; }
  bool string(string_t& v) override { return add(std::move(v)) != nullptr; }
  bool binary(binary_t&) override { return fail_with("binary values are not JSON"); }

  bool start_object(std::size_t) override { return enter(Json::value_t::object); }
  bool start_array(std::size_t) override { return enter(Json::value_t::array); }
  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }

  bool key(string_t& k) override {
    if (stack_.back()->contains(k)) {
      out_.duplicate_key_objects.insert(pointer_of_top());
      if (stack_.size() == 1) out_.repeated_root_keys.insert(k);
    }
    keys_.back() = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) error_ = std::string("not valid JSON: ") + ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  template <class V>
  Json* add(V&& value) {
    if (stack_.empty()) {
      out_.value = Json(std::forward<V>(value));
      return &out_.value;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<V>(value));
      return &parent.back();
    }
    Json& slot = parent[keys_.back()];
    slot = Json(std::forward<V>(value));
    return &slot;
  }

  bool enter(Json::value_t type) {
    if (stack_.size() >= static_cast<std::size_t>(max_depth_))
      return fail_with("the JSON is nested more than " + std::to_string(max_depth_) + " levels deep");
    stack_.push_back(add(type));
    keys_.emplace_back();
    return true;
  }

  bool leave() {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }

  bool fail_with(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // The JSON pointer of the innermost open container.
  std::string pointer_of_top() const {
    std::string path;
    for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
      const Json& level = *stack_[i];
      path += '/';
      if (level.is_array()) path += std::to_string(level.size() - 1);
      else path += escape_pointer_token(keys_[i]);
    }
    return path;
  }

  ParsedJson& out_;
  int max_depth_;
  std::vector<Json*> stack_;
  std::vector<std::string> keys_;
  std::string error_;
};

// The reader for documents that are valid: one pass over the text, strings
// built once in a buffer of their raw length, no copy of any token kept for
// messages. It accepts only what the builder above accepts and builds the
// same value (integer classes and repeated-key notes included); at anything
// else (bad syntax, a byte-order mark, a lone surrogate, nesting too deep) it
// gives up, and the builder reads the text again to say what is wrong.
class FastReader {
 public:
  FastReader(std::string_view text, ParsedJson& out, int max_depth, const StreamedList* list = nullptr)
      : p_(text.data()), end_(text.data() + text.size()), out_(out), max_depth_(max_depth), list_(list) {}

  bool read() {
    skip_space();
    if (!value(out_.value, 0)) return false;
    skip_space();
    return p_ == end_;
  }

  // Whether the list's `take` stopped the reading.
  bool stopped() const { return stopped_; }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool value(Json& slot, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(slot, depth + 1);
      case '[': return array(slot, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        slot = Json(std::move(text));
        return true;
      }
      case 't': slot = true; return literal("true");
      case 'f': slot = false; return literal("false");
      case 'n': slot = nullptr; return literal("null");
      default: return number(slot);
    }
  }

  enum class Next { item, closed, broken };

  // After an item of an object or array: a comma (another item follows) or
  // `close` (the container ends and is left); anything else breaks the text.
  Next after_item(char close) {
    skip_space();
    if (p_ == end_) return Next::broken;
    if (*p_ == ',') {
      ++p_;
      return Next::item;
    }
    if (*p_ != close) return Next::broken;
    ++p_;
    path_.pop_back();
    return Next::closed;
  }

  bool object(Json& slot, int depth) {
    if (depth > max_depth_) return false;
    ++p_;
    slot = Json::object();
    path_.emplace_back(&slot, std::string());
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      path_.pop_back();
      return true;
    }
    for (;;) {
      skip_space();
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      auto& map = slot.get_ref<Json::object_t&>();
      if (map.contains(key)) {
        out_.duplicate_key_objects.insert(pointer_of_top());
        if (path_.size() == 1) out_.repeated_root_keys.insert(key);
      }
      const bool streamed = list_ && path_.size() == 1 && key == list_->key;
      path_.back().second = key;
      Json& member = map[std::move(key)];
      member = Json();
      if (!(streamed ? streamed_value(member, depth) : value(member, depth))) return false;
      const Next next = after_item('}');
      if (next == Next::item) continue;
      return next == Next::closed;
    }
  }

  bool array(Json& slot, int depth) {
    if (depth > max_depth_) return false;
    ++p_;
    slot = Json::array();
    path_.emplace_back(&slot, std::string());
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      path_.pop_back();
      return true;
    }
    for (;;) {
      skip_space();
      auto& items = slot.get_ref<Json::array_t&>();
      const bool streamed = list_ && path_.size() == 1 && items.size() == list_->index;
      items.emplace_back();
      if (!(streamed ? streamed_value(items.back(), depth) : value(items.back(), depth))) return false;
      const Next next = after_item(']');
      if (next == Next::item) continue;
      return next == Next::closed;
    }
  }

  // The number of elements of the array whose '[' was just passed, by its
  // commas outside strings and nested values (a hint: the text is checked as
  // it is read).
  std::size_t elements_ahead() const {
    std::size_t commas = 0;
    int depth = 0;
    bool any = false;
    for (const char* q = p_; q != end_; ++q) {
      const char c = *q;
      if (c == '"') {
        for (++q; q != end_ && *q != '"'; ++q)
          if (*q == '\\' && q + 1 != end_) ++q;
        if (q == end_) break;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        ++commas;
        continue;
      } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        continue;
      }
      any = true;
    }
    return any ? commas + 1 : 0;
  }

  // The list's value: an array is handed over element by element (and left
  // empty in `slot`); anything else is read as usual.
  bool streamed_value(Json& slot, int depth) {
    if (p_ == end_ || *p_ != '[') return value(slot, depth);
    if (depth + 1 > max_depth_) return false;
    ++p_;
    slot = Json::array();
    path_.emplace_back(&slot, std::string());
    list_level_ = path_.size() - 1;
    list_count_ = 0;
    if (list_->begin) list_->begin(elements_ahead());
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      path_.pop_back();
      list_level_ = npos;
      return true;
    }
    for (;;) {
      skip_space();
      Json element;
      ++list_count_;
      if (!value(element, depth + 1)) return false;
      if (!list_->take(std::move(element), list_count_ - 1, out_.duplicate_key_objects)) {
        stopped_ = true;
        return false;
      }
      const Next next = after_item(']');
      if (next == Next::item) continue;
      if (next == Next::closed) list_level_ = npos;
      return next == Next::closed;
    }
  }

  // The JSON pointer of the innermost open object (as the builder writes it).
  std::string pointer_of_top() const {
    std::string path;
    for (std::size_t i = 0; i + 1 < path_.size(); ++i) {
      path += '/';
      if (i == list_level_) path += std::to_string(list_count_ - 1);
      else if (path_[i].first->is_array()) path += std::to_string(path_[i].first->size() - 1);
      else path += escape_pointer_token(path_[i].second);
    }
    return path;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool code_unit(unsigned& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(p_[i]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }

  // One well-formed UTF-8 sequence.
  bool utf8_sequence() {
    const text::Decoded d = text::decode_at(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
    if (!d.valid) return false;
    p_ += d.length;
    return true;
  }

  // A string from its opening quote; `out` gets its text.
  bool string(std::string& out) {
    ++p_;
    // Its raw length bounds its text: a string without escapes is built in
    // one buffer of exactly its size.
    const char* close = p_;
    while (close != end_ && *close != '"') close += *close == '\\' && close + 1 != end_ ? 2 : 1;
    if (close == end_) return false;
    out.reserve(static_cast<std::size_t>(close - p_));
    for (;;) {
      const char* run = p_;
      while (p_ != close) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++p_;
        } else if (!utf8_sequence()) {
          return false;
        }
      }
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == close) {
        ++p_;
        return true;
      }
      if (static_cast<unsigned char>(*p_) < 0x20) return false;
      ++p_;  // the backslash
      if (p_ == close + 1 || p_ == end_) return false;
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
          unsigned unit = 0;
          if (!code_unit(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned second = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!code_unit(second) || second < 0xDC00 || second > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
          }
          text::append_utf8(out, unit);
          break;
        }
        default: return false;
      }
      if (p_ > close) return false;  // an escape ran past the quote found above
    }
  }

  // A number as the builder reads it: a whole number without sign that fits
  // 64 bits is unsigned, a negative one that fits is signed, anything else
  // (fraction, exponent, too large) is a double.
  bool number(Json& slot) {
    const char* start = p_;
    bool fraction = false;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      fraction = true;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      fraction = true;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    const std::string token(start, p_);
    if (!fraction) {
      errno = 0;
      char* stop = nullptr;
      if (token.front() == '-') {
        const long long v = std::strtoll(token.c_str(), &stop, 10);
        if (errno == 0 && stop == token.c_str() + token.size()) {
          slot = static_cast<Json::number_integer_t>(v);
          return true;
        }
      } else {
        const unsigned long long v = std::strtoull(token.c_str(), &stop, 10);
        if (errno == 0 && stop == token.c_str() + token.size()) {
          slot = static_cast<Json::number_unsigned_t>(v);
          return true;
        }
      }
    }
    char* stop = nullptr;
    const double v = std::strtod(token.c_str(), &stop);
    // A number beyond a double is refused (by the builder, in its words).
    if (stop != token.c_str() + token.size() || !std::isfinite(v)) return false;
    slot = static_cast<Json::number_float_t>(v);
    return true;
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  const char* p_;
  const char* end_;
  ParsedJson& out_;
  int max_depth_;
  const StreamedList* list_;
  std::size_t list_level_ = npos;  // the streamed list's place in path_, while open
  std::size_t list_count_ = 0;     // its elements begun so far
  bool stopped_ = false;
  std::vector<std::pair<Json*, std::string>> path_;  // open containers and, in objects, the current key
};

// Checks a text the fast reader gave up on, building nothing: the reason as
// the builder words it (nesting included), or nothing when it is valid.
class Checker : public nlohmann::json_sax<Json> {
 public:
  explicit Checker(int max_depth) : max_depth_(max_depth) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return fail_with("binary values are not JSON"); }
  bool start_object(std::size_t) override { return enter(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_object() override { return --depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool key(string_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) error_ = std::string("not valid JSON: ") + ex.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  bool enter() {
    if (depth_ >= max_depth_)
      return fail_with("the JSON is nested more than " + std::to_string(max_depth_) + " levels deep");
    ++depth_;
    return true;
  }
  bool fail_with(std::string message) {
    error_ = std::move(message);
    return false;
  }
  int max_depth_;
  int depth_ = 0;
  std::string error_;
};

}  // namespace

std::string escape_pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::expected<ParsedJson, std::string> parse_strict(std::string_view text, int max_depth) {
  {
    ParsedJson parsed;
    if (FastReader(text, parsed, max_depth).read()) return parsed;
  }
  ParsedJson parsed;
  StrictBuilder builder(parsed, max_depth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, /*strict=*/true);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("not valid JSON: ") + e.what());
  }
  if (!ok) return std::unexpected(builder.error().empty() ? std::string("not valid JSON") : builder.error());
  return parsed;
}

std::expected<ParsedJson, std::string> parse_strict(std::string_view text, const StreamedList& list, int max_depth) {
  {
    ParsedJson parsed;
    FastReader reader(text, parsed, max_depth, &list);
    if (reader.read()) return parsed;
    if (reader.stopped()) return std::unexpected(std::string());
  }
  // Say what is wrong without building the value.
  Checker checker(max_depth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &checker, Json::input_format_t::json, /*strict=*/true);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("not valid JSON: ") + e.what());
  }
  if (!ok) return std::unexpected(checker.error().empty() ? std::string("not valid JSON") : checker.error());
  // A text the fast reader gave up on but the parser takes: built whole, its
  // list then handed over from the value.
  auto whole = parse_strict(text, max_depth);
  if (!whole) return whole;
  ParsedJson parsed = std::move(*whole);
  Json* held = nullptr;
  if (parsed.value.is_object()) {
    const auto found = parsed.value.find(std::string(list.key));
    if (found != parsed.value.end()) held = &*found;
  } else if (parsed.value.is_array() && list.index < parsed.value.size()) {
    held = &parsed.value[list.index];
  }
  if (held == nullptr || !held->is_array()) return parsed;
  Json elements = std::exchange(*held, Json::array());
  if (list.begin) list.begin(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (!list.take(std::move(elements[i]), i, parsed.duplicate_key_objects)) return std::unexpected(std::string());
  return parsed;
}

}  // namespace tallowen::json
