// A fuzz pass over every command of the command table, with a fixed seed and
// a bounded number of calls. For each command the argument shape is first
// learnt from the reader's own refusals (a missing key, a wrong type, an
// unknown variant), filled with the ids of a real company, customer,
// invoice and payment; then that shape is mutated: values of other types,
// huge and NUL-holding texts, negative and huge numbers, missing and unknown
// fields, long lists. Whatever comes in, every answer is a success, a
// refusal of the arguments or an application error that is neither the
// database error nor the internal error (a sanitizer report or a crash ends
// the test on its own).

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Commands that reach outside the test: a browser, the network, another
// program.
const std::set<std::string> kOutside = {"about_open_url", "update_check", "postlark_integration_send"};

// Mutations per command, and the most calls spent learning one shape.
constexpr int kMutations = 24;
constexpr int kLearningSteps = 48;
// The table is fuzzed in parts, each on a fresh company with a seed of its
// own: a part is one test, so the test shards share the work.
constexpr int kParts = 8;

class CommandFuzzTest : public PaymentsTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    invoice_id = invoice(5'000);
    payment_id = recorded(1'000, Json::array({allocation(invoice_id, 1'000)}))["id"].get<std::string>();
    ids = {company, customer, invoice_id, payment_id};
  }

  // A plausible value for a text of that key: the ids of real rows, a date,
  // a currency; anything else a short word.
  std::string text_for(const std::string& key) {
    if (key == "companyId") return company;
    if (key == "customerId") return customer;
    if (key == "invoiceId" || key == "documentId" || key == "sourceId") return invoice_id;
    if (key == "paymentId") return payment_id;
    if (key.ends_with("Id") || key == "id") return ids[pick(ids.size())];
    if (key.ends_with("Date") || key == "asOf") return "2025-03-10";
    if (key == "currencyCode" || key == "currency") return "MYR";
    if (key == "kind") return "invoice";
    return "word";
  }

  std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); }

  // The value a refusal asks for, or null when it names none.
  Json wanted(const std::string& leaf, const std::string& key) {
    auto expected = [&](std::string_view text) { return leaf.find(text) != std::string::npos; };
    if (leaf.starts_with("unknown variant")) {
      // "... expected `a`" or "... expected one of `a`, `b` or `c`": the first.
      const auto from = leaf.find('`', leaf.find("expected "));
      if (from == std::string::npos) return nullptr;
      const auto start = from + 1;
      return leaf.substr(start, leaf.find('`', start) - start);
    }
    if (expected("expected a string") || expected("expected a variant text")) return text_for(key);
    if (expected("expected i64") || expected("expected u64")) return 1;
    if (expected("expected f64")) return 1.5;
    if (expected("expected a boolean")) return false;
    if (expected("expected struct") || expected("expected a map")) return Json::object();
    if (expected("expected a sequence")) return Json::array({nullptr});
    return nullptr;
  }

  // Learns a shape the reader takes for the command; false when the reader
  // still refuses after the allowed steps (the refusal is the answer then).
  bool learn(const std::string& name, const std::vector<std::string>& keys, Json& args) {
    args = Json::object();
    for (const auto& key : keys) args[key] = nullptr;
    for (int step = 0; step < kLearningSteps; ++step) {
      auto r = h.call(name, args);
      check(name, args, r);
      if (!r.rejected()) return true;
      // "invalid args `key` for command `name`: `a`: `b`: leaf"
      const std::string& text = r.text;
      if (!text.starts_with("invalid args `")) return false;
      const auto key_end = text.find('`', 14);
      const std::string top = text.substr(14, key_end - 14);
      std::string rest = text.substr(text.find(": ", key_end) + 2);
      std::vector<std::string> path = {top};
      if (rest.starts_with("command ")) {
        args[top] = nullptr;
        rest = "invalid type: null, expected a variant text";
      }
      while (rest.starts_with("`")) {
        const auto end = rest.find("`: ");
        if (end == std::string::npos) break;
        path.push_back(rest.substr(1, end - 1));
        rest = rest.substr(end + 3);
      }
      if (rest.starts_with("missing field `")) {
        path.push_back(rest.substr(15, rest.find('`', 15) - 15));
        rest = "invalid type: null, expected a variant text";
      }
      Json* node = &args;
      for (std::size_t i = 0; i < path.size(); ++i) {
        while (node->is_array()) {
          if (node->empty()) node->push_back(nullptr);
          node = &(*node)[0];
        }
        if (!node->is_object()) *node = Json::object();
        node = &(*node)[path[i]];
      }
      while (node->is_array() && !node->empty() && rest.find("expected a sequence") == std::string::npos) {
        node = &(*node)[0];
      }
      Json value = wanted(rest, path.back());
      if (value.is_null() || value == *node) return false;
      *node = std::move(value);
    }
    return false;
  }

  // Every leaf of the shape (object members and array elements), by pointer.
  static void leaves(const Json& value, const Json::json_pointer& at, std::vector<Json::json_pointer>& out) {
    out.push_back(at);
    if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) leaves(it.value(), at / it.key(), out);
    } else if (value.is_array()) {
      for (std::size_t i = 0; i < value.size(); ++i) leaves(value[i], at / i, out);
    }
  }

  Json mutated_value(const Json& original, const std::string& key) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    switch (pick(22)) {
      case 0: return nullptr;
      case 1: return true;
      case 2: return kMax;
      case 3: return kMin;
      case 4: return -1;
      case 5: return 0;
      case 6: return 9'007'199'254'740'993LL;
      case 7: return 1e300;
      case 8: return -0.5;
      case 9: return std::string(100'000, 'x');
      case 10: return std::string("a\0b", 3);
      case 11: return text_for(key) + std::string("\x01\n\t\x7f", 4);
      case 12: return "";
      case 13: return "   ";
      case 14: return Json::object();
      case 15: return Json::array();
      case 16: return Json::array({original, original});
      case 17: return Json(std::vector<Json>(2'000, original.dump().size() < 200 ? original : Json(1)));
      case 18: return "\xF0\x9F\x92\xB0 \xE4\xB8\xAD\xE6\x96\x87 <script>alert(1)</script> ' OR 1=1 --";
      case 19: return "9999-99-99";
      case 20: return "-9223372036854775808";
      default: {
        Json deep = original;
        for (int i = 0; i < 200; ++i) deep = Json::array({deep});
        return deep;
      }
    }
  }

  Json mutate(const Json& shape) {
    Json args = shape;
    const int changes = 1 + static_cast<int>(pick(3));
    for (int c = 0; c < changes; ++c) {
      std::vector<Json::json_pointer> all;
      leaves(args, Json::json_pointer(), all);
      const auto at = all[pick(all.size())];
      if (at.empty()) continue;
      const std::string key = at.back();
      const Json parent_pointer_value = args.at(at.parent_pointer());
      switch (pick(6)) {
        case 0:  // a field left out
          if (parent_pointer_value.is_object()) args.at(at.parent_pointer()).erase(key);
          break;
        case 1:  // an unknown field beside it
          if (parent_pointer_value.is_object()) args.at(at.parent_pointer())["unexpectedField"] = 1;
          break;
        default:
          args[at] = mutated_value(args.at(at), key);
      }
    }
    return args;
  }

  void check(const std::string& name, const Json& args, const Reply& r) {
    ++calls;
    if (!r.failed()) return;
    const std::string code = r.json.value("code", std::string());
    if (code == "database" || code == "internal") {
      std::string shown = args.dump();
      if (shown.size() > 400) shown = shown.substr(0, 400) + "...";
      ADD_FAILURE() << name << " answered " << r.text << " for " << shown;
    }
  }

  std::mt19937_64 random{20'261'216};
  std::string invoice_id;
  std::string payment_id;
  std::vector<std::string> ids;
  int calls = 0;
};

TEST_P(CommandFuzzTest, EveryCommandAnswersMutatedArgumentsWithoutTheDatabaseOrInternalError) {
  const int part = GetParam();
  random.seed(20'261'216 + static_cast<std::uint64_t>(part));
  int learnt = 0;
  int commands = 0;
  int fuzzable = 0;
  for (const auto& entry : cmd::command_table().entries()) {
    if (kOutside.contains(entry.name)) continue;
    if (fuzzable++ % kParts != part) continue;
    SCOPED_TRACE(entry.name);
    ++commands;
    Json shape;
    if (learn(entry.name, entry.keys, shape)) ++learnt;
    for (int m = 0; m < kMutations; ++m) {
      const Json args = mutate(shape);
      check(entry.name, args, h.call(entry.name, args));
    }
    // The argument text itself, cut or not JSON at all.
    for (const std::string& text : {std::string(""), std::string("{"), std::string("[]"), std::string("null"),
                                   shape.dump().substr(0, shape.dump().size() / 2)}) {
      check(entry.name, shape, h.call_text(entry.name, text));
    }
  }
  // The learning reaches the handlers of nearly every command.
  EXPECT_GT(fuzzable, 100);
  EXPECT_GE(learnt * 10, commands * 9) << learnt << " of " << commands;
  std::printf("fuzzed part %d: %d commands (%d shapes learnt) in %d calls\n", part, commands, learnt, calls);
}

INSTANTIATE_TEST_SUITE_P(Parts, CommandFuzzTest, ::testing::Range(0, kParts));

}  // namespace
}  // namespace tallowen::testing::payments
