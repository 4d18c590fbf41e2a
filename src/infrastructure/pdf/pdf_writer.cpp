#include "infrastructure/pdf/pdf_writer.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>

#include "domain/text/unicode.hpp"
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

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void set_colour(cairo_t* context, const Rgb& colour) { cairo_set_source_rgb(context, colour.r, colour.g, colour.b); }

// Draws items; the glyph and cluster buffers are reused across texts.
class ItemPainter {
 public:
  ItemPainter(cairo_t* context, const DocumentFont& font) : context_(context), font_(font) {}

  void operator()(const TextItem& item) {
    glyphs_.clear();
    clusters_.clear();
    double x = item.x * kPointsPerMillimetre;
    const double y = item.y * kPointsPerMillimetre;
    // The planner hands over valid UTF-8 only.
    for (std::size_t pos = 0; pos < item.text.size();) {
      const text::Decoded c = text::decode_at(item.text, pos);
      const DocumentFont::Glyph glyph = font_.glyph(c.code_point);
      glyphs_.push_back(cairo_glyph_t{glyph.index, x, y});
      clusters_.push_back(cairo_text_cluster_t{static_cast<int>(c.length), 1});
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
    cairo_set_line_width(context_, item.thickness);
    cairo_move_to(context_, item.x1 * kPointsPerMillimetre, item.y1 * kPointsPerMillimetre);
    cairo_line_to(context_, item.x2 * kPointsPerMillimetre, item.y2 * kPointsPerMillimetre);
    cairo_stroke(context_);
  }

 private:
  cairo_t* context_;
  const DocumentFont& font_;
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
  cairo_set_font_face(context.get(), font->face());

  ItemPainter painter(context.get(), *font);
  for (const PdfPage& page : pages) {
    cairo_pdf_surface_set_size(surface.get(), page.width * kPointsPerMillimetre, page.height * kPointsPerMillimetre);
    for (const PdfItem& item : page.items) std::visit(painter, item);
    cairo_show_page(context.get());
  }
  const cairo_status_t drawn = cairo_status(context.get());
  context.reset();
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
