#pragma once
// The one application state, handed to every asynchronous command (and to
// the synchronous ones that ask for it): the data folder, the database, the
// desktop's services, the process-wide locks and the files on their way
// between the program and the page.

#include <filesystem>
#include <memory>
#include <mutex>

#include "application/notifications/notifier.hpp"
#include "commands/fair_lock.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/files/transfer_files.hpp"

namespace tallowen::cmd {

// The locks that serialise one kind of work in the whole process, each
// taken only by the use case it names.
struct ProcessLocks {
  // The update check against itself.
  std::mutex update_check;
  // The product workspace's actions, served first come, first served.
  FairLock product_workspace;
  // A backup restore: its pending check and its staging are one step.
  std::mutex backup_restore;
};

// What the start of this run did with a restore that the run before it
// staged: nothing was staged, it was applied, or its database could not be
// started and the data from before it was put back.
enum class StartRestore { None, Applied, Reverted };

struct AppState {
  std::filesystem::path data_dir;
  std::shared_ptr<db::Pool> pool;
  ProcessLocks locks;
  // The desktop's notification service (the shell's); none: nothing is
  // posted and the permission state is "unsupported".
  notifications::Notifier* notifier = nullptr;
  // Files uploaded for a command to read, and files a command made for the
  // page to download (the bridge and the file plug-in take them by id).
  files::TransferFiles transfers;
  StartRestore restore_at_start = StartRestore::None;
};

}  // namespace tallowen::cmd
