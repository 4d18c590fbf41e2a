#pragma once
// The one application state, handed to every asynchronous command.

#include <filesystem>
#include <memory>
#include <mutex>

#include "infrastructure/database/pool.hpp"

namespace tallowen::cmd {

struct AppState {
  std::filesystem::path data_dir;
  std::shared_ptr<db::Pool> pool;
  // Serialises the update check against itself.
  std::mutex update_check_lock;
};

}  // namespace tallowen::cmd
