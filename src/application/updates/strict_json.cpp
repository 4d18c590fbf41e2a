#include "application/updates/strict_json.hpp"

#include <optional>
#include <set>
#include <vector>

namespace tallowen::updates {

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  using nlohmann::json;
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> fault;
  auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (fault) return true;
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (depth >= strict_json_max_depth) fault = "nesting deeper than " + std::to_string(strict_json_max_depth) + " levels";
        if (event == json::parse_event_t::object_start) open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
          fault = "duplicate key \"" + parsed.get<std::string>() + "\"";
        break;
      default:
        break;
    }
    return true;
  };
  // A byte-order mark is not white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("unexpected byte-order mark"));
  try {
    json value = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/true);
    if (fault) return std::unexpected(*fault);
    return value;
  } catch (const json::exception& e) {
    if (fault) return std::unexpected(*fault);
    return std::unexpected(std::string(e.what()));
  }
}

std::string json_kind(const nlohmann::json& value) {
  if (value.is_number_float()) return "a fractional number";
  if (value.is_number_integer() && value.get<std::int64_t>() < 0) return "a negative number";
  const std::string name = value.type_name();
  return (name == "object" || name == "array" ? "an " : "a ") + name;
}

}  // namespace tallowen::updates
