#pragma once
// A writer that tries to slip in between a command's write and the reading
// of its answer.
//
// Once armed, the next statement that a connection of the pool starts with
// the given SQL text prefix (the query that reads a writer's answer) first
// runs the intruding statement on a connection of its own, which never waits
// for a lock. A writer that reads its answer inside its own transaction holds
// the database's write lock at that moment, so the intruder is refused and
// the answer is the writer's own; a writer that reads after committing lets
// the intruder in, and its answer shows the intruder's change.
//
// Every connection of the pool is traced while the object lives (it opens
// the pool's largest number of connections to reach them all).

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/database/pool.hpp"

namespace tallowen::testing {

class IntrudingWriter {
 public:
  // `intrusion` holds one ? parameter, bound to `value`.
  IntrudingWriter(db::Pool& pool, std::string answer_query_prefix, std::string intrusion, std::string value)
      : pool_(pool),
        prefix_(std::move(answer_query_prefix)),
        intrusion_(std::move(intrusion)),
        value_(std::move(value)) {
    for_each_connection([this](sqlite3* handle) { sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &on_statement, this); });
  }
  ~IntrudingWriter() {
    for_each_connection([](sqlite3* handle) { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
  }
  IntrudingWriter(const IntrudingWriter&) = delete;
  IntrudingWriter& operator=(const IntrudingWriter&) = delete;

  void arm() { armed_ = true; }
  // How many intruding writes went in.
  int intrusions() const { return intrusions_; }
  // How many were attempted.
  int attempts() const { return attempts_; }

 private:
  template <class F>
  void for_each_connection(F f) {
    std::vector<db::PooledConnection> held;
    for (int i = 0; i < 5; ++i) {
      auto conn = pool_.acquire();
      ASSERT_TRUE(conn) << conn.error().diagnostic();
      f((*conn)->handle());
      held.push_back(std::move(*conn));
    }
  }

  static int on_statement(unsigned, void* context, void*, void* sql) {
    auto* self = static_cast<IntrudingWriter*>(context);
    const std::string_view text(static_cast<const char*>(sql));
    if (!text.starts_with(self->prefix_) || !self->armed_.exchange(false)) return 0;
    ++self->attempts_;
    sqlite3* other = nullptr;
    if (sqlite3_open_v2(self->pool_.path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(other, self->intrusion_.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, self->value_.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_DONE && sqlite3_changes(other) > 0) ++self->intrusions_;
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(other);
    return 0;
  }

  db::Pool& pool_;
  std::string prefix_;
  std::string intrusion_;
  std::string value_;
  std::atomic<bool> armed_{false};
  std::atomic<int> attempts_{0};
  std::atomic<int> intrusions_{0};
};

}  // namespace tallowen::testing
