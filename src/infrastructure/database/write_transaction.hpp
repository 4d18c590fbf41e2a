#pragma once
// Runs a writer's work in one write transaction (BEGIN IMMEDIATE) on a
// connection of the pool and commits; the work's answer is read inside the
// transaction, so a failure (of the work or of the commit) leaves nothing
// behind and a committed change is always answered as done.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::db {

// Waits until every writer of the process that was trying to begin a write
// transaction (Transaction::begin) when called has begun it or given up, so
// that a long run of write transactions lets the writers that came meanwhile
// in between them instead of taking the lock again before they can. Never
// called while the caller holds a write transaction.
void let_waiting_writers_in();

// How many of the process's writers are beginning a write transaction now
// (each in the line of its file's writers from the moment it counts here);
// for observation only.
std::uint64_t writers_beginning();

// `work(connection)` returns Result<T> (or Status).
template <class Work>
auto in_write_transaction(Pool& pool, Work&& work) -> std::invoke_result_t<Work&, Connection&> {
  auto conn = TRY(pool.acquire());
  auto transaction = TRY(Transaction::begin(*conn));
  using Answer = std::invoke_result_t<Work&, Connection&>;
  if constexpr (std::is_void_v<typename Answer::value_type>) {
    TRY(work(*conn));
    return transaction.commit();
  } else {
    auto answer = TRY(work(*conn));
    TRY(transaction.commit());
    return answer;
  }
}

}  // namespace tallowen::db
