/*
 * Turns the strict reader's two-way result into either a JSON value or a reason text, and adds two
 * refusals of its own: a leading byte-order mark and a repeated key in an object.
 */
#include "application/updates/strict_json.hpp"

#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::updates {

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  // A byte-order mark is not white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("unexpected byte-order mark"));
  auto parsed = json::parse_strict(text, strict_json_max_depth);
  if (auto* reason = std::get_if<std::string>(&parsed)) return std::unexpected(*reason);
  auto& document = std::get<json::ParsedJson>(parsed);
  if (!document.duplicate_key_objects.empty()) return std::unexpected(std::string("duplicate key"));
  return std::move(document.value);
}

std::string json_kind(const nlohmann::json& value) {
  // The stored type decides, not the value, so 2.0 is called fractional although it is whole.
  if (value.is_number_float()) return "a fractional number";
  if (value.is_number_integer() && value.get<std::int64_t>() < 0) return "a negative number";
  const std::string name = value.type_name();
  return (name == "object" || name == "array" ? "an " : "a ") + name;
}

}  // namespace tallowen::updates
