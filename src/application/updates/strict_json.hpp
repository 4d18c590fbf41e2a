#pragma once
// Reading JSON texts that must be exactly what they claim: one value,
// nothing after it, no object with a key given twice, bounded nesting.

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace tallowen::updates {

inline constexpr int strict_json_max_depth = 64;

// The value, or the reader's description of the fault.
std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text);

// "string", "number", "object", ... for messages.
std::string json_kind(const nlohmann::json& value);

}  // namespace tallowen::updates
