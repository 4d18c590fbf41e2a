#pragma once
// Small Unicode helpers for texts that hold addresses and version numbers:
// UTF-8 decoding and the White_Space and control-character classes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tallowen::url {

bool valid_utf8(std::string_view text);

// The code points of a valid UTF-8 text; nothing for invalid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// C0 controls, DELETE and the C1 controls (U+0000-U+001F, U+007F-U+009F).
bool is_control(char32_t c);

// The text without Unicode white space at either end (invalid UTF-8 is
// returned unchanged).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace tallowen::url
