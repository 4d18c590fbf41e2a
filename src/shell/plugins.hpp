#pragma once
// The module commands of the page ("plugin:<module>|<command>"): the
// permission check of the window's grant, then the module that runs them.

#include <filesystem>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"
#include "infrastructure/files/transfer_files.hpp"
#include "shell/dialogs.hpp"
#include "shell/notifications.hpp"
#include "shell/permissions.hpp"

namespace tallowen::shell {

struct PluginRequest {
  std::string key;                  // "plugin:fs|write_file"
  std::string_view body;            // JSON arguments, or the raw bytes of write_file
  bool raw_body = false;            // the body is bytes, not JSON
  std::function<std::optional<std::string>(std::string_view)> header;  // a request header by name
  bool local_page = true;
  std::string window_label = "main";
};

// The file commands write and make folders only inside the window's scopes:
// each path is reached from the descriptor of the scope's folder one name at
// a time, never through a symbolic link (so that a link swapped in while a
// command runs cannot lead outside), and a scope's own folder is never
// written as a file. write_file takes the file's bytes as the request body,
// or {"path", "download"}: the file a command offered under that download
// id (files::TransferFiles), copied in pieces and then removed. The opener
// opens only regular files below $APPCACHE/generated that start as a PDF
// does ("%PDF-").
class PluginHost {
 public:
  struct Services {
    std::filesystem::path app_cache;       // $APPCACHE
    DialogService* dialogs = nullptr;      // none: the dialog plug-in is not there
    Notifier* notifier = nullptr;
    std::function<std::expected<void, std::string>(const std::string&)> open_path;  // default application
    files::TransferFiles* transfers = nullptr;  // the downloads write_file can take
  };

  PluginHost(const Capability& capability, Services services);

  // Success answers JSON; every refusal and failure is plain text.
  cmd::CommandAnswer invoke(const PluginRequest& request);

  FileScope& file_scope() { return scope_; }

 private:
  cmd::CommandAnswer run_dialog(const std::string& command, const cmd::ParsedArguments& args);
  cmd::CommandAnswer run_fs(const std::string& key, const std::string& command, const PluginRequest& request,
                            const cmd::ParsedArguments& args);
  cmd::CommandAnswer run_path(const std::string& command, const cmd::ParsedArguments& args);
  cmd::CommandAnswer run_app(const std::string& command);
  cmd::CommandAnswer run_notification(const std::string& command, const cmd::ParsedArguments& args);
  cmd::CommandAnswer run_opener(const std::string& key, const std::string& command, const cmd::ParsedArguments& args);

  const Capability& capability_;
  Services services_;
  FileScope scope_;
};

// The number by which the page names the application cache folder.
inline constexpr int app_cache_directory = 16;

}  // namespace tallowen::shell
