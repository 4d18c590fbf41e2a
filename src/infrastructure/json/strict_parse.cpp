#include "infrastructure/json/strict_parse.hpp"

#include <vector>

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
    if (stack_.back()->contains(k)) out_.duplicate_key_objects.insert(pointer_of_top());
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

std::variant<ParsedJson, std::string> parse_strict(std::string_view text, int max_depth) {
  ParsedJson parsed;
  StrictBuilder builder(parsed, max_depth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, /*strict=*/true);
  } catch (const Json::exception& e) {
    return std::string("not valid JSON: ") + e.what();
  }
  if (!ok) return builder.error().empty() ? std::string("not valid JSON") : builder.error();
  return parsed;
}

}  // namespace tallowen::json
