// Cost of one command call through the dispatcher: parse the argument text,
// read the arguments, run, write the answer.
//
// BM_CommandHop: a command that only answers its number, called directly
// with its answer written (direct), through the dispatcher on the caller's
// thread (sync), and handed to a worker and waited for (async), as the
// page's calls are; async - sync is the hand-off to the worker and back.
// BM_AnswerWriting: the JSON text of a page of payment rows (20 or 100),
// written straight from the records (direct) or through the JSON tree
// (tree). load_1m is the machine's load average.

#include <benchmark/benchmark.h>

#include <fstream>
#include <semaphore>
#include <string>

#include "application/payments/payments.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"

namespace {

using namespace tallowen;
using namespace tallowen::cmd;


// Fifteen numbers and fifteen texts make one argument object with thirty keys, so
// BM_ThirtyKeyRecord measures how the cost of reading arguments grows with the width of a record.
struct WideRecord {
  std::int64_t n0 = 0, n1 = 0, n2 = 0, n3 = 0, n4 = 0, n5 = 0, n6 = 0, n7 = 0, n8 = 0, n9 = 0, n10 = 0, n11 = 0,
               n12 = 0, n13 = 0, n14 = 0;
  std::string t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14;
  using W = WideRecord;
  static constexpr std::string_view record_name = "WideRecord";
  // Each JSON key is tied to its member by hand here. A new member needs its entry in this tuple
  // and its key in the text that BM_ThirtyKeyRecord builds, or the benchmark does not exercise it.
  static constexpr auto fields = std::make_tuple(
      fields::field("n0", &W::n0), fields::field("n1", &W::n1), fields::field("n2", &W::n2),
      fields::field("n3", &W::n3), fields::field("n4", &W::n4), fields::field("n5", &W::n5),
      fields::field("n6", &W::n6), fields::field("n7", &W::n7), fields::field("n8", &W::n8),
      fields::field("n9", &W::n9), fields::field("n10", &W::n10), fields::field("n11", &W::n11),
      fields::field("n12", &W::n12), fields::field("n13", &W::n13), fields::field("n14", &W::n14),
      fields::field("t0", &W::t0), fields::field("t1", &W::t1), fields::field("t2", &W::t2),
      fields::field("t3", &W::t3), fields::field("t4", &W::t4), fields::field("t5", &W::t5),
      fields::field("t6", &W::t6), fields::field("t7", &W::t7), fields::field("t8", &W::t8),
      fields::field("t9", &W::t9), fields::field("t10", &W::t10), fields::field("t11", &W::t11),
      fields::field("t12", &W::t12), fields::field("t13", &W::t13), fields::field("t14", &W::t14));
};

// Takes the whole record but returns a single member, so nearly all the measured time is reading
// the argument; with the benchmark's text the answer is 14000.
Result<std::int64_t> wide(WideRecord record) { return record.n14; }

Result<std::int64_t> echo_number(std::int64_t number) { return number; }

// The table is built on the first call and lives until the program ends, so a Dispatcher can be
// given the reference without any question of lifetime.
const CommandTable& bench_table() {
  static const CommandTable table = [] {
    CommandTable t;
    t.add<&wide>("wide", Mode::Sync, std::array<std::string_view, 1>{"input"});
    // The same function stands under two names that differ only in mode, so a difference in time
    // between them comes from the way the call is carried, not from the work.
    t.add<&echo_number>("echo_sync", Mode::Sync, {"number"});
    t.add<&echo_number>("echo_async", Mode::Async, {"number"});
    return t;
  }();
  return table;
}

// The callback writes into a local of the iteration and the loop reads it as soon as invoke_text
// returns. This suits only commands that are answered before that return; one answered later needs
// the semaphore that BM_CommandHop uses.
void call(Dispatcher& d, const std::string& name, const std::string& args, benchmark::State& state) {
  for (auto _ : state) {
    CommandAnswer answer;
    d.invoke_text(name, args, [&](CommandAnswer a) { answer = std::move(a); });
    // An error answer may be much cheaper than a real one, so it is reported with its body as the
    // message instead of passing as a good time.
    if (answer.kind != CommandAnswer::Kind::Success) state.SkipWithError(answer.body.c_str());
    benchmark::DoNotOptimize(answer.body.data());
  }
}

void BM_TrivialCommand(benchmark::State& state) {
  Dispatcher d(command_table(), nullptr, 1);
  call(d, "system_info_get", "{}", state);
}
BENCHMARK(BM_TrivialCommand);

void BM_ThirtyKeyRecord(benchmark::State& state) {
  Dispatcher d(bench_table(), nullptr, 1);
  std::string args = "{\"input\":{";
  // Every number is followed by a comma because the texts come next; the second loop drops the
  // comma after its last entry. For i = 3 the two loops add "n3":3000 and "t3":"text number 3".
  for (int i = 0; i < 15; ++i) args += "\"n" + std::to_string(i) + "\":" + std::to_string(i * 1000) + ",";
  for (int i = 0; i < 15; ++i) args += "\"t" + std::to_string(i) + "\":\"text number " + std::to_string(i) + "\"" + (i < 14 ? "," : "");
  args += "}}";
  call(d, "wide", args, state);
}
BENCHMARK(BM_ThirtyKeyRecord);

void BM_CalculationPreview(benchmark::State& state) {
  Dispatcher d(command_table(), nullptr, 1);
  // The text is complete before the timed loop starts, so only parsing and calculating it are
  // measured. The array opened here is closed after the lines are added.
  std::string args = R"({"input":{"currencyCode":"MYR","documentDiscountType":"percentage","documentDiscountValue":500,)"
                     R"("shippingMinor":1500,"roundingMinor":-3,"lines":[)";
  for (int i = 0; i < state.range(0); ++i) {
    if (i) args += ",";
    // The remainders vary discount, tax rate and tax type independently, so the lines do not all
    // take one route. For i = 2: quantity 1500 at scale 1000 (1.5 units), price 2013, discount 200
    // basis points (2%), tax 800 (8%), exclusive.
    args += R"({"quantityScaled":)" + std::to_string(1000 + i * 250) + R"(,"quantityScale":1000,"unitPriceMinor":)" +
            std::to_string(1999 + i * 7) + R"(,"discountBasisPoints":)" + std::to_string(i % 5 * 100) +
            R"(,"taxRateBasisPoints":)" + std::to_string(i % 2 ? 600 : 800) + R"(,"taxCalculationType":")" +
            (i % 3 ? "exclusive" : "inclusive") + "\"}";
  }
  args += "]}}";
  call(d, "invoice_calculate_preview", args, state);
  // Counting lines rather than calls gives a rate per line, which can be compared between 10, 100
  // and 1000 lines.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CalculationPreview)->Arg(10)->Arg(100)->Arg(1000);

// A missing file or an unreadable number gives 0, so a counter of 0 can mean an unknown load as
// well as an idle machine.
double load_average() {
  std::ifstream file("/proc/loadavg");
  double one_minute = 0;
  file >> one_minute;
  return file ? one_minute : 0;
}

// The argument indexes the labels directly, so the range in the registration must stay within the
// three entries.
void BM_CommandHop(benchmark::State& state) {
  const char* const labels[] = {"direct", "sync", "async"};
  const auto path = state.range(0);
  state.SetLabel(labels[path]);
  Dispatcher d(bench_table(), nullptr, 2);
  const std::string args = R"({"number":42})";
  const std::string name = path == 1 ? "echo_sync" : "echo_async";
  // Starts empty, so acquire waits until the callback has released it. One release and one acquire
  // per iteration bring it back to empty, and it does not matter whether the callback runs before
  // or after the wait begins.
  std::binary_semaphore answered(0);
  for (auto _ : state) {
    if (path == 0) {
      auto answer = answer_of("echo", echo_number(42));
      benchmark::DoNotOptimize(answer.body.data());
      continue;
    }
    CommandAnswer answer;
    d.invoke_text(name, args, [&](CommandAnswer a) {
      // The answer must be stored before the release: that order makes the move visible to the
      // waiting thread. The wait also keeps the local alive until the callback has written it.
      answer = std::move(a);
      answered.release();
    });
    answered.acquire();
    if (answer.kind != CommandAnswer::Kind::Success) state.SkipWithError(answer.body.c_str());
    benchmark::DoNotOptimize(answer.body.data());
  }
  state.counters["load_1m"] = load_average();
}
BENCHMARK(BM_CommandHop)->ArgName("path")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_AnswerWriting(benchmark::State& state) {
  const bool tree = state.range(1) == 1;
  state.SetLabel(tree ? "tree" : "direct");
  Page<payments::PaymentListRecord> page;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    payments::PaymentListRecord row;
    // Adding to a twelve-digit number keeps each id at 36 characters; row 7 ends in 100000000007.
    row.id = "0193a1b2-c3d4-7e5f-8a9b-" + std::to_string(100000000000 + i);
    row.payment_number = "REC-2025-" + std::to_string(10000 + i);
    row.payment_date = "2025-03-10";
    // Every fourth name holds a two-byte UTF-8 letter and quotation marks that JSON must escape;
    // the others are plain ASCII, so both cases of text writing are covered.
    row.customer_name = i % 4 ? "Harbour Trading Sdn Bhd" : "Caf\xc3\xa9 \"Lotus\" & Co";
    row.method = "bank_transfer";
    row.amount_minor = 125000 + i;
    row.allocated_minor = 100000;
    // Kept equal to amount less allocated: for row 5, 125005 - 100000 = 25005.
    row.unallocated_minor = 25000 + i;
    row.currency_code = "MYR";
    // Even rows keep the default reference, so the page has rows with and without one.
    if (i % 2) row.reference = "TRX " + std::to_string(i);
    row.revision = 3;
    row.updated_at = "2025-03-10T08:15:42.123Z";
    page.items.push_back(std::move(row));
  }
  page.total = 100000;
  page.limit = state.range(0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tree ? json::to_json_value(page).dump() : json::write_text(page);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // The size of the last text can stand for all of them because the page does not change between
  // iterations.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["load_1m"] = load_average();
}
BENCHMARK(BM_AnswerWriting)->ArgNames({"rows", "tree"})->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
