// Cost of a document's PDF in the back end for invoices of 1, 100 and 1000
// lines saved in a database of their own: document_pdf_generate through the
// dispatcher (load the invoice, lay it out, draw, embed the font subset,
// Base64 and the JSON answer), and the page writer alone on the same layout.
// In the same run, headless Chromium prints the same content as an HTML
// page; its counters give the command's time, Chromium's and the ratio
// (Chromium over command). The comparison is left out when Chromium is not
// installed.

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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/document_output/document_layouts.hpp"
#include "application/sales_documents/document_record.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "domain/printing/document_labels.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/pdf/document_font.hpp"
#include "infrastructure/pdf/pdf_writer.hpp"
#include "support/command_runner.hpp"

// run_quietly hands this to posix_spawn, so the browser starts with the environment of the
// benchmark process itself.
extern char** environ;

namespace {

using namespace tallowen;

// An invoice of `lines` lines in MYR for a customer with a Chinese name,
// saved through document_save_draft and given a number: descriptions of
// mixed length in Latin and Chinese, every third line with a sub-description
// and taxed. Made once per process, with its printed layout.
class PrintedInvoices {
 public:
  // The static local is built on the first call and shared afterwards. The benchmarks call get()
  // ahead of their timing loops, so creating the database and saving the invoices stays out of the
  // measured time.
  static PrintedInvoices& get() {
    static PrintedInvoices invoices;
    return invoices;
  }

  // The id of the invoice of that many lines (1, 100 or 1000).
  const std::string& id(std::int64_t lines) const { return ids_.at(lines); }
  // The arguments of document_pdf_generate for it, A4, "modern", English.
  std::string pdf_arguments(std::int64_t lines) const {
    // Goes through id(), whose at() throws std::out_of_range for a line count that the constructor
    // did not save.
    return nlohmann::json{{"input",
                           {{"companyId", company_},
                            {"sourceKind", "invoice"},
                            {"sourceId", id(lines)},
                            {"template", "modern"},
                            {"pageSize", "a4"},
                            {"locale", "en"}}}}
        .dump();
  }
  // What the command prints for it.
  pdf::PdfLayout layout(std::int64_t lines) const {
    // Reads the invoice from the database again on each call, straight through the pool and not
    // the dispatcher, so callers take the layout before they start timing.
    auto document = sales_documents::load_sales_document(*app_.pool, company_, sales_documents::DocumentKind::Invoice,
                                                         id(lines));
    if (!document) std::abort();
    // Uses the same "en" labels as the locale in pdf_arguments, which keeps the wording equal
    // between the command, the bare page writer and the Chromium page.
    return document_output::build_sales_document_layout(*document, *printing::document_labels("en"));
  }
  cmd::Dispatcher& dispatcher() { return *dispatcher_; }

 private:
  // The order matters: the pool has to be in app_ before a command runs, the company has to exist
  // before rows can carry its id, and the invoices come last because they name the customer and
  // the tax. A failed database step aborts the process, since no benchmark here can run without
  // this data.
  PrintedInvoices() {
    auto opened = db::initialize_database((folder_.path / "tallowen.sqlite").string());
    if (!opened) std::abort();
    app_.data_dir = folder_.path;
    app_.pool = *opened;
    dispatcher_ = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app_, 2);
    const auto created = nlohmann::json::parse(bench::call(
        *dispatcher_, "company_create",
        R"({"input":{"name":"Tallowen Trading Sdn. Bhd.","currencyCode":"MYR","locale":"en-MY"}})"));
    company_ = created["activeCompanyId"];
    // company_create is given only name, currency and locale above, so the seller's remaining
    // details are written into its row directly.
    run_sql("UPDATE companies SET tax_number = 'C2584563200', email = 'billing@tallowen.example', "
            "phone = '+60 3-2161 0000', business_address = 'Level 12, Menara Ampang, 50450 Kuala Lumpur' WHERE id = ?",
            company_);
    // The fixed id is the one save_invoice sends as customerId; only the company id is known at
    // run time and has to be bound.
    run_sql("INSERT INTO customers (id, company_id, customer_type, display_name, phone, currency_code, created_at, "
            "updated_at) VALUES ('bench-customer', ?, 'company', '上海明辉贸易有限公司', '+86 21 5888 0000', 'MYR', "
            "'now', 'now')",
            company_);
    run_sql("INSERT INTO customer_addresses (id, customer_id, address_type, line_1, city, country_code, is_primary, "
            "created_at, updated_at) VALUES ('bench-address', 'bench-customer', 'billing', '世纪大道100号', "
            "'上海市浦东新区', 'CN', 1, 'now', 'now')");
    // 600 basis points are 6 percent, and "exclusive" puts the tax on top of the price: a taxed
    // line of 100.00 adds 6.00.
    run_sql("INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, created_at, updated_at) "
            "VALUES ('bench-tax', ?, 'SST', 600, 'exclusive', 'now', 'now')",
            company_);
    // These counts are the keys of ids_. An Arg() added to a benchmark below needs its count here
    // too, or id() throws.
    for (std::int64_t lines : {1, 100, 1'000}) ids_[lines] = save_invoice(lines);
  }

  // Takes a connection for this one statement and lets go of it on return, so the constructor
  // holds none while the dispatcher's commands run. A failure to connect or execute ends the
  // process.
  template <class... Args>
  void run_sql(std::string_view sql, const Args&... args) {
    auto conn = app_.pool->acquire();
    if (!conn || !db::execute(**conn, sql, args...)) std::abort();
  }

  // Builds the input, saves it as a draft through the command, then turns the draft into a
  // numbered, issued invoice with one UPDATE. The customer and tax rows must already exist, as the
  // input refers to them by id.
  std::string save_invoice(std::int64_t lines) {
    nlohmann::json input = {{"companyId", company_},
                            {"kind", "invoice"},
                            {"customerId", "bench-customer"},
                            {"issueDate", "2024-03-01"},
                            {"dueDate", "2024-03-31"},
                            {"currencyCode", "MYR"},
                            {"documentDiscountType", "none"},
                            {"documentDiscountValue", 0},
                            {"shippingMinor", 0},
                            {"roundingMinor", 0},
                            {"customerNotes", "Thank you for your business. 感谢您的惠顾。"},
                            {"terms", "Payment within 30 days by bank transfer."},
                            {"presentation", nlohmann::json::object()},
                            {"lines", nlohmann::json::array()}};
    // The text, quantity and price depend on i alone, so each run of the benchmark lays out the
    // same content.
    for (std::int64_t i = 0; i < lines; ++i) {
      std::string description = "Item " + std::to_string(i + 1) + (i % 2 == 0 ? " 不锈钢配件" : " stainless fitting");
      // Index 0 meets this condition and the i % 3 one below, so even the one-line invoice has a
      // long mixed-script description, a sub-description and tax.
      if (i % 5 == 0) description += " with installation on site and a two-year service plan 含安装及两年保修服务";
      // Quantities run from 1.00 to 3.00 in steps of 0.25 (i = 8 gives 1000 + 8 * 250 = 3000 at
      // scale 1000). Prices are in minor units and wrap at 250,000: i = 1 gives 990 + 7919 = 8909,
      // or 89.09, and i = 32 gives 990 + 3408 = 4398, or 43.98.
      nlohmann::json line = {{"description", description},
                             {"unit", "pcs"},
                             {"quantityScaled", 1'000 + (i % 9) * 250},
                             {"quantityScale", 1'000},
                             {"unitPriceMinor", 990 + (i * 7'919) % 250'000},
                             {"discountBasisPoints", 0}};
      // Taxes the lines at index 0, 3, 6 and so on: 1 of 1, 34 of 100 and 334 of 1000.
      if (i % 3 == 0) {
        line["subDescription"] = "Batch B-" + std::to_string(i);
        line["taxId"] = "bench-tax";
      }
      input["lines"].push_back(line);
    }
    const auto saved = nlohmann::json::parse(
        bench::call(*dispatcher_, "document_save_draft", nlohmann::json{{"input", input}}.dump()));
    const std::string id = saved["id"];
    // Number and status are set in the row itself, without a command for issuing. The line count
    // makes the number distinct, for example INV-2024-100, because each size is saved once.
    run_sql("UPDATE invoices SET invoice_number = ?, status = 'issued', issued_at = 'now' WHERE id = ?",
            "INV-2024-" + std::to_string(lines), id);
    return id;
  }

  // Members are destroyed in reverse order, so the dispatcher goes before the app_ it points to,
  // and the folder goes after the pool whose database file lies in it. Keep this order when adding
  // members.
  bench::BenchFolder folder_;
  cmd::AppState app_;
  std::unique_ptr<cmd::Dispatcher> dispatcher_;
  std::string company_;
  std::map<std::int64_t, std::string> ids_;
};

// One document_pdf_generate call; answers the PDF's page count and size.
std::pair<std::int64_t, std::size_t> generate_pdf(PrintedInvoices& invoices, const std::string& arguments) {
  const auto answer = nlohmann::json::parse(bench::call(invoices.dispatcher(), "document_pdf_generate", arguments));
  // Four Base64 characters stand for three bytes, so 4000 characters count as 3000. Padding is
  // counted as data, which can make the size up to two bytes too large; the reference avoids
  // copying the long string.
  return {answer["pageCount"].get<std::int64_t>(), answer["dataBase64"].get_ref<const std::string&>().size() / 4 * 3};
}

// The arguments are serialized once before the loop. Each timed iteration covers the command and
// the parsing of its JSON answer in generate_pdf.
void BM_DocumentPdfGenerate(benchmark::State& state) {
  PrintedInvoices& invoices = PrintedInvoices::get();
  const std::string arguments = invoices.pdf_arguments(state.range(0));
  std::pair<std::int64_t, std::size_t> written;
  for (auto _ : state) written = generate_pdf(invoices, arguments);
  // The counters come from the last iteration; the invoice does not change between iterations, so
  // one sample is enough.
  state.counters["pages"] = static_cast<double>(written.first);
  state.counters["kB"] = static_cast<double>(written.second) / 1000.0;
}

// Wall time is used for pacing and reporting, so work the dispatcher does off the benchmark's own
// thread is counted as well.
BENCHMARK(BM_DocumentPdfGenerate)->Arg(1)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loads the layout once and times only write_pdf_document, so the database, JSON and Base64 take
// no part. Set against BM_DocumentPdfGenerate, it shows how much of the command goes into drawing
// the PDF.
void BM_PdfWriteDocument(benchmark::State& state) {
  const pdf::PdfLayout layout = PrintedInvoices::get().layout(state.range(0));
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
      // SkipWithError only marks the run as failed; the break is what leaves the loop and keeps
      // the empty output from being dereferenced.
      state.SkipWithError("the PDF could not be written");
      break;
    }
    pages = output->page_count;
    bytes = output->bytes.size();
    // Makes the compiler treat the result as used, so the write cannot be optimized away.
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

// Turns the layout the page writer gets into one HTML string. Texts taken from the layout pass
// through escape_html, so a new field has to do the same, or a "<" in it would be read as markup.
std::string html_of(const pdf::PdfLayout& layout) {
  // The paper is A4, as in the command's arguments, and the font list begins with a CJK family so
  // that the Chinese names and descriptions have glyphs where that font is installed.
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
  // The cells receive texts already formatted by the layout; nothing is calculated here. The muted
  // block is written even for a row with an empty detail.
  for (const pdf::PdfRow& row : layout.rows) {
    html += "<tr><td>" + escape_html(row.description) + "<div class=muted>" + escape_html(row.detail) +
            "</div></td><td>" + escape_html(row.quantity) + "</td><td class=r>" + escape_html(row.unit_price) +
            "</td><td class=r>" + escape_html(row.amount) + "</td></tr>";
  }
  html += "</tbody></table><table>";
  for (const pdf::PdfTotalRow& row : layout.totals) {
    html += "<tr><td>" + escape_html(row.label) + "</td><td class=r>" + escape_html(row.value) + "</td></tr>";
  }
  // Notes and terms are optional: a missing one leaves an empty paragraph under its heading.
  html += "</table><h3>" + escape_html(layout.notes_heading) + "</h3><p>" + escape_html(layout.notes.value_or("")) +
          "</p><h3>" + escape_html(layout.terms_heading) + "</h3><p>" + escape_html(layout.terms.value_or("")) +
          "</p></body></html>";
  return html;
}

// The first of the two paths that this user may execute wins; PATH is not searched.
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
  // The redirections are carried out in the child, so the benchmark's own output still reaches the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] has to be a full path, as find_chromium gives. It
  // returns an error number directly, and in that case there is no child to wait for.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit code has a meaning only for a normal exit; a browser killed by a signal counts as
  // failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The command's median time for the invoice, in seconds.
double command_seconds(PrintedInvoices& invoices, std::int64_t lines) {
  const std::string arguments = invoices.pdf_arguments(lines);
  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(generate_pdf(invoices, arguments));
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// One Chromium print (a fresh browser, as a caller without a running browser
// pays it) of the same content; the counters hold Chromium's time, the
// command's and their ratio.
void BM_PdfChromiumPrintToPdf(benchmark::State& state, std::string chromium) {
  PrintedInvoices& invoices = PrintedInvoices::get();
  const pdf::PdfLayout layout = invoices.layout(state.range(0));
  const bench::BenchFolder folder;
  const std::filesystem::path& dir = folder.path;
  const std::filesystem::path page = dir / "document.html";
  const std::filesystem::path output = dir / "document.pdf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // page before the browser opens it.
  std::ofstream(page) << html_of(layout);
  double chromium_seconds = 0;
  for (auto _ : state) {
    // With the old file gone, a PDF found after the run must come from this print and the
    // signature check below cannot pass on a leftover.
    std::filesystem::remove(output);
    const auto start = std::chrono::steady_clock::now();
    // The profile lies in the benchmark's own folder, so the browser neither reads nor changes the
    // user's profile.
    const bool printed = run_quietly({chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                      "--user-data-dir=" + (dir / "profile").string(),
                                      "--print-to-pdf=" + output.string(), "file://" + page.string()});
    // The clock stops as soon as the browser has exited, so reading the file back is not counted.
    chromium_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(chromium_seconds);
    std::ifstream written(output, std::ios::binary);
    // The zeros remain if the file is missing or shorter than five bytes, and the comparison with
    // "%PDF-" then fails.
    char signature[5] = {};
    written.read(signature, 5);
    if (!printed || std::string_view(signature, 5) != "%PDF-") {
      state.SkipWithError("chromium did not print the page");
      break;
    }
  }
  // Measured after the loop, when the browser has exited, so the two do not compete for the
  // processor.
  const double command = command_seconds(invoices, state.range(0));
  state.counters["chromium_ms"] = chromium_seconds * 1000.0;
  state.counters["command_ms"] = command * 1000.0;
  // A print of 1.2 s against a command of 0.03 s gives 40; values above 1 mean that Chromium took
  // longer.
  state.counters["ratio"] = command > 0 ? chromium_seconds / command : 0.0;
}

// Initializing this constant runs the lambda before main, in time for the registrations to be
// there when the benchmarks start. The flag itself only gives the lambda something to initialize.
const bool chromium_registered = [] {
  const std::string chromium = find_chromium();
  if (chromium.empty()) {
    std::fprintf(stderr, "chromium not found: the Chromium comparison is left out\n");
    return false;
  }
  for (std::int64_t lines : {1, 100, 1'000}) {
    // UseManualTime makes the library report the value from SetIterationTime, and the single
    // iteration means one browser start for each invoice size.
    benchmark::RegisterBenchmark("BM_PdfChromiumPrintToPdf", BM_PdfChromiumPrintToPdf, chromium)
        ->Arg(lines)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
