#pragma once
// write_pdf_document: a laid-out document as the bytes of a PDF file, in one
// of the five styles on A4 or Letter, with the document font embedded as a
// subset with its Unicode map (text can be selected, searched and copied)
// and the title metadata "<title> <number>".
//
// Failures: the internal error when the font cannot be loaded or cairo fails
// to write the file (the bytes would not begin "%PDF-"). Nothing else fails:
// every text is printed (see page_plan.hpp).
//
// Threads: any thread; calls do not share state beyond the loaded font.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_error.hpp"
#include "infrastructure/pdf/page_plan.hpp"
#include "infrastructure/pdf/pdf_layout.hpp"

namespace tallowen::pdf {

struct PdfOutput {
  std::string bytes;
  std::size_t page_count = 0;
};

Result<PdfOutput> write_pdf_document(const PdfLayout& layout, PaperSize paper, TemplateStyle style);

// The planned pages as a PDF file with the given title metadata.
Result<std::string> render_pdf(const std::vector<PdfPage>& pages, std::string_view title);

}  // namespace tallowen::pdf
