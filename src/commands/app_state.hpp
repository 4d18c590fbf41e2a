#pragma once
// The one application state, handed to every asynchronous command (and to
// the synchronous ones that ask for it).

#include <filesystem>
#include <memory>
#include <mutex>

#include "application/notifications/notifier.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::cmd {

struct AppState {
  std::filesystem::path data_dir;
  std::shared_ptr<db::Pool> pool;
  // Serialises the update check against itself.
  std::mutex update_check_lock;
  // The desktop's notification service (the shell's); none: nothing is
  // posted and the permission state is "unsupported".
  notifications::Notifier* notifier = nullptr;
};

}  // namespace tallowen::cmd
