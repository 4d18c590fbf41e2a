#pragma once
// The connection pool: up to five connections to the one database file, at
// least one kept open. Waiters are served in the order they asked; a caller
// that gets no connection within the acquire timeout gets the database error.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "infrastructure/database/connection.hpp"

namespace tallowen::db {

struct PoolOptions {
  std::size_t max_connections = 5;
  std::size_t min_connections = 1;
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(600);
  std::chrono::milliseconds max_lifetime = std::chrono::seconds(1800);
};

class Pool;

// Exclusive use of one connection; gives it back to the pool when destroyed.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&&) noexcept = default;
  // Gives the held connection back before taking the other one.
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  ~PooledConnection();
  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_.get(); }

 private:
  friend class Pool;
  PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn)
      : pool_(std::move(pool)), conn_(std::move(conn)) {}
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> conn_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  // Opens the pool and its first connection.
  static Result<std::shared_ptr<Pool>> open(std::string path, PoolOptions options = {});

  Result<PooledConnection> acquire();

  // From now on every connection of the pool, open or opened later, keeps
  // the query planner's statistics up to date (Connection::keep_statistics).
  // The database start turns this on once the schema is up to date.
  void keep_statistics();

  const std::string& path() const { return path_; }
  std::size_t open_connections() const;
  std::size_t idle_connections() const;
  // Callers standing in line for a connection.
  std::size_t waiting() const;

  Pool(std::string path, PoolOptions options) : path_(std::move(path)), options_(options) {}

 private:
  friend class PooledConnection;
  struct Idle {
    std::unique_ptr<Connection> conn;
    std::chrono::steady_clock::time_point since;
  };
  void release(std::unique_ptr<Connection> conn);
  bool expired(const Connection& conn, std::chrono::steady_clock::time_point now) const;
  // Closes idle connections past their idle time or lifetime, keeping the minimum.
  void prune_locked(std::chrono::steady_clock::time_point now, std::vector<std::unique_ptr<Connection>>& closing);

  std::string path_;
  PoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Idle> idle_;
  std::size_t open_ = 0;  // idle, in use and being opened
  std::deque<std::uint64_t> waiters_;
  std::uint64_t next_ticket_ = 0;
  bool keeps_statistics_ = false;
};

}  // namespace tallowen::db
