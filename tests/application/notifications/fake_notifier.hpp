/*
 * Holds posted notifications in memory under one mutex, so a test can switch the service on or
 * off, let the code under test post, and then read the list with posts() or empty it with take().
 */
#pragma once
// A notification service for tests: notes every post; answers or not as
// told.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "application/notifications/notifier.hpp"

namespace tallowen::testing {

class FakeNotifier final : public notifications::Notifier {
 public:
  struct Post {
    std::string title;
    std::string body;
    bool operator==(const Post&) const = default;
  };

  bool available() override {
    std::lock_guard guard(mutex_);
    return available_;
  }
  void post(const std::string& title, const std::string& body) override {
    std::lock_guard guard(mutex_);
    // A post made while unavailable is dropped, so an empty list does not prove that post() was
    // never called.
    if (available_) posts_.push_back({title, body});
  }

  void set_available(bool available) {
    std::lock_guard guard(mutex_);
    available_ = available;
  }
  std::vector<Post> posts() {
    std::lock_guard guard(mutex_);
    return posts_;
  }
  std::vector<Post> take() {
    std::lock_guard guard(mutex_);
    return std::exchange(posts_, {});
  }

 private:
  std::mutex mutex_;
  bool available_ = true;
  std::vector<Post> posts_;
};

}  // namespace tallowen::testing
