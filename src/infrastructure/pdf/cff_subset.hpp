#pragma once
// A small CID-keyed CFF font program made from a large one: only the glyphs
// a document prints, with every subroutine call replaced by the
// subroutine's body (the CJK fonts keep about 1 MB of subroutines in the
// font dictionary of their ideographs, which a subset would otherwise carry
// whole). Pure computation, thread-safe.
//
// Input: a CID-keyed CFF table (Type 2 charstrings) and the glyph indices to
// keep, ascending, without 0. Glyph 0 (".notdef") is always kept: glyph
// glyphs[i] of the input is glyph i + 1 of the result, with CID i + 1.
// Font and private dictionaries of the kept glyphs keep their hinting and
// width values; the top dictionary keeps the font's registry, ordering and
// bounding box. The font is named `font_name` (a collection's faces share one
// CFF table, whose own name is the first face's).
//
// Fails (absent) on any table it cannot read: a font that is not CID-keyed,
// a glyph index out of range, a malformed index or charstring, or a
// subroutine call whose number is not a plain operand. Callers then use the
// whole font instead.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallowen::pdf {

std::optional<std::string> subset_cid_cff(std::string_view cff, std::span<const std::uint16_t> glyphs,
                                          std::string_view font_name);

}  // namespace tallowen::pdf
