#pragma once
// Reading the product exchange document (model.hpp), strictly.
//
// Two readers give the same records and refuse the same inputs:
// - the text reader reads JSON text (stored entries and definitions, the
//   bytes of snapshot files) in one forward pass straight into the records,
//   checking that every string is valid UTF-8; its failures end with
//   " at line L column C" (lines from 1; the column is that of the last byte
//   read, counted in bytes);
// - the value reader reads a value that the command layer already parsed.
//
// Rules, for every record:
// - object form: keys exactly as declared, in any order; an undeclared key
//   ("unknown field `k`, expected one of `a`, `b`, ...") or a key given twice
//   ("duplicate field `k`") fails at once; at the closing brace the first
//   required field not given, in declaration order, fails ("missing field
//   `k`"); an optional field not given is absent, a defaulted one keeps its
//   default;
// - array form: the values in declaration order; an array that ends early
//   gives the remaining fields their defaults, and the first of them without a
//   default fails ("invalid length N, expected struct R with K elements", N
//   being that field's position from 0); a value after the last field fails
//   ("trailing characters", or "trailing comma" right before the closing
//   bracket, in the text reader; "invalid length N, expected fewer elements in
//   array", N the array's length, in the value reader);
// - anything else fails ("invalid type: map, expected struct Product").
// Values: a text only from a string; a boolean only from true or false; an
// integer only from a number without fraction or exponent ("invalid type:
// floating point `5.0`, expected i64"), inside its kind's range ("invalid
// value: integer `256`, expected u8"; the kinds are i64, u64 and u8); null is
// absent for an optional field and refused elsewhere ("invalid type: unit
// value, expected a string"); a list only from an array ("expected a
// sequence"); a variables map only from an object ("expected a map"), a key
// given twice keeping its later variable; a JSON value from anything, objects
// inside it keeping the later of two equal keys. The value met is named as
// `string "text"` (quotation marks and backslashes escaped), `integer `5``,
// `floating point `5.0``, `boolean `true``, `unit value`, `sequence`, `map`.
//
// Text reader only: standard JSON syntax (whitespace is space, tab, line feed
// and carriage return; no control character inside a string; a \u escape must
// give a Unicode scalar value; a number too large for a double is refused);
// at most 127 arrays and objects open at once ("recursion limit exceeded");
// a whole-text reading allows only whitespace after the value ("trailing
// characters"); a text that ends inside a value fails ("end of input while
// parsing ...").
//
// A reading gives the whole record or one error, never part of a record.
// Pure functions; any thread.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "domain/products/model.hpp"

namespace tallowen::products {

struct ReadError {
  std::string reason;      // the message without its position
  std::size_t line = 0;    // text reader: from 1; value reader: 0
  std::size_t column = 0;  // text reader: from 1 (0 before a line's first byte)
  // The reason, and for the text reader " at line L column C".
  std::string message() const;
  bool operator==(const ReadError&) const = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

// Whole texts: the value, then only whitespace.
ReadResult<Entry> parse_entry_json(std::string_view text);
ReadResult<Product> parse_product_json(std::string_view text);
ReadResult<Variable> parse_variable_json(std::string_view text);
ReadResult<PriceList> parse_price_list_json(std::string_view text);
ReadResult<Unit> parse_unit_json(std::string_view text);
// A snapshot file's bytes; its entries are read within the document's one
// nesting budget, the first entry that fails failing the whole document.
ReadResult<Snapshot> parse_snapshot_json(std::string_view bytes);

// Parsed values.
ReadResult<Product> product_from_value(const Json& value);
// An array of products ("invalid type: map, expected a sequence" otherwise).
ReadResult<std::vector<Product>> products_from_value(const Json& value);
ReadResult<Variable> variable_from_value(const Json& value);

}  // namespace tallowen::products
