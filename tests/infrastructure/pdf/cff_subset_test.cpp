/*
 * Cuts a chosen set of glyphs out of the document font's CFF table and loads the result with
 * FreeType to compare it with the installed font. Glyphs are renumbered by their place in the
 * sorted list, with glyph 0 kept in front, so the comparison maps list position i to subset glyph
 * i + 1. Outlines are read unscaled and unhinted, which makes exact equality a fair demand. A
 * second test covers input that must yield no subset, and an empty selection, which must yield
 * one.
 */
#include "infrastructure/pdf/cff_subset.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/pdf/document_font.hpp"

namespace tallowen::pdf {
namespace {

const DocumentFont& font() {
  // Static, so the font is looked up once and shared by both tests.
  static const DocumentFont* loaded = *document_font();
  return *loaded;
}

// A FreeType face over font bytes, for comparing glyph outlines.
class Face {
 public:
  Face(const std::string& path, long index) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, path.c_str(), index, &face_) != 0) face_ = nullptr;
  }
  // FreeType reads from the caller's buffer without copying it, so bytes must outlive this object.
  explicit Face(const std::string& bytes) {
    FT_Init_FreeType(&library_);
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face_) != 0) {
      face_ = nullptr;
    }
  }
  ~Face() {
    // The face belongs to the library, so it has to be released first; a face that failed to open
    // is null and is skipped.
    if (face_ != nullptr) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face get() const { return face_; }

  // The glyph's outline points and tags, and its advance, in font units.
  std::vector<long> outline(unsigned glyph) const {
    std::vector<long> out;
    // A failed load returns an empty vector, while a blank glyph still returns its advance, so
    // callers can tell the two apart.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return out;
    const FT_Outline& outline = face_->glyph->outline;
    out.push_back(face_->glyph->metrics.horiAdvance);
    for (int i = 0; i < outline.n_points; ++i) {
      out.push_back(outline.points[i].x);
      out.push_back(outline.points[i].y);
      // The low two bits tell on-curve points from control points and cubic from conic ones; the
      // higher bits carry no shape.
      out.push_back(outline.tags[i] & 3);
    }
    for (int i = 0; i < outline.n_contours; ++i) out.push_back(outline.contours[i]);
    return out;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The face index of the document font in its collection.
long document_face_index() {
  // Index -1 makes FreeType open the file only to report how many faces it holds.
  Face probe(std::string(kDocumentFontPath), -1);
  for (long i = 0; i < probe.get()->num_faces; ++i) {
    Face face(std::string(kDocumentFontPath), i);
    if (face.get() != nullptr && kDocumentFontFamily == face.get()->family_name) return i;
  }
  return -1;
}

TEST(CffSubset, KeepsTheOutlinesOfTheChosenGlyphs) {
  // Latin, digits, punctuation and Chinese, plus a spread over the whole
  // font so that every font dictionary is visited.
  std::vector<std::uint16_t> glyphs;
  for (char32_t c : std::u32string(U"AZaz09,.−·￥发票贷项通知单冷却塔維護")) glyphs.push_back(font().glyph(c).index);
  for (std::uint32_t g = 97; g < 65535; g += 397) glyphs.push_back(static_cast<std::uint16_t>(g));
  // unique() drops only adjacent repeats, so the list must be sorted first. Glyph 0 is then
  // removed because the subset brings it in by itself.
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  std::erase(glyphs, 0);

  const std::optional<std::string> program = subset_cid_cff(font().cff_table(), glyphs, "Subset-Regular");
  ASSERT_TRUE(program.has_value());
  EXPECT_LT(program->size(), glyphs.size() * 2000);  // no subroutine tables come along

  const Face original(std::string(kDocumentFontPath), document_face_index());
  const Face subset(*program);
  ASSERT_NE(original.get(), nullptr);
  ASSERT_NE(subset.get(), nullptr);
  EXPECT_EQ(subset.get()->num_glyphs, static_cast<long>(glyphs.size() + 1));
  EXPECT_STREQ(FT_Get_Postscript_Name(subset.get()), "Subset-Regular");
  EXPECT_EQ(original.outline(0), subset.outline(0));
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const std::vector<long> expected = original.outline(glyphs[i]);
    // Without this, a glyph that loads from neither font would compare equal as two empty vectors.
    ASSERT_FALSE(expected.empty()) << glyphs[i];
    EXPECT_EQ(subset.outline(static_cast<unsigned>(i + 1)), expected) << "glyph " << glyphs[i];
  }
}

TEST(CffSubset, RefusesWhatItCannotRead) {
  const std::uint16_t one[] = {1};
  EXPECT_FALSE(subset_cid_cff("", one, "x").has_value());
  EXPECT_FALSE(subset_cid_cff(std::string(64, '\x01'), one, "x").has_value());
  EXPECT_FALSE(subset_cid_cff(font().cff_table().substr(0, 1000), one, "x").has_value());
  // A CFF table holds at most 65535 glyphs, so the highest possible index is 65534.
  const std::uint16_t beyond[] = {65535};
  EXPECT_FALSE(subset_cid_cff(font().cff_table(), beyond, "x").has_value());
  // No glyph but ".notdef" is still a font.
  const std::optional<std::string> empty = subset_cid_cff(font().cff_table(), {}, "x");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(Face(*empty).get()->num_glyphs, 1);
}

}  // namespace
}  // namespace tallowen::pdf
