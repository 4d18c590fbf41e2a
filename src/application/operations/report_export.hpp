#pragma once
// report_export: a business report (business_reports.hpp) handed back as a
// file for the page to save: CSV or PDF, as an ExportedFile (name, media
// type, the bytes in standard Base64 with padding, the byte count).
//
// Input (`ExportReportInput`): report (a RunReportInput) and format ("csv"
// or "pdf"; any other text is refused while the arguments are decoded).
//
// File name: the report's title in lower case (A to Z) with every space
// made "-", then "-", the start date, "-", the end date and ".csv" or ".pdf"
// ("accounts-receivable-aging-2025-03-31-2025-03-31.pdf").
//
// CSV ("text/csv;charset=utf-8", UTF-8 without byte-order mark): the
// columns, then one record per row, each cell through the report guard
// (guard_report_csv_cell), a field quoted only where it must be, each record
// ended by LF; no title, total or series.
//
// PDF: A4 in the writer's "minimal" layout: the company's name, the title
// with "<start> to <end>" and "BUSINESS REPORT" under it, the period, the
// report's currencies (the company's first: "MYR" or "MYR, USD"), the
// report's columns and rows, one emphasised "Report total" line per currency
// (the company's first; amounts of different currencies are never added
// together) and a note that the report is no statutory statement. With more
// than one currency, each currency's rows are headed by a row "Currency
// <code>". The payment-methods report prints each method by its English
// label (printing::payment_method_label: "Bank transfer"), as every other
// text of the PDF is English; the CSV keeps the stored codes
// ("bank_transfer"), as the report's rows hold them.
//
// Failures: first the report's own, unchanged and in its order; then the
// database error (the company's name), and the PDF writer's internal error.
// Nothing is written: no row, no file.
//
// Threads: any thread; reads on one pooled connection without a transaction.

#include <string>
#include <string_view>
#include <tuple>

#include "application/operations/business_reports.hpp"
#include "domain/app_error.hpp"
#include "domain/exported_file.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::operations {

enum class ReportFormat { Csv, Pdf };

struct ExportReportInput {
  RunReportInput report;
  ReportFormat format = ReportFormat::Csv;

  using I = ExportReportInput;
  static constexpr std::string_view record_name = "ExportReportInput";
  static constexpr auto fields = std::make_tuple(field("report", &I::report), field("format", &I::format));
};

// "sales-2024-01-01-2024-12-31.csv" for the report's title and dates.
std::string report_file_name(const ReportValue& report, ReportFormat format);

// Command report_export.
Result<ExportedFile> report_export(db::Pool& pool, ExportReportInput input);

}  // namespace tallowen::operations

template <>
struct tallowen::fields::EnumTexts<tallowen::operations::ReportFormat> {
  using F = tallowen::operations::ReportFormat;
  static constexpr std::array<std::pair<std::string_view, F>, 2> values = {{{"csv", F::Csv}, {"pdf", F::Pdf}}};
};
