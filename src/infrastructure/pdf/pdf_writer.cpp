/*
 * Turns planned pages into PDF bytes with cairo. write_pdf_document plans the pages with the
 * document font as the metrics and hands them to render_pdf, which draws on a surface that streams
 * into one string. Before drawing, DocumentFace gathers the glyphs used on all pages and tries to
 * make a smaller font face of them, so the pages must be complete by then. ItemPainter then draws
 * each item, converting millimetres to points and the font's glyph indices to those of the face in
 * use. Errors from cairo are collected at the end, after the surface is finished.
 */
#include "infrastructure/pdf/pdf_writer.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>

#include "domain/text/unicode.hpp"
#include "infrastructure/pdf/cff_subset.hpp"
#include "infrastructure/pdf/document_font.hpp"

namespace tallowen::pdf {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
constexpr std::string_view kPdfSignature = "%PDF-";

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

// The surface's write callback: cairo calls it as output becomes ready. The closure is the string
// given at creation, which must outlive the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void set_colour(cairo_t* context, const Rgb& colour) { cairo_set_source_rgb(context, colour.r, colour.g, colour.b); }

// The font a document is drawn in: a font program holding only the
// document's glyphs (see cff_subset.hpp), or, when that cannot be made, the
// whole font. cairo embeds the glyphs it is given with their Unicode map.
class DocumentFace {
 public:
  // One flag per 16-bit glyph index folds repeated characters into one entry, and the ascending
  // scan below gives a sorted list without duplicates. `font` is kept by reference and must
  // outlive this object.
  DocumentFace(const DocumentFont& font, const std::vector<PdfPage>& pages) : font_(font) {
    std::vector<bool> used(kGlyphSlots, false);
    for (const PdfPage& page : pages) {
      for (const PdfItem& item : page.items) {
        const auto* text = std::get_if<TextItem>(&item);
        if (text == nullptr) continue;
        for (std::size_t pos = 0; pos < text->text.size();) {
          const text::Decoded c = text::decode_at(text->text, pos);
          used[font.glyph(c.code_point).index] = true;
          pos += c.length;
        }
      }
    }
    std::vector<std::uint16_t> glyphs;
    // Slot 0, the missing-glyph shape in font formats, is left out of the list; it stays 0 in both
    // numberings.
    for (std::size_t glyph = 1; glyph < kGlyphSlots; ++glyph) {
      if (used[glyph]) glyphs.push_back(static_cast<std::uint16_t>(glyph));
    }
    face_ = subset_face(glyphs);
    // With no subset, subset_index_ stays empty, so index() passes glyph numbers through just as
    // face() falls back to the whole font; the two must switch together.
    if (face_ == nullptr) return;
    subset_index_.assign(kGlyphSlots, 0);
    // Subset glyphs are numbered from 1 in list order: for glyphs {5, 9}, 5 maps to 1 and 9 to 2.
    for (std::size_t i = 0; i < glyphs.size(); ++i) subset_index_[glyphs[i]] = static_cast<std::uint16_t>(i + 1);
  }
  ~DocumentFace() {
    if (face_ != nullptr) cairo_font_face_destroy(face_);
  }
  DocumentFace(const DocumentFace&) = delete;
  DocumentFace& operator=(const DocumentFace&) = delete;

  cairo_font_face_t* face() const { return face_ != nullptr ? face_ : font_.face(); }
  // The index in face() of a glyph of the document font.
  std::uint32_t index(std::uint32_t glyph) const { return subset_index_.empty() ? glyph : subset_index_[glyph]; }

 private:
  static constexpr std::size_t kGlyphSlots = 0x10000;

  // What the subset's font face owns; released when cairo drops the face
  // (possibly later, from its caches, on any thread).
  struct Owned {
    // FreeType reads this memory in place without copying it, so it must stay put and alive until
    // the face is done.
    std::string program;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
  };
  // Frees in order of dependence: the face before its library, and the font bytes last.
  static void release(void* data) {
    auto* owned = static_cast<Owned*>(data);
    if (owned->face != nullptr) FT_Done_Face(owned->face);
    if (owned->library != nullptr) FT_Done_FreeType(owned->library);
    delete owned;
  }

  cairo_font_face_t* subset_face(const std::vector<std::uint16_t>& glyphs) const {
    // cairo recognises user data by the key's address, so the key is static.
    static const cairo_user_data_key_t key{};
    std::optional<std::string> program = subset_cid_cff(font_.cff_table(), glyphs, font_.postscript_name());
    if (!program) return nullptr;
    auto owned = std::make_unique<Owned>();
    owned->program = std::move(*program);
    // A FreeType library of its own: faces of one library may not be made or
    // released on two threads at once.
    if (FT_Init_FreeType(&owned->library) != 0) {
      owned->library = nullptr;
      return nullptr;
    }
    if (FT_New_Memory_Face(owned->library, reinterpret_cast<const FT_Byte*>(owned->program.data()),
                           static_cast<FT_Long>(owned->program.size()), 0, &owned->face) != 0) {
      owned->face = nullptr;
      release(owned.release());
      return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(owned->face, FT_LOAD_NO_HINTING);
    // Once the user data is attached, cairo calls release when the face goes. If attaching fails,
    // ownership is still here, so the cairo face is dropped first and then what it draws from.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &key, owned.get(), &release) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(face);
      release(owned.release());
      return nullptr;
    }
    // cairo owns the data now; the unique_ptr must let go or it would be freed twice.
    owned.release();
    return face;
  }

  const DocumentFont& font_;
  cairo_font_face_t* face_ = nullptr;
  std::vector<std::uint16_t> subset_index_;  // by glyph of the document font; empty: the whole font
};

// Draws items; the glyph and cluster buffers are reused across texts.
class ItemPainter {
 public:
  ItemPainter(cairo_t* context, const DocumentFont& font, const DocumentFace& face)
      : context_(context), font_(font), face_(face) {}

  void operator()(const TextItem& item) {
    glyphs_.clear();
    clusters_.clear();
    double x = item.x * kPointsPerMillimetre;
    const double y = item.y * kPointsPerMillimetre;
    // The planner hands over valid UTF-8 only.
    for (std::size_t pos = 0; pos < item.text.size();) {
      const text::Decoded c = text::decode_at(item.text, pos);
      const DocumentFont::Glyph glyph = font_.glyph(c.code_point);
      glyphs_.push_back(cairo_glyph_t{face_.index(glyph.index), x, y});
      // One cluster ties the bytes of a character to its one glyph: a two-byte character gives {2,
      // 1}. The byte counts must add up to the text length, or cairo refuses the text.
      clusters_.push_back(cairo_text_cluster_t{static_cast<int>(c.length), 1});
      // Ems times points is already points, so no conversion: 0.5 em at size 10 moves 5 points.
      x += glyph.advance_em * item.size;
      pos += c.length;
    }
    cairo_set_font_size(context_, item.size);
    set_colour(context_, item.colour);
    cairo_show_text_glyphs(context_, item.text.data(), static_cast<int>(item.text.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           cairo_text_cluster_flags_t{});
  }

  void operator()(const RectItem& item) {
    set_colour(context_, item.colour);
    cairo_rectangle(context_, item.x * kPointsPerMillimetre, item.y * kPointsPerMillimetre,
                    item.width * kPointsPerMillimetre, item.height * kPointsPerMillimetre);
    cairo_fill(context_);
  }

  void operator()(const LineItem& item) {
    set_colour(context_, item.colour);
    // Thickness is in points already, unlike the coordinates.
    cairo_set_line_width(context_, item.thickness);
    cairo_move_to(context_, item.x1 * kPointsPerMillimetre, item.y1 * kPointsPerMillimetre);
    cairo_line_to(context_, item.x2 * kPointsPerMillimetre, item.y2 * kPointsPerMillimetre);
    cairo_stroke(context_);
  }

 private:
  cairo_t* context_;
  const DocumentFont& font_;
  const DocumentFace& face_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
};

}  // namespace

Result<std::string> render_pdf(const std::vector<PdfPage>& pages, std::string_view title) {
  const DocumentFont* font = TRY(document_font());
  if (pages.empty()) return fail(AppError::internal());

  std::string bytes;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_pdf_surface_create_for_stream(&append_bytes, &bytes, pages.front().width * kPointsPerMillimetre,
                                          pages.front().height * kPointsPerMillimetre));
  const std::string printable_title = printable_text(title);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, printable_title.c_str());

  std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
  // Glyphs are placed by the font's own advances: no hinting anywhere.
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(context.get(), options.get());
  const DocumentFace face(*font, pages);
  cairo_set_font_face(context.get(), face.face());

  ItemPainter painter(context.get(), *font, face);
  for (const PdfPage& page : pages) {
    // The size must be set before anything is drawn on the page; pages may differ in size.
    cairo_pdf_surface_set_size(surface.get(), page.width * kPointsPerMillimetre, page.height * kPointsPerMillimetre);
    for (const PdfItem& item : page.items) std::visit(painter, item);
    cairo_show_page(context.get());
  }
  // cairo keeps the first error of a context and ignores later drawing, so one check covers all
  // pages; it has to be read before the context goes.
  const cairo_status_t drawn = cairo_status(context.get());
  context.reset();
  // Finishing writes the rest of the file through append_bytes, so `bytes` is complete, and write
  // errors are known, only after it.
  cairo_surface_finish(surface.get());
  const cairo_status_t written = cairo_surface_status(surface.get());
  surface.reset();

  if (drawn != CAIRO_STATUS_SUCCESS || written != CAIRO_STATUS_SUCCESS || !bytes.starts_with(kPdfSignature)) {
    return fail(AppError::internal());
  }
  return bytes;
}

Result<PdfOutput> write_pdf_document(const PdfLayout& layout, PaperSize paper, TemplateStyle style) {
  const DocumentFont* font = TRY(document_font());
  const std::vector<PdfPage> pages = plan_pages(layout, paper, style, *font);
  std::string bytes = TRY(render_pdf(pages, layout.title + " " + layout.number));
  return PdfOutput{std::move(bytes), pages.size()};
}

}  // namespace tallowen::pdf
