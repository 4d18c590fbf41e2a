#include "application/operations/report_export.hpp"

#include "domain/csv/cell_guards.hpp"
#include "domain/csv/delimited_text.hpp"
#include "domain/printing/document_labels.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/pdf/pdf_layout.hpp"
#include "infrastructure/pdf/pdf_writer.hpp"

namespace tallowen::operations {

namespace {

constexpr std::string_view company_name_sql = "SELECT name FROM companies WHERE id = ? AND deleted_at IS NULL";

constexpr std::string_view about_text =
    "Generated locally from Tallowen records. This is a business report, not a statutory accounting statement.";

std::string_view extension_of(ReportFormat format) {
  switch (format) {
    case ReportFormat::Csv:
      return ".csv";
    case ReportFormat::Pdf:
      return ".pdf";
  }
  return "";
}

// The cell at `index`, empty where the list is shorter.
std::string cell_at(const std::vector<std::string>& cells, std::size_t index) {
  return index < cells.size() ? cells[index] : std::string();
}

std::string report_csv(const ReportValue& report) {
  csv::RecordWriter writer(',');
  auto write_record = [&](const std::vector<std::string>& cells) {
    for (const auto& cell : cells) writer.field(csv::guard_report_csv_cell(cell));
    writer.end_record();
  };
  write_record(report.columns);
  for (const auto& row : report.rows) write_record(row);
  return writer.take();
}

// The currency a row's amount is written in: every report's last column is
// an amount, which format_money writes as the code, a blank and the figure.
std::string_view row_currency(const std::vector<std::string>& row) {
  if (row.empty()) return {};
  const std::string_view amount = row.back();
  return amount.substr(0, amount.find(' '));
}

// The report's currencies, the company's first: "MYR" or "MYR, USD".
std::string currencies_of(const ReportValue& report) {
  std::string out;
  for (const auto& total : report.currency_totals) {
    if (!out.empty()) out += ", ";
    out += total.currency_code;
  }
  return out.empty() ? report.currency_code : out;
}

// A row's first cell as the PDF prints it: a payment method by its English
// label ("Bank transfer"), as the rest of the report is English.
std::string first_cell(const ReportValue& report, const std::vector<std::string>& row) {
  std::string first = cell_at(row, 0);
  if (report.kind == ReportKind::PaymentMethods) return printing::payment_method_label("en", first);
  return first;
}

pdf::PdfLayout report_layout(const ReportValue& report, std::string company_name) {
  pdf::PdfLayout layout;
  layout.company_name = std::move(company_name);
  layout.title = report.title;
  layout.number = report.start_date + " to " + report.end_date;
  layout.status_label = "BUSINESS REPORT";
  layout.party_label = "Period";
  layout.party_name = report.start_date + " \u2014 " + report.end_date;
  layout.meta_rows.push_back({"Currency", currencies_of(report)});

  // The first column, the last (the amount) and up to two columns between
  // them, each shown once: a two- or three-column report leaves the middle
  // places empty rather than showing its amount twice.
  const auto& columns = report.columns;
  const std::size_t count = columns.size();
  auto middle = [count](const std::vector<std::string>& cells, std::size_t index) {
    return index + 1 < count ? cell_at(cells, index) : std::string();
  };
  layout.description_heading = columns.empty() ? "Detail" : columns.front();
  layout.quantity_heading = middle(columns, 1);
  layout.rate_heading = middle(columns, 2);
  layout.amount_heading = count == 0 ? "Amount" : count == 1 ? std::string() : columns.back();
  // With more than one currency, each currency's rows (which come together,
  // the company's first) are headed by a row naming it.
  const bool several_currencies = report.currency_totals.size() > 1;
  std::string_view section;
  for (const auto& row : report.rows) {
    if (several_currencies && row_currency(row) != section) {
      section = row_currency(row);
      layout.rows.push_back({"Currency " + std::string(section), "", "", "", ""});
    }
    const std::string last = count < 2 ? std::string() : cell_at(row, count - 1);
    layout.rows.push_back({first_cell(report, row), "", middle(row, 1), middle(row, 2), last});
  }

  // One total per currency, the company's first: amounts of different
  // currencies are never added together.
  for (const auto& total : report.currency_totals)
    layout.totals.push_back(pdf::new_totals_row("Report total", total.total_minor, total.currency_code, true));

  layout.notes_heading = "About";
  layout.notes = std::string(about_text);
  layout.page_label = "Page";
  return layout;
}

}  // namespace

std::string report_file_name(const ReportValue& report, ReportFormat format) {
  std::string name;
  for (char c : report.title) {
    if (c >= 'A' && c <= 'Z') {
      name += static_cast<char>(c - 'A' + 'a');
    } else if (c == ' ') {
      name += '-';
    } else {
      name += c;
    }
  }
  return name + "-" + report.start_date + "-" + report.end_date + std::string(extension_of(format));
}

Result<ExportedFile> report_export(db::Pool& pool, ExportReportInput input) {
  const ReportValue report = TRY(build_report(pool, input.report));
  std::string company_name;
  {
    auto conn = TRY(pool.acquire());
    auto name = TRY(db::query_value<std::string>(*conn, company_name_sql, input.report.company_id));
    if (!name) return fail(AppError::not_found());
    company_name = std::move(*name);
  }

  ExportedFile file;
  file.file_name = report_file_name(report, input.format);
  std::string bytes;
  switch (input.format) {
    case ReportFormat::Csv:
      bytes = report_csv(report);
      file.media_type = "text/csv;charset=utf-8";
      break;
    case ReportFormat::Pdf: {
      auto output = TRY(pdf::write_pdf_document(report_layout(report, std::move(company_name)), pdf::PaperSize::A4,
                                                pdf::TemplateStyle::Minimal));
      bytes = std::move(output.bytes);
      file.media_type = "application/pdf";
      break;
    }
  }
  file.bytes_base64 = crypto::base64_encode(bytes);
  file.size_bytes = static_cast<std::int64_t>(bytes.size());
  return file;
}

}  // namespace tallowen::operations
