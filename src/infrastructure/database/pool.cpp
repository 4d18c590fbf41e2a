/*
 * Lends out connections to one database file and bounds how many exist at once. In acquire a
 * caller takes a ticket, waits until it is first in line and an idle connection or a free slot
 * exists, and gets a handle whose destructor passes the connection back to release. The idle list,
 * the open count and the line of tickets share one mutex, and one condition variable wakes the
 * waiters to look again.
 */
#include "infrastructure/database/pool.hpp"

#include <algorithm>
#include <vector>

namespace tallowen::db {

// A moved-from handle holds null pointers and gives nothing back.
PooledConnection::~PooledConnection() {
  if (pool_ && conn_) pool_->release(std::move(conn_));
}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    if (pool_ && conn_) pool_->release(std::move(conn_));
    pool_ = std::move(other.pool_);
    conn_ = std::move(other.conn_);
  }
  return *this;
}

Result<std::shared_ptr<Pool>> Pool::open(std::string path, PoolOptions options) {
  if (options.max_connections == 0) options.max_connections = 1;
  // std::clamp needs a lower bound no higher than the upper one, hence the fix of a zero maximum
  // first. With a maximum of 5, a minimum of 0 becomes 1 and 9 becomes 5.
  options.min_connections = std::clamp<std::size_t>(options.min_connections, 1, options.max_connections);
  auto pool = std::make_shared<Pool>(std::move(path), options);
  auto first = TRY(Connection::open(pool->path_));
  std::lock_guard guard(pool->mutex_);
  pool->idle_.push_back({std::move(first), std::chrono::steady_clock::now()});
  pool->open_ = 1;
  return pool;
}

bool Pool::expired(const Connection& conn, std::chrono::steady_clock::time_point now) const {
  return now - conn.opened_at() >= options_.max_lifetime;
}

void Pool::prune_locked(std::chrono::steady_clock::time_point now,
                        std::vector<std::unique_ptr<Connection>>& closing) {
  // The count includes connections in use: with 3 open, 2 of them idle and stale, and a minimum of
  // 1, both are closed.
  for (auto it = idle_.begin(); it != idle_.end() && open_ > options_.min_connections;) {
    if (now - it->since >= options_.idle_timeout || expired(*it->conn, now)) {
      closing.push_back(std::move(it->conn));
      it = idle_.erase(it);
      --open_;
    } else {
      ++it;
    }
  }
}

Result<PooledConnection> Pool::acquire() {
  // Declared outside the locked block so that stale connections are destroyed after the mutex is
  // free.
  std::vector<std::unique_ptr<Connection>> closing;
  std::unique_ptr<Connection> conn;
  bool keep_statistics = false;
  {
    std::unique_lock lock(mutex_);
    const auto ticket = next_ticket_++;
    waiters_.push_back(ticket);
    const auto deadline = std::chrono::steady_clock::now() + options_.acquire_timeout;
    auto ready = [&] {
      return waiters_.front() == ticket && (!idle_.empty() || open_ < options_.max_connections);
    };
    while (!ready()) {
      // The deadline is absolute, so wakes meant for others don't lengthen the wait. The second
      // ready() still serves a caller whose turn came just as time ran out.
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !ready()) {
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), ticket));
        // Leaving may bring the next ticket to the front, and its owner must wake to see that.
        changed_.notify_all();
        return fail(AppError::database("timed out waiting for a database connection"));
      }
    }
    waiters_.pop_front();
    const auto now = std::chrono::steady_clock::now();
    prune_locked(now, closing);
    // Use the most recently released connection; replace one past its lifetime.
    while (!idle_.empty() && !conn) {
      auto candidate = std::move(idle_.back().conn);
      idle_.pop_back();
      if (expired(*candidate, now)) {
        closing.push_back(std::move(candidate));
        --open_;
      } else {
        conn = std::move(candidate);
      }
    }
    // Stale connections dropped above have already lowered the count: 5 open with the one idle
    // expired goes to 4, then back to 5.
    if (!conn) ++open_;  // a slot is reserved for the connection opened below
    keep_statistics = keeps_statistics_;
    changed_.notify_all();
  }
  closing.clear();

  if (!conn) {
    auto opened = Connection::open(path_);
    if (!opened) {
      std::lock_guard guard(mutex_);
      --open_;
      changed_.notify_all();
      return fail(opened.error());
    }
    conn = std::move(*opened);
    if (keep_statistics) conn->keep_statistics();
  }
  // Test before handing out: a connection must not carry an open transaction.
  if (!conn->autocommit()) {
    if (auto s = conn->exec_script("ROLLBACK"); !s) {
      std::lock_guard guard(mutex_);
      --open_;
      changed_.notify_all();
      return fail(s.error());
    }
  }
  // The handle shares ownership of the pool, so the pool outlives the connections it has lent.
  return PooledConnection(shared_from_this(), std::move(conn));
}

void Pool::keep_statistics() {
  std::lock_guard guard(mutex_);
  keeps_statistics_ = true;
  for (auto& idle : idle_) idle.conn->keep_statistics();
}

void Pool::release(std::unique_ptr<Connection> conn) {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard guard(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (expired(*conn, now) || !conn->autocommit()) {
      closing.push_back(std::move(conn));
      --open_;
    } else {
      // acquire takes from this same end, so the connections at the front stay unused longest and
      // can age out.
      idle_.push_back({std::move(conn), now});
    }
    prune_locked(now, closing);
    changed_.notify_all();
  }
  // A connection closed below the minimum is reopened by the next acquire.
}

std::size_t Pool::open_connections() const {
  std::lock_guard guard(mutex_);
  return open_;
}

std::size_t Pool::idle_connections() const {
  std::lock_guard guard(mutex_);
  return idle_.size();
}

std::size_t Pool::waiting() const {
  std::lock_guard guard(mutex_);
  return waiters_.size();
}

}  // namespace tallowen::db
