/*
 * Exercises writing, reading and probing an exchange file in a temporary home, and the JSON text
 * form. A read has three kinds of result that the tests keep apart: true or false for content
 * accepted or file absent, `unreadable` when the content is refused on every try, and `file` for
 * something that must not be read at all. The first two failures are retried with pauses, the last
 * is not. The fixture swaps the pause for a counter, so the number of retries can be checked
 * without waiting.
 */
#include "infrastructure/files/exchange_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "support/temp_dir.hpp"

namespace tallowen::files {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExchangeFilesTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  int pauses = 0;
  // Runs in place of each real wait and also pins its length to 5 ms.
  ScopedExchangePause no_waiting{[this](std::chrono::milliseconds pause) {
    EXPECT_EQ(pause, std::chrono::milliseconds(5));
    ++pauses;
  }};
  ExchangeFile file{home.path(), fs::path("Maker") / "Sync" / "v1", "app.json"};

  // The callback stands in for a parser: returning false marks the bytes as unreadable, and `out`
  // is set only on acceptance, so an empty `out` shows that nothing was handed over.
  std::expected<bool, ExchangeReadFailure> read(std::string& out, std::size_t cap = 1024) {
    return read_exchange_file(file, cap, [&](std::string_view bytes) {
      if (bytes.empty() || bytes.front() != '{') return false;
      out = std::string(bytes);
      return true;
    });
  }
};

TEST_F(ExchangeFilesTest, ReplaceMakesPrivateFoldersAndFileAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(replace_exchange_file(file, "{1}"));
  ASSERT_TRUE(replace_exchange_file(file, "{2}"));
  EXPECT_EQ(slurp(file.path()), "{2}");
  struct stat st {};
  ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((home.path() / "Maker").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A leftover temporary file would be a second entry beside app.json.
  int names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.path() / "Maker" / "Sync" / "v1")) ++names;
  EXPECT_EQ(names, 1);
}

// A file written in pieces is the pieces in order; a producer that fails, or
// a piece that cannot be written, leaves the old file and no temporary one.
TEST_F(ExchangeFilesTest, ReplaceInPiecesWritesThemAllOrNothing) {
  ASSERT_TRUE(replace_exchange_file(file, "{old}"));
  // Builds a producer that writes the parts in order and then reports the given failure, if there
  // is one. The failure comes after the writes, so the `{half` case has already handed over bytes
  // when it is refused.
  const auto pieces = [](std::vector<std::string> parts, std::optional<AppError> failure) {
    return [parts, failure](const std::function<bool(std::string_view)>& write) -> Status {
      for (const auto& part : parts)
        if (!write(part)) return fail(AppError::file("piece"));
      if (failure) return fail(*failure);
      return {};
    };
  };
  auto refused = replace_exchange_file(file, pieces({"{half"}, AppError::internal()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, AppError::Kind::Internal);
  EXPECT_EQ(slurp(file.path()), "{old}");
  // The empty piece must neither end the file nor count as a failure.
  ASSERT_TRUE(replace_exchange_file(file, pieces({"{", "", "new", "}"}, std::nullopt)));
  EXPECT_EQ(slurp(file.path()), "{new}");
  int names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.path() / "Maker" / "Sync" / "v1")) ++names;
  EXPECT_EQ(names, 1);
}

TEST_F(ExchangeFilesTest, ReplaceNeverWritesThroughALinkedFolder) {
  fs::create_directories(home.path() / "elsewhere");
  fs::create_directories(home.path() / "Maker" / "Sync");
  fs::create_symlink(home.path() / "elsewhere", home.path() / "Maker" / "Sync" / "v1");
  auto written = replace_exchange_file(file, "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, AppError::Kind::File);
  EXPECT_TRUE(fs::is_empty(home.path() / "elsewhere"));
}

// Absence is an answer, not an error. Three pauses lie between four reads, with none after the
// last.
TEST_F(ExchangeFilesTest, MissingFileIsReadFourTimesThenAbsent) {
  std::string out;
  auto r = read(out);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(pauses, 3);
}

TEST_F(ExchangeFilesTest, UnreadableContentIsRetriedThenUnreadable) {
  ASSERT_TRUE(replace_exchange_file(file, "not json"));
  std::string out;
  auto r = read(out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ExchangeReadFailure::unreadable);
  EXPECT_EQ(pauses, 3);
}

TEST_F(ExchangeFilesTest, AFileThatAppearsOrHealsBetweenReadsIsRead) {
  std::string out;
  // Takes over from the fixture's counter for this test. The file is written during the second
  // pause, so the third read finds it and no further pause follows.
  ScopedExchangePause appears{[&](std::chrono::milliseconds) {
    ++pauses;
    if (pauses == 2) (void)replace_exchange_file(file, "{ok}");
  }};
  auto r = read(out);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(out, "{ok}");
  EXPECT_EQ(pauses, 2);
}

TEST_F(ExchangeFilesTest, HostileFilesFailAtOnceWithoutRetrying) {
  ASSERT_TRUE(replace_exchange_file(file, "{}"));
  const fs::path target = file.path();
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  // Each entry replaces the target with something to refuse. Opening a fifo for reading normally
  // blocks until a writer comes, so a plain open would hang the test. The last entry has 2002
  // bytes against the cap of 1024.
  const std::vector<Case> cases = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }},
      {"link", [&] {
         std::ofstream(home.path() / "secret") << "{secret}";
         fs::create_symlink(home.path() / "secret", target);
       }},
      {"folder", [&] { fs::create_directory(target); }},
      {"over the cap", [&] { std::ofstream(target) << "{" << std::string(2000, ' ') << "}"; }},
  };
  for (const auto& c : cases) {
    // Also removes the folder planted by an earlier case, and a link itself without its target.
    fs::remove_all(target);
    c.plant();
    pauses = 0;
    std::string out;
    auto r = read(out);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), ExchangeReadFailure::file) << c.name;
    EXPECT_EQ(pauses, 0) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST_F(ExchangeFilesTest, ExistsLooksOnceWithoutFollowingLinks) {
  EXPECT_FALSE(exchange_file_exists(file));
  ASSERT_TRUE(replace_exchange_file(file, "{}"));
  EXPECT_TRUE(exchange_file_exists(file));
  // Even the first look, at a missing file, did not pause, unlike a read.
  EXPECT_EQ(pauses, 0);
}

TEST(ExchangeJsonTest, PrettyFormEscapesOnlyWhatItMust) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["text"] = "a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f é 中";
  value["none"] = nullptr;
  value["list"] = nlohmann::ordered_json::array();
  value["map"] = nlohmann::ordered_json::object();
  value["nested"] = {{"n", -5}, {"t", true}};
  auto text = encode_exchange_json(value);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"text\": \"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é 中\",\n"
            "  \"none\": null,\n"
            "  \"list\": [],\n"
            "  \"map\": {},\n"
            "  \"nested\": {\n"
            "    \"n\": -5,\n"
            "    \"t\": true\n"
            "  }\n"
            "}");
  // A lone 0xff byte is not valid UTF-8, so encoding must return an error instead of text.
  nlohmann::ordered_json broken = {{"text", std::string("\xff")}};
  auto refused = encode_exchange_json(broken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, AppError::Kind::Internal);
}

}  // namespace
}  // namespace tallowen::files
