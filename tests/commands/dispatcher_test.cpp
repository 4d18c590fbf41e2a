/*
 * Runs small free functions through a command table and checks how JSON arguments become typed
 * parameters and how a result, a failure or a rejection becomes answer text. The dispatcher tests
 * send a command name and arguments through a CommandHarness over the functions in test_table()
 * and compare the reply's state and often its exact text. Three atomics at namespace scope carry
 * facts out of the commands, such as how often probe ran. They outlive a single test, so tests
 * compare before and after or reset them first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "commands/after_answer.hpp"
#include "commands/dispatcher.hpp"
#include "application/system_info/system_info.hpp"
#include "support/command_harness.hpp"

namespace tallowen::cmd {
namespace {

using testing::CommandHarness;
using Kind = CommandAnswer::Kind;

enum class Colour { Red, Green };

}  // namespace
}  // namespace tallowen::cmd

// A specialization has to be declared in an enclosing namespace and before its first use, so the
// unnamed namespace is closed above and opened again below. The texts are matched by exact case:
// "red" is read as Red, while "Red" is refused.
template <>
struct tallowen::fields::EnumTexts<tallowen::cmd::Colour> {
  static constexpr std::array<std::pair<std::string_view, tallowen::cmd::Colour>, 2> values = {
      {{"red", tallowen::cmd::Colour::Red}, {"green", tallowen::cmd::Colour::Green}}};
};

namespace tallowen::cmd {
namespace {

struct Probe {
  std::string text;
  std::optional<std::string> maybe;
  bool flag = false;
  std::optional<bool> maybe_flag;
  std::int64_t number = 0;
  Colour colour = Colour::Red;
};

// Atomic because the concurrency test runs probe from many calls at once. It is not reset, so a
// test takes the value before its call and compares it afterwards.
std::atomic<int> probe_runs{0};

Result<OJson> probe(AppState&, std::string text, std::optional<std::string> maybe, bool flag,
                    std::optional<bool> maybe_flag, std::int64_t number, Colour colour) {
  ++probe_runs;
  OJson out = OJson::object();
  out["text"] = text;
  out["maybe"] = json::to_json_value(maybe);
  out["flag"] = flag;
  out["maybeFlag"] = json::to_json_value(maybe_flag);
  out["number"] = number;
  out["colour"] = json::to_json_value(colour);
  return out;
}

Result<void> nothing() { return {}; }

// Asks the dispatcher for the data folder and the pool, in either order.
Result<std::string> where(const std::filesystem::path& data_dir, db::Pool& pool, std::string_view suffix) {
  auto conn = TRY(pool.acquire());
  (void)conn;
  return data_dir.filename().string() + std::string(suffix);
}
Result<std::int64_t> twice(db::Pool&, std::int64_t n) { return n * 2; }

// TRY yields the value or passes the failure up, for values and for Status.
Result<std::int64_t> halve(std::int64_t n) {
  if (n % 2 != 0) return fail(AppError::validation("n", "Use an even number."));
  return n / 2;
}
Status even(std::int64_t n) {
  TRY(halve(n));
  return {};
}
// With 12, even() passes, half is 6 and the answer is 3. With 7 the first TRY returns the failure;
// with 6 half is 3, so the last TRY does.
Result<std::int64_t> quarter(std::int64_t n) {
  TRY(even(n));
  const std::int64_t half = TRY(halve(n));
  return TRY(halve(half));
}
// Queues two follow-ups (the first throws) and answers; the second records
// whether the answer had gone when it ran.
std::atomic<bool> answer_sent{false};
// -1 means the second follow-up has not run, 0 that it ran before the answer, 1 that it ran after
// it.
std::atomic<int> follow_up_saw_answer{-1};
Result<std::int64_t> followed(std::int64_t n) {
  // The exception is thrown when the work runs, not here, so followed() still returns n. The
  // second follow-up has to run in spite of it.
  after_answer([] { throw std::runtime_error("a follow-up's own failure"); });
  after_answer([] { follow_up_saw_answer = answer_sent ? 1 : 0; });
  return n;
}

Result<void> refuse() { return fail(AppError::validation("retentionCount", "Use a value from 1 to 90.")); }

// A record argument holding a map of free keys.
struct Entry {
  std::string name;
  std::map<std::string, std::int64_t> counts;
  static constexpr std::string_view record_name = "Entry";
  // counts takes whatever keys the caller sends. A repeat in it can only be noticed from the
  // parsed text, because the map itself would hold one `x` for {"x":1,"x":1}.
  static constexpr auto fields =
      std::make_tuple(fields::field("name", &Entry::name), fields::field("counts", &Entry::counts));
};
Result<std::int64_t> count_entry(Entry entry) { return static_cast<std::int64_t>(entry.counts.size()); }

// Built once on first use and kept for the rest of the program, so the reference stays valid for a
// harness made over it. The names given to add() are the JSON keys in parameter order; parameters
// the dispatcher supplies itself, such as the pool, are left out.
const CommandTable& test_table() {
  static const CommandTable table = [] {
    CommandTable t;
    t.add<&probe>("probe", Mode::Async, std::array<std::string_view, 6>{"text", "maybe", "flag", "maybeFlag", "number", "colour"});
    t.add<&nothing>("nothing", Mode::Sync);
    t.add<&where>("where", Mode::Async, {"suffix"});
    t.add<&twice>("twice", Mode::Async, {"n"});
    t.add<&quarter>("quarter", Mode::Sync, {"n"});
    t.add<&refuse>("refuse", Mode::Sync);
    t.add<&count_entry>("entry", Mode::Async, {"entry"});
    t.add<&followed>("followed", Mode::Async, {"n"});
    t.add<&followed>("followed_sync", Mode::Sync, {"n"});
    t.add<&system_info::system_info_get>("system_info_get", Mode::Sync);
    return t;
  }();
  return table;
}

constexpr const char* full_args = R"({"text":"a","maybe":"b","flag":true,"maybeFlag":false,"number":-12,"colour":"green"})";

TEST(Dispatcher, AnswersTheThreeForms) {
  CommandHarness h(test_table());
  auto ok = h.call_text("probe", full_args);
  ASSERT_TRUE(ok.ok()) << ok.text;
  EXPECT_EQ(ok.text, R"({"text":"a","maybe":"b","flag":true,"maybeFlag":false,"number":-12,"colour":"green"})");

  auto unit = h.call("nothing");
  ASSERT_TRUE(unit.ok());
  EXPECT_EQ(unit.text, "null");

  // failed() means the command ran and returned an error, whose body is JSON; rejected(), below,
  // means no command ran and the body is plain text.
  auto error = h.call("refuse");
  ASSERT_TRUE(error.failed());
  EXPECT_EQ(error.text, R"({"code":"validation","message":"Use a value from 1 to 90.","field":"retentionCount"})");

  auto unknown = h.call("Probe");
  ASSERT_TRUE(unknown.rejected());
  EXPECT_EQ(unknown.text, "Command Probe not found");
}

TEST(Dispatcher, NameMatchingIsExact) {
  CommandHarness h(test_table());
  for (const char* name : {"Nothing", "nothing ", "nothingx", "nothin", "NOTHING", ""}) {
    SCOPED_TRACE(name);
    auto r = h.call(name);
    ASSERT_TRUE(r.rejected());
    EXPECT_EQ(r.text, std::string("Command ") + name + " not found");
  }
}

struct ArgumentCase {
  const char* name;
  const char* change;  // JSON merged over the full arguments (null value removes the key)
  bool accepted;
  const char* key;     // the key the rejection names
};

class DispatcherArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(DispatcherArguments, AreReadByType) {
  const auto& c = GetParam();
  CommandHarness h(test_table());
  auto args = nlohmann::json::parse(full_args);
  auto change = nlohmann::json::parse(c.change);
  for (auto it = change.begin(); it != change.end(); ++it) {
    // The text "<absent>" takes the key out, while a null is stored as a value, so a missing
    // argument and a null one are tested apart.
    if (it.value().is_string() && it.value() == "<absent>") args.erase(it.key());
    else args[it.key()] = it.value();
  }
  const int runs_before = probe_runs;
  auto r = h.call("probe", args);
  if (c.accepted) {
    EXPECT_TRUE(r.ok()) << r.text;
  } else {
    ASSERT_TRUE(r.rejected()) << r.text;
    // The backticks are part of the search, so a rejection naming `maybeFlag` does not pass for
    // `maybe`.
    EXPECT_NE(r.text.find(std::string("`") + c.key + "`"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("`probe`"), std::string::npos) << r.text;
    EXPECT_EQ(probe_runs, runs_before) << "nothing runs on a bad argument";
  }
}

// Integers are judged by how they are written as well as by value: 1.0 and 1e3 are refused though
// whole. The bounds are those of a signed 64-bit integer, with one case at each end and one just
// past it. An enum may also come as an object with its text as the only key and null as the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispatcherArguments,
    ::testing::Values(ArgumentCase{"TextMissing", R"({"text":"<absent>"})", false, "text"},
                      ArgumentCase{"TextAsNumber", R"({"text":5})", false, "text"},
                      ArgumentCase{"TextNull", R"({"text":null})", false, "text"},
                      ArgumentCase{"OptionalTextAbsent", R"({"maybe":"<absent>"})", true, ""},
                      ArgumentCase{"OptionalTextNull", R"({"maybe":null})", true, ""},
                      ArgumentCase{"OptionalTextNumber", R"({"maybe":1})", false, "maybe"},
                      ArgumentCase{"BooleanAsNumber", R"({"flag":0})", false, "flag"},
                      ArgumentCase{"BooleanMissing", R"({"flag":"<absent>"})", false, "flag"},
                      ArgumentCase{"OptionalBooleanNull", R"({"maybeFlag":null})", true, ""},
                      ArgumentCase{"OptionalBooleanText", R"({"maybeFlag":"true"})", false, "maybeFlag"},
                      ArgumentCase{"IntegerWithPointZero", R"({"number":1.0})", false, "number"},
                      ArgumentCase{"IntegerWithExponent", R"({"number":1e3})", false, "number"},
                      ArgumentCase{"IntegerAsText", R"({"number":"12"})", false, "number"},
                      ArgumentCase{"IntegerMax", R"({"number":9223372036854775807})", true, ""},
                      ArgumentCase{"IntegerMin", R"({"number":-9223372036854775808})", true, ""},
                      ArgumentCase{"IntegerAboveMax", R"({"number":9223372036854775808})", false, "number"},
                      ArgumentCase{"IntegerBelowMin", R"({"number":-9223372036854775809})", false, "number"},
                      ArgumentCase{"EnumOneKeyObject", R"({"colour":{"red":null}})", true, ""},
                      ArgumentCase{"EnumUnknownText", R"({"colour":"blue"})", false, "colour"},
                      ArgumentCase{"EnumWrongCase", R"({"colour":"Red"})", false, "colour"},
                      ArgumentCase{"EnumObjectWithValue", R"({"colour":{"red":1}})", false, "colour"},
                      ArgumentCase{"EnumNumber", R"({"colour":1})", false, "colour"},
                      ArgumentCase{"ExtraKeyIgnored", R"({"extra":[1,2,{"x":null}]})", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatcher, UnreadableArgumentTextIsRejectedWithPlainText) {
  CommandHarness h(test_table());
  for (const char* text : {"{", "[]", "\"x\"", "{\"a\":1}garbage"}) {
    SCOPED_TRACE(text);
    auto r = h.call_text("nothing", text);
    EXPECT_TRUE(r.rejected()) << r.text;
  }
  // The brackets balance, so it is the depth of 200 arrays that gets this refused, even for a
  // command that reads no arguments.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  auto r = h.call_text("nothing", "{\"a\":" + deep + "}");
  EXPECT_TRUE(r.rejected());
}

TEST(Dispatcher, AKeyGivenTwiceIsRefusedWhereverTheArgumentHoldsIt) {
  CommandHarness h(test_table());
  // A repeat of the argument's own key is reported by that key, even with another key in between.
  // A repeat inside the value is reported by the path of the object holding it, such as
  // /entry/counts for the two `x` keys.
  const std::tuple<const char*, const char*, const char*> refused[] = {
      {"twice", R"({"n":2,"n":3})", "invalid args `n` for command `twice`: duplicate key `n`"},
      {"entry", R"({"entry":{"name":"a","counts":{}},"other":1,"entry":{"name":"b","counts":{}}})",
       "invalid args `entry` for command `entry`: duplicate key `entry`"},
      {"entry", R"({"entry":{"name":"a","name":"b","counts":{}}})",
       "invalid args `entry` for command `entry`: duplicate key in the object at /entry"},
      {"entry", R"({"entry":{"name":"a","counts":{"x":1,"x":1}}})",
       "invalid args `entry` for command `entry`: duplicate key in the object at /entry/counts"},
  };
  for (const auto& [command, text, message] : refused) {
    SCOPED_TRACE(text);
    auto r = h.call_text(command, text);
    ASSERT_TRUE(r.rejected()) << r.text;
    EXPECT_EQ(r.text, message);
  }
  // Arguments the command does not read are not looked at, however they repeat keys.
  for (const char* text : {R"({"entry":{"name":"a","counts":{"x":1}},"other":1,"other":2})",
                           R"({"entry":{"name":"a","counts":{"x":1}},"entry-":{"x":1,"x":2}})"}) {
    // `entry-` begins with the name `entry`, so a path matched by its leading characters alone
    // would wrongly blame the argument for the repeated `x`. Both texts hold one count, hence the
    // answer 1.
    SCOPED_TRACE(text);
    auto r = h.call_text("entry", text);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.text, "1");
  }
}

TEST(Dispatcher, AsynchronousCommandsRunConcurrently) {
  CommandHarness h(test_table());
  // Declared after the harness, so it is destroyed first; futures from std::async wait for their
  // thread on destruction, and no call can outlive h.
  std::vector<std::future<testing::Reply>> replies;
  for (int i = 0; i < 32; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return h.call_text("probe", full_args); }));
  for (auto& r : replies) EXPECT_TRUE(r.get().ok());
}

TEST(SystemCommands, SystemInfoAnswersThePlatform) {
  CommandHarness h;
  auto r = h.call("system_info_get");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["platform"], "linux");
  EXPECT_EQ(r.json["appVersion"], "1.0.5");
  EXPECT_EQ(r.text.rfind(R"({"platform":"linux","architecture":")", 0), 0u) << r.text;
}

TEST(Dispatcher, HandsUseCasesWhatTheyAskFor) {
  CommandHarness h(test_table());
  auto r = h.call("where", {{"suffix", "!"}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, h.data_dir().filename().string() + "!");
  EXPECT_EQ(h.call("twice", {{"n", 21}}).json, 42);
  EXPECT_TRUE(h.call("twice", nlohmann::json::object()).rejected());
}

TEST(Dispatcher, TryPassesTheFirstFailureUp) {
  CommandHarness h(test_table());
  EXPECT_EQ(h.call("quarter", {{"n", 12}}).json, 3);
  for (int n : {7, 6}) {
    auto r = h.call("quarter", {{"n", n}});
    ASSERT_TRUE(r.failed()) << n;
    EXPECT_EQ(r.json["field"], "n");
  }
}

}  // namespace
}  // namespace tallowen::cmd

namespace tallowen::cmd {
namespace {

TEST(Dispatcher, WorkQueuedByACommandRunsAfterItsAnswer) {
  CommandHarness h(test_table());
  for (const char* name : {"followed", "followed_sync"}) {
    SCOPED_TRACE(name);
    // Reset for each mode, or the second round could read the first one's values and pass without
    // running its follow-ups.
    answer_sent = false;
    follow_up_saw_answer = -1;
    std::promise<CommandAnswer> answered;
    std::promise<void> ended;
    h.dispatcher().invoke_text(
        name, R"({"n":7})",
        [&](CommandAnswer a) {
          answer_sent = true;
          answered.set_value(std::move(a));
        },
        [&] { ended.set_value(); });
    auto answer = answered.get_future().get();
    // The follow-ups may still be running when the answer arrives. Without this wait
    // follow_up_saw_answer could still be -1, and the end callback could touch a promise that has
    // gone out of scope.
    ended.get_future().wait();
    EXPECT_EQ(answer.body, "7");
    EXPECT_EQ(follow_up_saw_answer, 1);
  }
  // Outside a command the work runs at once.
  int ran = 0;
  after_answer([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tallowen::cmd
