/*
 * Checks what holds for product workspace calls whatever the action: how the company id is cleaned
 * and looked up, how unreadable input is rejected, and how calls queue for the workspace lock. The
 * lock is tested first by itself with plain threads, then through real actions whose SKU numbers
 * reveal the order they ran in. Both tests hold the lock, let the waiters queue one at a time and
 * only then release it. The path rule for the exchange folder is checked separately, without a
 * database.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "application/product_sync/product_sync_test_support.hpp"
#include "application/product_sync/workspace.hpp"

namespace tallowen::testing::product_sync {
namespace {

using tallowen::product_sync::product_exchange_folder;

TEST_F(ProductWorkspaceTest, CompanyIdIsTrimmedAndEveryStatementUsesTheTrimmedId) {
  // The padding mixes spaces, a tab and U+3000, the ideographic space, so trimming only ASCII
  // blanks would leave the company unknown.
  auto settings = answer("sku", {{"companyId", "  \t" + company + "\u3000 "},
                                 {"prefix", "PROD-"},
                                 {"nextSequence", 1},
                                 {"variantPrefix", "-V"},
                                 {"variantSequence", 1}});
  EXPECT_EQ(settings["sku"], "PROD-000001");
  // Looks the row up by the clean id: number 1 was handed out and 2 is stored as next, so the
  // write used the trimmed id too.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT next_sequence FROM product_sku_settings WHERE company_id = ?", company),
            2);
}

TEST_F(ProductWorkspaceTest, MissingOrDeletedCompanyIsNotFoundForEveryAction) {
  const std::string other = create_company(h, company_input("Gone Ltd"));
  sql_run(h, "UPDATE companies SET deleted_at = 't' WHERE id = ?", other);
  // An id that never existed and one marked as deleted must be indistinguishable to the caller.
  for (const std::string& id : {std::string("no-such-company"), other}) {
    for (const char* action : {"skuSettings", "variables", "masters", "status", "settings", "get"}) {
      Json members = {{"companyId", id}, {"itemId", "x"}, {"mode", "manual"}};
      EXPECT_EQ(failure(action, members), "not_found") << action << " " << id;
    }
  }
}

TEST_F(ProductWorkspaceTest, UnreadableInputIsRefusedWithTheArgumentText) {
  auto r = h.call("product_workspace", {{"input", {{"companyId", company}, {"action", "Sync"}}}});
  ASSERT_TRUE(r.rejected());
  // rfind with position 0 matches only at the start, so the rest of the message may change without
  // breaking the test.
  EXPECT_EQ(r.text.rfind("invalid args `input` for command `product_workspace`: unknown variant `Sync`", 0), 0u)
      << r.text;
  auto missing = h.call("product_workspace", {{"input", {{"action", "masters"}}}});
  ASSERT_TRUE(missing.rejected());
  EXPECT_EQ(missing.text, "invalid args `input` for command `product_workspace`: missing field `companyId`");
}

TEST(ProductExchangeFolder, LiesTwoLevelsAboveTheContactFolder) {
  // The last two folders are replaced. A path too short to have a parent above them falls back to
  // ".", as "v1" does.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/a/.local/share/Quenmark/ContactSync/v1", "/home/a/.local/share/Quenmark/ProductSync/v2"},
      {"/ContactSync/v1", "/ProductSync/v2"},
      {"ContactSync/v1", "./ProductSync/v2"},
      {"v1", "./ProductSync/v2"},
  };
  for (const auto& [contact, product] : cases) EXPECT_EQ(product_exchange_folder(contact).string(), product) << contact;
}

TEST(FairLockTest, ServesWaitersInTheOrderTheyArrived) {
  cmd::FairLock lock;
  // queued counts the holder as well as the waiters, so it is 1 from here on and reaches i + 2
  // once thread i waits.
  lock.lock();
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&, i] {
      // The fair lock is taken before order_mutex, so the order of the entries is the order in
      // which the fair lock let the threads in.
      std::lock_guard held(lock);
      std::lock_guard guard(order_mutex);
      order.push_back(i);
    });
    // The next thread starts only once this one waits.
    while (lock.queued() < static_cast<std::uint64_t>(i + 2)) std::this_thread::yield();
  }
  lock.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(lock.queued(), 0u);
}

// A call waiting for the workspace lock is served before calls made after
// it: each sku call takes the next number, so the numbers show the order.
TEST_F(ProductWorkspaceTest, WaitingActionIsServedBeforeLaterOnes) {
  auto& lock = h.state().locks.product_workspace;
  // All three calls ask to start at 1, but the stored sequence moves on after the first, giving 1,
  // 2 and 3.
  const Json sku = {{"prefix", "PROD-"}, {"nextSequence", 1}, {"variantPrefix", "-V"}, {"variantSequence", 1}};
  lock.lock();  // an action in progress
  std::vector<std::future<OJson>> calls;
  for (int i = 0; i < 3; ++i) {
    // The async policy forces a thread of its own. A deferred call would not start before get, and
    // the loop below would wait forever.
    calls.push_back(std::async(std::launch::async, [&] { return answer("sku", sku); }));
    while (lock.queued() < static_cast<std::uint64_t>(i + 2)) std::this_thread::yield();
  }
  lock.unlock();
  EXPECT_EQ(calls[0].get()["sku"], "PROD-000001");
  EXPECT_EQ(calls[1].get()["sku"], "PROD-000002");
  EXPECT_EQ(calls[2].get()["sku"], "PROD-000003");
  EXPECT_EQ(lock.queued(), 0u);
}

TEST_F(ProductWorkspaceTest, FailingActionLeavesTheLockFree) {
  EXPECT_EQ(failure("sku", {{"prefix", "P"}, {"nextSequence", 0}, {"variantPrefix", "V"}, {"variantSequence", 1}}),
            "productSync.invalid");
  EXPECT_EQ(failure("masters", {{"companyId", "missing"}}), "not_found");
  EXPECT_EQ(h.state().locks.product_workspace.queued(), 0u);
  // Returns "ok" only if the call gets through; a lock still held after the two failures would
  // block it.
  EXPECT_EQ(failure("masters"), "ok");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
