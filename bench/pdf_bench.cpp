// Cost of writing a printed document as PDF in the back end (lay out, draw,
// embed the font subset), for 1, 100 and 1000 lines; and, in the same run,
// the cost of printing the same content as an HTML page with headless
// Chromium, with the ratio of the two. The comparison is left out when
// Chromium is not installed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "domain/printing/document_labels.hpp"
#include "domain/printing/document_text.hpp"
#include "infrastructure/pdf/document_font.hpp"
#include "infrastructure/pdf/pdf_writer.hpp"

extern char** environ;

namespace {

using namespace tallowen;

// An invoice with `lines` lines in MYR for a customer with a Chinese name:
// descriptions of mixed length in Latin and Chinese, every third line with a
// detail text.
pdf::PdfLayout make_invoice(std::int64_t lines) {
  const printing::DocumentLabels labels = *printing::document_labels("en");
  pdf::PdfLayout layout;
  layout.title = labels.invoice;
  layout.number = "INV-2024-0042";
  layout.status_label = printing::status_label(labels.locale, "issued");
  layout.company_name = "Tallowen Trading Sdn. Bhd.";
  layout.company_details = printing::join_contact_lines(
      {"Level 12, Menara Ampang, 50450 Kuala Lumpur", "+60 3-2161 0000", "billing@tallowen.example"});
  layout.party_label = labels.bill_to;
  layout.party_name = "上海明辉贸易有限公司";
  layout.party_details = printing::join_contact_lines({"上海市浦东新区世纪大道100号", "+86 21 5888 0000"});
  layout.meta_rows = {{std::string(labels.issue_date), "2024-03-01"},
                      {std::string(labels.due_date), "2024-03-31"},
                      {std::string(labels.currency), "MYR"}};
  layout.description_heading = labels.description;
  layout.quantity_heading = labels.quantity;
  layout.rate_heading = labels.rate;
  layout.amount_heading = labels.amount;
  layout.notes_heading = labels.notes;
  layout.terms_heading = labels.terms;
  layout.page_label = labels.page;
  std::int64_t subtotal = 0;
  for (std::int64_t i = 0; i < lines; ++i) {
    const std::int64_t quantity = 1'000 + (i % 9) * 250;
    const std::int64_t price = 990 + (i * 7'919) % 250'000;
    const std::int64_t amount = price * quantity / 1'000;
    subtotal += amount;
    std::string description = "Item " + std::to_string(i + 1) + (i % 2 == 0 ? " 不锈钢配件" : " stainless fitting");
    if (i % 5 == 0) description += " with installation on site and a two-year service plan 含安装及两年保修服务";
    layout.rows.push_back(
        {std::move(description),
         i % 3 == 0 ? printing::format_line_detail("Batch B-" + std::to_string(i), "pcs", "SST", 600, "exclusive",
                                                   labels)
                    : std::string(),
         printing::format_quantity(quantity, 1'000, "pcs"), printing::format_money(price, "MYR"),
         printing::format_money(amount, "MYR")});
  }
  const std::int64_t tax = subtotal * 6 / 100;
  layout.totals = {pdf::new_totals_row(labels.subtotal, subtotal, "MYR", false),
                   pdf::new_totals_row(labels.tax, tax, "MYR", false),
                   pdf::new_totals_row(labels.total, subtotal + tax, "MYR", true)};
  layout.company_tax_line = printing::format_tax_number_line("C2584563200", labels);
  layout.notes = "Thank you for your business. 感谢您的惠顾。";
  layout.terms = "Payment within 30 days by bank transfer.";
  return layout;
}

void BM_PdfWriteDocument(benchmark::State& state) {
  const pdf::PdfLayout layout = make_invoice(state.range(0));
  // The font is read once per process; this measures every later document.
  if (!pdf::document_font()) {
    state.SkipWithError("the document font is missing");
    return;
  }
  std::size_t pages = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto output = pdf::write_pdf_document(layout, pdf::PaperSize::A4, pdf::TemplateStyle::Modern);
    if (!output) {
      state.SkipWithError("the PDF could not be written");
      break;
    }
    pages = output->page_count;
    bytes = output->bytes.size();
    benchmark::DoNotOptimize(output);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["kB"] = static_cast<double>(bytes) / 1000.0;
}

BENCHMARK(BM_PdfWriteDocument)->Arg(1)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond);

// --- the same content through Chromium -------------------------------------

std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

std::string html_of(const pdf::PdfLayout& layout) {
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + escape_html(layout.title + " " + layout.number) +
      "</title><style>@page{size:A4;margin:18mm}body{font-family:'Noto Sans CJK SC',sans-serif;font-size:8pt;"
      "color:#171c29}h1{font-size:23pt;text-align:right;margin:0}table{width:100%;border-collapse:collapse}"
      "th{background:#f2f5f7;text-align:left}td{border-bottom:0.45pt solid #c2c7d1;vertical-align:top}"
      ".r{text-align:right}.muted{color:#3b4050}</style></head><body>";
  html += "<h1>" + escape_html(layout.title) + "</h1><p class=r>" + escape_html(layout.number) + "<br>" +
          escape_html(layout.status_label) + "</p>";
  html += "<h2>" + escape_html(layout.company_name) + "</h2><p>" + escape_html(layout.company_details) + "<br>" +
          escape_html(layout.company_tax_line.value_or("")) + "</p>";
  html += "<p><b>" + escape_html(layout.party_label) + "</b><br>" + escape_html(layout.party_name) + "<br>" +
          escape_html(layout.party_details) + "</p><table>";
  for (const pdf::PdfMetaRow& row : layout.meta_rows) {
    html += "<tr><td>" + escape_html(row.label) + "</td><td class=r>" + escape_html(row.value) + "</td></tr>";
  }
  html += "</table><table><thead><tr><th>" + escape_html(layout.description_heading) + "</th><th>" +
          escape_html(layout.quantity_heading) + "</th><th>" + escape_html(layout.rate_heading) +
          "</th><th class=r>" + escape_html(layout.amount_heading) + "</th></tr></thead><tbody>";
  for (const pdf::PdfRow& row : layout.rows) {
    html += "<tr><td>" + escape_html(row.description) + "<div class=muted>" + escape_html(row.detail) +
            "</div></td><td>" + escape_html(row.quantity) + "</td><td class=r>" + escape_html(row.unit_price) +
            "</td><td class=r>" + escape_html(row.amount) + "</td></tr>";
  }
  html += "</tbody></table><table>";
  for (const pdf::PdfTotalRow& row : layout.totals) {
    html += "<tr><td>" + escape_html(row.label) + "</td><td class=r>" + escape_html(row.value) + "</td></tr>";
  }
  html += "</table><h3>" + escape_html(layout.notes_heading) + "</h3><p>" + escape_html(layout.notes.value_or("")) +
          "</p><h3>" + escape_html(layout.terms_heading) + "</h3><p>" + escape_html(layout.terms.value_or("")) +
          "</p></body></html>";
  return html;
}

std::string find_chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// Runs the program with its output discarded; answers whether it exited with 0.
bool run_quietly(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The back end's median time for the layout, in seconds.
double backend_seconds(const pdf::PdfLayout& layout) {
  if (!pdf::document_font()) return 0;
  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto output = pdf::write_pdf_document(layout, pdf::PaperSize::A4, pdf::TemplateStyle::Modern);
    benchmark::DoNotOptimize(output);
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// One Chromium print (a fresh browser, as a caller without a running browser
// pays it) of the same content; the counters hold both times and their ratio.
void BM_PdfChromiumPrintToPdf(benchmark::State& state, std::string chromium) {
  const pdf::PdfLayout layout = make_invoice(state.range(0));
  char pattern[] = "/tmp/tallowen-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = pattern;
  const std::filesystem::path page = dir / "document.html";
  const std::filesystem::path output = dir / "document.pdf";
  std::ofstream(page) << html_of(layout);
  double chromium_seconds = 0;
  for (auto _ : state) {
    std::filesystem::remove(output);
    const auto start = std::chrono::steady_clock::now();
    const bool printed = run_quietly({chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                      "--user-data-dir=" + (dir / "profile").string(),
                                      "--print-to-pdf=" + output.string(), "file://" + page.string()});
    chromium_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(chromium_seconds);
    std::ifstream written(output, std::ios::binary);
    char signature[5] = {};
    written.read(signature, 5);
    if (!printed || std::string_view(signature, 5) != "%PDF-") {
      state.SkipWithError("chromium did not print the page");
      break;
    }
  }
  const double backend = backend_seconds(layout);
  state.counters["chromium_ms"] = chromium_seconds * 1000.0;
  state.counters["backend_ms"] = backend * 1000.0;
  state.counters["ratio"] = backend > 0 ? chromium_seconds / backend : 0.0;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

const bool chromium_registered = [] {
  const std::string chromium = find_chromium();
  if (chromium.empty()) {
    std::fprintf(stderr, "chromium not found: the Chromium comparison is left out\n");
    return false;
  }
  for (std::int64_t lines : {1, 100, 1'000}) {
    benchmark::RegisterBenchmark("BM_PdfChromiumPrintToPdf", BM_PdfChromiumPrintToPdf, chromium)
        ->Arg(lines)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
