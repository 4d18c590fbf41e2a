/*
 * Checks two decisions made from file names: whether generating a database replaces an older file,
 * and which process owns a scratch file. The tests create no files, and liveness is passed in as a
 * function, so no real process matters.
 */
#include "../../bench/support/generated_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallowen::bench {
namespace {

constexpr std::string_view key = "c1-k1000-t500-i100-q-1-p-1-e-1-y3-l8-s42";
const std::string current = std::string("gen7-") + std::string(key) + "-202612-abcd.sqlite";

struct Case {
  std::string file;
  bool removed;
};

TEST(GeneratedFilesTest, AGenerationRemovesOnlyFilesOfItsSizeThatNoLiveProcessIsWriting) {
  constexpr int live = 4242;
  constexpr int gone = 4343;
  const auto alive = [](int pid) { return pid == live; };
  const std::string same = std::string("gen7-") + std::string(key);
  // The size must match as a whole. The -os100x0r3 name begins with the same key yet is another
  // size, so comparing prefixes alone would remove it. A scratch file stays while its process
  // lives, even for an outdated month.
  const Case cases[] = {
      {same + "-202611-abcd.sqlite", true},                                 // another month
      {std::string("gen6-") + std::string(key) + "-202612-abcd.sqlite", true},  // another generator
      {same + "-202612-ffff.sqlite", true},                                 // other schema steps
      {same + "-202611-abcd.sqlite-wal", true},                             // what SQLite left beside one
      {current + ".tmp-" + std::to_string(live), false},                    // another process is writing it
      {current + ".tmp-" + std::to_string(live) + "-journal", false},
      {current + ".tmp-" + std::to_string(gone), true},                     // its process is gone
      {current + ".tmp-" + std::to_string(gone) + "-wal", true},
      {same + "-202611-abcd.sqlite.tmp-" + std::to_string(live), false},
      {std::string("gen7-") + std::string(key) + "-os100x0r3-202612-abcd.sqlite", false},  // a larger size
      {"gen7-c1-k1000-t500-i1000-q-1-p-1-e-1-y3-l8-s42-202612-abcd.sqlite", false},        // another size
      {current, false},
      {"notes.txt", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(replaced_by_generation(c.file, key, current, alive), c.removed) << c.file;
}

// A dash may follow the number, as in -shm, but 17x is no process id. The result -1 means that the
// name has no owner.
TEST(GeneratedFilesTest, ScratchOwnerIsReadOnlyFromAScratchName) {
  EXPECT_EQ(scratch_owner("a.sqlite.tmp-17"), 17);
  EXPECT_EQ(scratch_owner("a.sqlite.tmp-17-shm"), 17);
  EXPECT_EQ(scratch_owner("a.sqlite.tmp-"), -1);
  EXPECT_EQ(scratch_owner("a.sqlite.tmp-17x"), -1);
  EXPECT_EQ(scratch_owner("a.sqlite"), -1);
}

}  // namespace
}  // namespace tallowen::bench
