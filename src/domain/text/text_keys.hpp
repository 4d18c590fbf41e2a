#pragma once
// Keys derived from product texts, by which SKUs, unit codes and names are
// matched rather than by the raw texts. Pure functions: no state, no I/O,
// safe on any thread at once; none of them fails.
//
// Both keys start from the NFKD decomposition (combining marks stay: the keys
// are not accent-insensitive) and map case one character at a time with the
// full default mappings and no context rule ("ß" upper-cases to "SS", "İ"
// lower-cases to "i" + U+0307, a capital sigma always lower-cases to "σ").
// White space is the Unicode White_Space property (text::is_white_space).
// Input is UTF-8; a byte that is not well-formed UTF-8 reads as U+FFFD.
//
// Stored keys are compared byte for byte, so every key of the system is
// computed by these functions with one Unicode version (the ICU build's).

#include <string>
#include <string_view>

namespace tallowen::text {

// The SKU key: NFKD, every white-space character and every U+002D
// HYPHEN-MINUS dropped (also those produced by the decomposition, such as
// U+00A0 and U+FF0D; other dashes stay), each remaining character replaced by
// its full upper-case mapping. May be empty.
std::string normalize_sku_key(std::string_view text);

// The search text: NFKD, each character replaced by its full lower-case
// mapping, runs of white space joined into one U+0020, none at either end.
// Punctuation stays. May be empty.
std::string normalize_search_text(std::string_view text);

// The GS1 mod-10 check of a GTIN-8, -12, -13 or -14. White space and U+002D
// between the digits are skipped; any other character than an ASCII digit
// makes the code invalid, as does a digit count other than 8, 12, 13 or 14.
bool is_valid_gtin(std::string_view code);

}  // namespace tallowen::text
