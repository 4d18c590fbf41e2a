#pragma once
// Parsing a command's argument object from JSON text: strict JSON, nesting up
// to 128 levels, and a note of every object that repeated a key (records that
// refuse duplicate keys look there).

#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "commands/json_input.hpp"

namespace tallowen::cmd {

inline constexpr int max_json_depth = 128;

struct ParsedArguments {
  Json value;
  std::set<std::string> duplicate_key_objects;  // JSON pointers ("" is the root)
};

// The parsed arguments, or a plain-text reason why the text is not JSON.
std::variant<ParsedArguments, std::string> parse_arguments(std::string_view text);

}  // namespace tallowen::cmd
