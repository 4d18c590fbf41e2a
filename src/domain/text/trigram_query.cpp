/*
 * Cuts a search text into overlapping three-character windows and joins the distinct ones as
 * quoted FTS5 strings with AND; the windows are views into the caller's text until the query is
 * built.
 */
#include "domain/text/trigram_query.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "domain/text/unicode.hpp"

namespace tallowen::text {

namespace {
constexpr std::size_t max_pieces = 16;
}  // namespace

std::string trigram_match_query(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).length) starts.push_back(pos);
  starts.push_back(text.size());
  std::vector<std::string_view> pieces;
  // starts also holds the end offset, which closes the last window: "abcd" gives "abc" and "bcd".
  for (std::size_t i = 0; i + 3 < starts.size() && pieces.size() < max_pieces; ++i) {
    const std::string_view piece = text.substr(starts[i], starts[i + 3] - starts[i]);
    if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end()) pieces.push_back(piece);
  }
  std::string query;
  for (const auto piece : pieces) {
    if (!query.empty()) query += " AND ";
    query += '"';
    for (char c : piece) {
      if (c == '"') query += '"';
      query += c;
    }
    query += '"';
  }
  return query;
}

}  // namespace tallowen::text
