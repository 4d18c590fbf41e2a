#pragma once
// The one font of printed documents: Noto Sans CJK SC (Latin and simplified
// Chinese, CID-keyed CFF outlines, 1000 units per em) from Debian's
// fonts-noto-cjk. Read from disk once per process, on first use; the PDF
// writer embeds only the glyphs a document uses (cff_subset.hpp) with their
// Unicode map.
//
// document_font() is safe to call from any thread; the first call loads the
// font (about 20 MB read and the character map measured), later calls answer
// the same object. When the font file is missing, unreadable or holds no
// face of the family, every call answers the internal error whose text names
// the font, the path it was read from and the package that installs it
// (kDocumentFontPackage, a declared dependency of the program's package). The object is immutable after loading and
// lives until the process ends; its cairo font face may be used by several
// threads at once (cairo serialises its own use of the face).

#include <cairo.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/app_error.hpp"
#include "infrastructure/pdf/page_plan.hpp"

namespace tallowen::pdf {

inline constexpr std::string_view kDocumentFontPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr std::string_view kDocumentFontFamily = "Noto Sans CJK SC";
inline constexpr std::string_view kDocumentFontPackage = "fonts-noto-cjk";

class DocumentFont final : public TextMetrics {
 public:
  struct Glyph {
    std::uint32_t index = 0;  // 0: the font's "missing" glyph
    double advance_em = 0;
  };

  // The glyph that prints a character (the missing glyph when the font has none).
  Glyph glyph(char32_t code_point) const;
  double advance_em(char32_t code_point) const override { return glyph(code_point).advance_em; }
  // The whole font, for drawing any glyph by its index.
  cairo_font_face_t* face() const { return face_; }
  // The font's CFF table (CID-keyed), from which documents take their subsets.
  std::string_view cff_table() const { return cff_table_; }
  // The face's PostScript name ("NotoSansCJKsc-Regular").
  std::string_view postscript_name() const { return postscript_name_; }

 private:
  friend Result<const DocumentFont*> load_document_font(std::string_view path);
  DocumentFont() = default;

  struct PackedGlyph {
    std::uint16_t index = 0;
    std::uint16_t advance = 0;  // font units
  };
  std::vector<unsigned char> file_;  // the font file; FreeType reads from it
  std::string_view cff_table_;       // inside file_
  std::string postscript_name_;
  std::vector<PackedGlyph> basic_;   // U+0000 to U+FFFF
  std::unordered_map<char32_t, PackedGlyph> supplementary_;
  PackedGlyph missing_;
  double units_per_em_ = 1000;
  cairo_font_face_t* face_ = nullptr;
};

Result<const DocumentFont*> document_font();

// The document font read from `path`, with the failures of document_font().
// Each successful call makes its own object, which lives until the process
// ends; document_font() reads kDocumentFontPath once.
Result<const DocumentFont*> load_document_font(std::string_view path);

}  // namespace tallowen::pdf
