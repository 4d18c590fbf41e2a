/*
 * Compares each registered command with the contract entry of the same name: call mode, number of
 * arguments and their keys in order.
 */
#include <gtest/gtest.h>

#include <set>

#include "commands/command_list.hpp"
#include "commands/command_contract.hpp"

namespace tallowen::cmd {
namespace {

using testing::command_contract;

TEST(CommandTable, EveryRegisteredCommandKeepsTheContract) {
  const auto& table = command_table();
  ASSERT_FALSE(table.entries().empty());
  for (const auto& entry : table.entries()) {
    SCOPED_TRACE(entry.name);
    const testing::ContractCommand* contract = nullptr;
    for (const auto& c : command_contract)
      if (c.name == entry.name) contract = &c;
    // The assertion ends the test here, since the next lines read through the pointer.
    ASSERT_NE(contract, nullptr) << "registered command outside the contract";
    EXPECT_EQ(entry.mode == Mode::Sync, contract->synchronous);
    ASSERT_EQ(entry.keys.size(), contract->arg_count);
    // Equal sizes were asserted first, so no index runs past the contract's arguments.
    for (std::size_t i = 0; i < entry.keys.size(); ++i) EXPECT_EQ(entry.keys[i], contract->args[i].key);
  }
}

TEST(CommandTable, ContractNamesAreUniqueAndComplete) {
  std::set<std::string_view> names;
  for (const auto& c : command_contract) names.insert(c.name);
  // The set drops duplicates, so a repeated name lowers this count just as a missing one does.
  EXPECT_EQ(names.size(), 159u);
}

}  // namespace
}  // namespace tallowen::cmd
