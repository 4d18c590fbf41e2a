#include "infrastructure/pdf/document_font.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace tallowen::pdf {

namespace {

constexpr std::size_t kMaximumFontBytes = 64u << 20;
constexpr char32_t kBasicPlaneEnd = 0x10000;

bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::uint64_t>(size) > kMaximumFontBytes) return false;
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// The table `tag` of face `index` of a font collection (or of a single font
// when the file is not a collection); empty when there is none.
std::string_view sfnt_table(const std::vector<unsigned char>& file, FT_Long index, std::string_view tag) {
  const auto number = [&file](std::size_t pos, std::size_t size) -> std::optional<std::uint32_t> {
    if (pos > file.size() || size > file.size() - pos) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | file[pos + i];
    return value;
  };
  std::size_t directory = 0;
  if (file.size() >= 4 && std::string_view(reinterpret_cast<const char*>(file.data()), 4) == "ttcf") {
    const auto at = number(12 + 4 * static_cast<std::size_t>(index), 4);
    if (!at) return {};
    directory = *at;
  }
  const auto tables = number(directory + 4, 2);
  if (!tables) return {};
  for (std::size_t i = 0; i < *tables; ++i) {
    const std::size_t entry = directory + 12 + 16 * i;
    if (entry + 16 > file.size()) return {};
    if (std::string_view(reinterpret_cast<const char*>(file.data()) + entry, 4) != tag) continue;
    const auto offset = number(entry + 8, 4);
    const auto length = number(entry + 12, 4);
    if (!offset || !length || *offset > file.size() || *length > file.size() - *offset) return {};
    return std::string_view(reinterpret_cast<const char*>(file.data()) + *offset, *length);
  }
  return {};
}

// The face of the collection whose family is the document font's.
FT_Face open_family(FT_Library library, const std::vector<unsigned char>& file) {
  const auto* data = reinterpret_cast<const FT_Byte*>(file.data());
  const auto size = static_cast<FT_Long>(file.size());
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(library, data, size, -1, &probe) != 0) return nullptr;
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  for (FT_Long i = 0; i < faces; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, size, i, &face) != 0) continue;
    if (face->family_name != nullptr && kDocumentFontFamily == face->family_name) return face;
    FT_Done_Face(face);
  }
  return nullptr;
}

}  // namespace

DocumentFont::Glyph DocumentFont::glyph(char32_t code_point) const {
  PackedGlyph packed = missing_;
  if (code_point < kBasicPlaneEnd) {
    packed = basic_[code_point];
  } else if (const auto it = supplementary_.find(code_point); it != supplementary_.end()) {
    packed = it->second;
  }
  return Glyph{packed.index, packed.advance / units_per_em_};
}

namespace {

// The error of a document font that is not there or is not the font: it
// names the font, where it was looked for and the package that carries it.
AppError font_missing(std::string_view path) {
  // An internal error with a sentence: the page shows the sentence.
  return AppError{AppError::Kind::Internal, fmt::format("The document font {} could not be read from {}. Install the {} package.",
                                        kDocumentFontFamily, path, kDocumentFontPackage), {}};
}

}  // namespace

Result<const DocumentFont*> load_document_font(std::string_view path) {
  std::unique_ptr<DocumentFont> font(new DocumentFont());
  if (!read_file(std::string(path), font->file_)) return fail(font_missing(path));
  // The library and the face live as long as the process: the cairo font
  // face below reads glyphs through them whenever a document is written.
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return fail(AppError::internal());
  FT_Face face = open_family(library, font->file_);
  if (face == nullptr || face->units_per_EM == 0 || face->num_glyphs > std::numeric_limits<std::uint16_t>::max() + 1) {
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return fail(font_missing(path));
  }
  font->units_per_em_ = face->units_per_EM;
  font->cff_table_ = sfnt_table(font->file_, face->face_index, "CFF ");
  if (const char* name = FT_Get_Postscript_Name(face)) font->postscript_name_ = name;

  // Advances straight from the font's metrics table, unscaled and unhinted:
  // the widths the embedded font has in the PDF.
  const auto packed = [face](FT_UInt index) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    return DocumentFont::PackedGlyph{static_cast<std::uint16_t>(index),
                       static_cast<std::uint16_t>(std::clamp<FT_Fixed>(advance, 0, 0xFFFF))};
  };
  font->missing_ = packed(0);
  font->basic_.assign(kBasicPlaneEnd, font->missing_);
  FT_UInt index = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
    if (code < kBasicPlaneEnd) {
      font->basic_[code] = packed(index);
    } else {
      font->supplementary_.emplace(static_cast<char32_t>(code), packed(index));
    }
  }

  font->face_ = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_status(font->face_) != CAIRO_STATUS_SUCCESS) return fail(AppError::internal());
  return font.release();
}

Result<const DocumentFont*> document_font() {
  static const Result<const DocumentFont*> loaded = load_document_font(kDocumentFontPath);
  return loaded;
}

}  // namespace tallowen::pdf
