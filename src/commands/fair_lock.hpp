#pragma once
// A one-permit lock that serves its waiters first come, first served (a
// ticket lock): each caller draws the next ticket and runs when the tickets
// before it have been released. Waiting blocks the calling thread without a
// time limit. Usable with std::lock_guard / std::unique_lock.
//
// Threads: any; lock and unlock may be called from different threads only in
// the order the tickets were drawn (the holder releases).

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tallowen::cmd {

class FairLock {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

  // How many callers hold or wait for the lock (for observation only).
  std::uint64_t queued() const {
    std::lock_guard guard(mutex_);
    return next_ticket_ - serving_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace tallowen::cmd
