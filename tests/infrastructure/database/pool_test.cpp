// The connection pool under load and at its limits: concurrent writers,
// the acquire timeout, the order in which waiters are served (for a
// connection and for the write lock), and what happens to a connection
// given back with a transaction still open.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::db {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempDir;

// A pool on a fresh file holding one table `entries`.
std::shared_ptr<Pool> pool_with_table(const TempDir& dir, PoolOptions options) {
  auto pool = Pool::open(dir.file("pool.sqlite"), options);
  if (!pool) {
    ADD_FAILURE() << pool.error().diagnostic();
    return nullptr;
  }
  auto conn = (*pool)->acquire();
  if (!conn || !(*conn)->exec_script("CREATE TABLE entries (id INTEGER PRIMARY KEY, writer INTEGER NOT NULL)")) {
    ADD_FAILURE() << "could not create the table";
    return nullptr;
  }
  return *pool;
}

std::int64_t entry_count(Pool& pool) {
  auto conn = pool.acquire();
  EXPECT_TRUE(conn);
  if (!conn) return -1;
  auto n = query_value<std::int64_t>(**conn, "SELECT count(*) FROM entries");
  return n && *n ? **n : -1;
}

void expect_database_error(const AppError& error) {
  EXPECT_EQ(error.kind, AppError::Kind::Database);
  EXPECT_EQ(error.code(), "database");
  EXPECT_EQ(error.text(), "The local database could not complete the operation.");
}

TEST(Pool, ConcurrentWriteTransactionsAllLandOnAtMostFiveConnections) {
  TempDir dir;
  auto pool = pool_with_table(dir, PoolOptions{});
  ASSERT_TRUE(pool);
  constexpr int writers = 12;
  constexpr int transactions_each = 8;

  std::atomic<int> in_use{0}, most_in_use{0};
  std::atomic<std::size_t> most_open{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < transactions_each; ++i) {
        auto conn = pool->acquire();
        if (!conn) {
          ++failures;
          continue;
        }
        const int now = ++in_use;
        most_in_use = std::max(most_in_use.load(), now);
        most_open = std::max(most_open.load(), pool->open_connections());
        // Syncing is beside the point here and would only slow the test.
        bool ok = bool((*conn)->exec_script("PRAGMA synchronous = OFF"));
        {
          auto tx = Transaction::begin(**conn);
          ok = ok && tx && execute(**conn, "INSERT INTO entries (writer) VALUES (?)", w) && tx->commit();
        }
        if (!ok) ++failures;
        --in_use;
      }
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(entry_count(*pool), writers * transactions_each);
  EXPECT_LE(most_in_use.load(), 5);
  EXPECT_LE(most_open.load(), 5u);
  EXPECT_LE(pool->open_connections(), 5u);
  EXPECT_EQ(pool->idle_connections(), pool->open_connections()) << "every connection came back";
}

TEST(Pool, AcquireFailsWithTheDatabaseErrorWhenNoneIsFreedInTime) {
  TempDir dir;
  auto pool = pool_with_table(dir, PoolOptions{.max_connections = 2, .acquire_timeout = 100ms});
  ASSERT_TRUE(pool);
  auto first = pool->acquire();
  auto second = pool->acquire();
  ASSERT_TRUE(first && second);

  const auto started = Clock::now();
  auto third = pool->acquire();
  const auto waited = Clock::now() - started;
  ASSERT_FALSE(third);
  expect_database_error(third.error());
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(pool->open_connections(), 2u);

  // The caller that gave up has left the queue; otherwise it would stand
  // first in line for ever and the next caller would time out as well.
  { auto released = std::move(*first); }
  auto fourth = pool->acquire();
  ASSERT_TRUE(fourth) << fourth.error().diagnostic();
}

TEST(Pool, AWaiterThatGetsAConnectionInTimeIsServed) {
  TempDir dir;
  auto pool = pool_with_table(dir, PoolOptions{.max_connections = 1, .acquire_timeout = 2s});
  ASSERT_TRUE(pool);
  auto held = pool->acquire();
  ASSERT_TRUE(held);
  std::thread releaser([&] {
    while (pool->waiting() == 0) std::this_thread::yield();
    auto gone = std::move(*held);
  });
  auto waited = pool->acquire();
  releaser.join();
  ASSERT_TRUE(waited) << waited.error().diagnostic();
  EXPECT_EQ(pool->open_connections(), 1u);
}

TEST(Pool, WaitersAreServedInTheOrderTheyAsked) {
  TempDir dir;
  auto pool = pool_with_table(dir, PoolOptions{.max_connections = 1, .acquire_timeout = 5s});
  ASSERT_TRUE(pool);
  auto held = pool->acquire();
  ASSERT_TRUE(held);

  std::mutex order_mutex;
  std::vector<std::string> order;
  auto take_turn = [&](std::string who) {
    auto conn = pool->acquire();
    ASSERT_TRUE(conn) << who;
    std::lock_guard guard(order_mutex);
    order.push_back(std::move(who));
  };
  // Start the waiters one after another; each is in line before the next
  // one starts.
  std::vector<std::thread> waiters;
  for (const char* who : {"first", "second", "third"}) {
    waiters.emplace_back(take_turn, who);
    while (pool->waiting() < waiters.size()) std::this_thread::yield();
  }
  // The holder gives its connection back and asks again at once: it must
  // queue behind the waiters instead of taking the connection back.
  { auto released = std::move(*held); }
  take_turn("holder again");
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "holder again"}));
}

TEST(Pool, AConnectionGivenBackInsideATransactionIsNotHandedOutWithIt) {
  TempDir dir;
  auto pool = pool_with_table(dir, PoolOptions{.max_connections = 2, .acquire_timeout = 1s});
  ASSERT_TRUE(pool);
  {
    auto conn = pool->acquire();
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->exec_script("BEGIN IMMEDIATE; INSERT INTO entries (writer) VALUES (1)"));
    ASSERT_FALSE((*conn)->autocommit());
  }  // given back without COMMIT or ROLLBACK

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto conn = pool->acquire();
    ASSERT_TRUE(conn);
    EXPECT_TRUE((*conn)->autocommit());
    EXPECT_EQ(**query_value<std::int64_t>(**conn, "SELECT count(*) FROM entries"), 0) << "the write was undone";
    // The write lock is free: a new write transaction starts without waiting
    // out the busy timeout (five seconds).
    const auto started = Clock::now();
    auto tx = Transaction::begin(**conn);
    ASSERT_TRUE(tx) << tx.error().diagnostic();
    EXPECT_LT(Clock::now() - started, 4s);
  }
  EXPECT_LE(pool->open_connections(), 2u);
}

// A writer that waits for the write lock begins before a writer that asks
// for it later, even one that asks the moment the lock is free again: had
// the waiter waited by SQLite's busy wait alone, it would be asleep between
// two tries then, and the later writer would take the lock first (again and
// again, under a steady stream of writers, until the waiter gave up).
TEST(WriteTransactions, AWaitingWriterBeginsBeforeOneThatAsksAfterIt) {
  TempDir dir;
  auto pool = pool_with_table(dir, PoolOptions{});
  ASSERT_TRUE(pool);
  auto holder = pool->acquire();
  auto other = pool->acquire();
  ASSERT_TRUE(holder && other);
  auto write = [](Connection& conn, std::int64_t writer) {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx) << tx.error().diagnostic();
    ASSERT_TRUE(execute(conn, "INSERT INTO entries (writer) VALUES (?)", writer));
    ASSERT_TRUE(tx->commit());
  };

  auto held = Transaction::begin(**holder);
  ASSERT_TRUE(held);
  ASSERT_TRUE(execute(**holder, "INSERT INTO entries (writer) VALUES (1)"));
  std::thread waiter([&] { write(**other, 2); });
  while (writers_beginning() == 0) std::this_thread::yield();
  ASSERT_TRUE(held->commit());
  write(**holder, 3);
  waiter.join();

  std::vector<std::int64_t> order;
  auto rows = run_query(**holder, "SELECT writer FROM entries ORDER BY id");
  while (rows && *rows->step()) order.push_back(rows->column_int(0));
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3}));
}

// A handle that is overwritten by another (plain move assignment, or
// erasing an element from a vector of handles) must still give its own
// connection back; otherwise the pool counts a connection that no longer
// exists and one slot is lost for good.
TEST(Pool, AHandleOverwrittenByAnotherGivesItsConnectionBack) {
  TempDir dir;
  auto pool = pool_with_table(dir, PoolOptions{.max_connections = 2, .acquire_timeout = 100ms});
  ASSERT_TRUE(pool);
  {
    auto a = pool->acquire();
    auto b = pool->acquire();
    ASSERT_TRUE(a && b);
    *a = std::move(*b);
  }
  EXPECT_EQ(pool->open_connections(), pool->idle_connections());
  auto x = pool->acquire();
  auto y = pool->acquire();
  EXPECT_TRUE(x);
  EXPECT_TRUE(y) << "both slots are free again";
}

}  // namespace
}  // namespace tallowen::db
