#pragma once
// Writing the product exchange document.
//
// Compact text: one JSON text without whitespace, appended straight to a
// byte buffer in one pass (no value tree on the way). Every record is an
// object with every member in declaration order (model.hpp): null for an
// absent optional, [] and {} for empty lists and maps. Texts escape the
// quotation mark, the backslash, \b \t \n \f \r and, as \u00xx in lower-case
// hexadecimal, every other character below U+0020; everything else (the
// solidus and non-ASCII characters included) is written as its UTF-8 bytes.
// Integers are decimal; picture bytes are one decimal number each; a variables
// map and every object inside a JSON value come out in ascending byte order of
// their keys; a number with a fraction inside a JSON value is written in its
// shortest form that reads back to the same double, with ".0" when that form
// looks like an integer (a value that is not finite is written as null).
//
// Value form: the same members and values as a parsed JSON value, whose
// objects hold their members in ascending byte order of the keys (so its
// compact text, as nlohmann writes it, has that order too).
//
// The same record always gives the same bytes. Writing into memory cannot
// fail. Pure functions; any thread.

#include <string>
#include <string_view>

#include "domain/products/model.hpp"

namespace tallowen::products {

void serialize_entry(const Entry& entry, std::string& out);
void serialize_product(const Product& product, std::string& out);
// {"version":2,"appId":...,"businessId":...,"businessName":...,"entries":[...]}
void serialize_snapshot(const Snapshot& snapshot, std::string& out);

// The same, as a new text.
std::string entry_text(const Entry& entry);
std::string product_text(const Product& product);

Json product_to_value(const Product& product);
Json variable_to_value(const Variable& variable);
Json price_list_to_value(const PriceList& price_list);
Json conversion_to_value(const Conversion& conversion);
Json unit_to_value(const Unit& unit);
Json tax_to_value(const Tax& tax);

// One JSON value in compact form with the rules above.
void write_json_value(const Json& value, std::string& out);
// One text as a JSON string with the rules above.
void write_json_string(std::string_view text, std::string& out);
// The same without the quotation marks around it: the escaped bytes only
// (for a string written piece by piece). With `double_quotes`, each
// quotation mark of the text is written twice (\"\"), as inside a quoted
// cell of delimited text.
void write_json_string_body(std::string_view text, std::string& out, bool double_quotes = false);
// The size of those bytes, and the bytes written from `at` on, where the
// room (at least their size) ends at `limit`; answers their end. Bytes up to
// `limit` past the end may be written over.
std::size_t json_string_body_size(std::string_view text, bool double_quotes = false);
char* write_json_string_body_at(std::string_view text, bool double_quotes, char* at, const char* limit);
// The most bytes write_json_string_body writes for a text of this size.
constexpr std::size_t json_string_body_bound(std::size_t size) { return 6 * size; }
// The size of what write_json_string writes for `text`.
std::size_t json_string_size(std::string_view text);

}  // namespace tallowen::products
