#pragma once
// UTF-8 text: decoding, the Unicode White_Space and control classes,
// trimming, counting characters, splitting and lower-casing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowen::text {

// One character read from UTF-8 text at a byte position: its code point and
// byte length. A byte that does not start a well-formed sequence (overlong
// forms, surrogates and values above U+10FFFF included) reads as one invalid
// character of length 1.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};
Decoded decode_at(std::string_view text, std::size_t pos);

bool valid_utf8(std::string_view text);

// Appends the UTF-8 bytes of one Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// The code points of a valid UTF-8 text; nothing for invalid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);

// The 25 code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// C0 controls, DELETE and the C1 controls (U+0000-U+001F, U+007F-U+009F).
bool is_control(char32_t code_point);

// The characters that end a line: line feed, vertical tab, form feed,
// carriage return, next line (U+0085) and the line and paragraph separators
// (U+2028, U+2029).
bool is_line_break(char32_t code_point);

// Whether a valid code point of `text` satisfies `test` (bytes that are not
// well-formed UTF-8 are passed over).
bool holds_any(std::string_view text, bool (*test)(char32_t));

// The controls of the direction in which text is shown: the embeddings,
// overrides and isolates (U+202A-U+202E, U+2066-U+2069) and the marks
// U+200E, U+200F and U+061C. Shown nowhere themselves, they can make a name
// read otherwise than it is ("invoice<U+202E>fdp.exe").
bool is_direction_control(char32_t code_point);

// The text without White_Space characters at either end (a view into it);
// trimming stops at a byte that is not well-formed UTF-8.
std::string_view trim_white_space(std::string_view text);

// Number of Unicode scalar values; a byte that does not start a well-formed
// sequence counts as one character of its own.
std::size_t count_characters(std::string_view text);

// The parts between the separators (an empty text gives one empty part).
std::vector<std::string_view> split(std::string_view text, char separator);

// The full Unicode lower-case form (language-neutral; one character may
// become several, as U+0130 does). Bytes that are not well-formed UTF-8 are
// kept as they are.
std::string lower_case(std::string_view text);

}  // namespace tallowen::text
