#pragma once
// The query of a trigram full-text index (SQLite FTS5, tokenizer 'trigram')
// that finds the texts holding every three-character piece of a search text:
// a superset of the texts that contain the search text, which the caller's
// exact condition then narrows. Pure function, safe on any thread.

#include <string>
#include <string_view>

namespace tallowen::text {

// The distinct three-character pieces of `text` (characters are UTF-8 code
// points; at most 16 pieces, which still gives a superset), each a quoted
// FTS5 string with its double quotes doubled, all required ("a" AND "b").
// Empty when the text has fewer than three characters: such a text has no
// piece, and only the exact condition can match it.
std::string trigram_match_query(std::string_view text);

}  // namespace tallowen::text
