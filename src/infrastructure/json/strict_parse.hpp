#pragma once
// Strict JSON parsing: nesting up to 128 levels, and a note of every object
// that repeated a key (readers that refuse duplicate keys look there).
// Values, integer classes and refusal messages are those of nlohmann's parser.
// A valid text is read in one pass that builds each string once, so parsing
// holds little beyond the text and the value it makes (a 100 MiB argument:
// about 100 MiB more); a refused text is read again to name its fault.
// Pure and thread-safe.

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tallowen::json {

inline constexpr int max_json_depth = 128;

struct ParsedJson {
  nlohmann::json value;
  std::set<std::string> duplicate_key_objects;  // JSON pointers ("" is the root)
  std::set<std::string> repeated_root_keys;     // the keys the root object gives more than once
};

// The parsed value, or a plain-text reason why the text is not JSON.
std::expected<ParsedJson, std::string> parse_strict(std::string_view text, int max_depth = max_json_depth);

// The JSON pointer token of an object key.
std::string escape_pointer_token(std::string_view key);

}  // namespace tallowen::json
