#include "shell/plugins.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "infrastructure/files/private_files.hpp"
#include "infrastructure/json/strict_parse.hpp"
#include "shell/app_config.hpp"
#include "shell/page_serving.hpp"
#include "shell/secrets.hpp"
#include "shell/setup.hpp"
#include "domain/app_error.hpp"

namespace tallowen::shell {

namespace fs = std::filesystem;
using cmd::CommandAnswer;
using cmd::Json;
using files::Descriptor;

namespace {

CommandAnswer ok(const Json& value) { return {CommandAnswer::Kind::Success, value.dump()}; }
CommandAnswer refuse(std::string text) { return {CommandAnswer::Kind::Rejected, std::move(text)}; }

// Reading arguments: the refusal text names the command and the key.
struct ArgReader {
  const std::string& key;
  const Json& args;
  std::optional<std::string> error;

  const Json* find(const Json& object, std::string_view name) const {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(name));
    return it == object.end() || it->is_null() ? nullptr : &*it;
  }
  std::optional<std::string> text(const Json& object, std::string_view name, bool required) {
    const Json* v = find(object, name);
    if (v == nullptr) {
      if (required && !error) error = cmd::missing_argument(key, name);
      return std::nullopt;
    }
    if (!v->is_string()) {
      if (!error) error = cmd::malformed_argument(key, name, "invalid type: expected a string");
      return std::nullopt;
    }
    return v->get<std::string>();
  }
  bool flag(const Json& object, std::string_view name) {
    const Json* v = find(object, name);
    if (v == nullptr) return false;
    if (!v->is_boolean()) {
      if (!error) error = cmd::malformed_argument(key, name, "invalid type: expected a boolean");
      return false;
    }
    return v->get<bool>();
  }
  std::vector<FileFilter> filters(const Json& object) {
    std::vector<FileFilter> out;
    const Json* v = find(object, "filters");
    if (v == nullptr) return out;
    if (!v->is_array()) {
      error = cmd::malformed_argument(key, "filters", "invalid type: expected a sequence");
      return out;
    }
    for (const auto& f : *v) {
      FileFilter filter;
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array()) {
        error = cmd::malformed_argument(key, "filters", "expected name and extensions");
        return out;
      }
      filter.name = f["name"].get<std::string>();
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) {
          error = cmd::malformed_argument(key, "filters", "extensions must be texts");
          return out;
        }
        filter.extensions.push_back(e.get<std::string>());
      }
      out.push_back(std::move(filter));
    }
    return out;
  }
};

// An absolute path without "." and ".." parts and without a trailing "/";
// nothing for a relative path.
std::optional<fs::path> absolute_normal(std::string_view text) {
  fs::path path(text);
  if (text.empty() || !path.is_absolute()) return std::nullopt;
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

bool ends_with_pdf(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pdf";
}

}  // namespace

PluginHost::PluginHost(const Capability& capability, Services services)
    : capability_(capability), services_(std::move(services)), scope_(services_.app_cache) {}

CommandAnswer PluginHost::invoke(const PluginRequest& request) {
  if (auto refusal = capability_.check(request.key, request.local_page, request.window_label)) return refuse(*refusal);
  auto key = split_plugin_key(request.key);
  if (!key) return refuse(cmd::command_not_found(request.key));

  const bool registered = key->module == "path" || key->module == "app" || key->module == "fs" ||
                          key->module == "notification" || key->module == "opener" ||
                          (key->module == "dialog" && services_.dialogs != nullptr);
  if (!registered) return refuse("plugin " + key->module + " not found");

  Json args = Json::object();
  if (!request.raw_body) {
    auto parsed = json::parse_strict(request.body.empty() ? std::string_view("{}") : request.body);
    if (!parsed) return refuse("invalid args for command `" + key->command + "`: " + parsed.error());
    args = std::move(parsed->value);
    if (!args.is_object()) return refuse("invalid args for command `" + key->command + "`: expected a JSON object");
  }

  if (key->module == "dialog") return run_dialog(key->command, args);
  if (key->module == "fs") return run_fs(request.key, key->command, request, args);
  if (key->module == "path") return run_path(key->command, args);
  if (key->module == "app") return run_app(key->command);
  if (key->module == "notification") return run_notification(key->command, args);
  return run_opener(request.key, key->command, args);
}

CommandAnswer PluginHost::run_dialog(const std::string& command, const Json& args) {
  ArgReader read{command, args, {}};
  const Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  if (command == "open") {
    OpenDialogOptions o;
    o.title = read.text(options, "title", false).value_or("");
    o.default_path = read.text(options, "defaultPath", false);
    o.filters = read.filters(options);
    o.directory = read.flag(options, "directory");
    o.multiple = read.flag(options, "multiple");
    const bool recursive = read.flag(options, "recursive");
    if (read.error) return refuse(*read.error);
    const auto picked = services_.dialogs->open(o);
    if (picked.empty()) return ok(nullptr);
    for (const auto& p : picked) {
      const auto path = absolute_normal(p);
      if (!path) continue;
      if (o.directory) scope_.add_folder(*path, recursive);
      else scope_.add_file(*path);
    }
    if (o.multiple) return ok(Json(picked));
    return ok(picked.front());
  }
  if (command == "save") {
    SaveDialogOptions o;
    o.title = read.text(options, "title", false).value_or("");
    o.default_path = read.text(options, "defaultPath", false);
    o.filters = read.filters(options);
    if (read.error) return refuse(*read.error);
    const auto picked = services_.dialogs->save(o);
    if (!picked) return ok(nullptr);
    if (auto path = absolute_normal(*picked)) scope_.add_file(*path);
    return ok(*picked);
  }
  return refuse(cmd::command_not_found(command));
}

CommandAnswer PluginHost::run_fs(const std::string& key, const std::string& command, const PluginRequest& request,
                                 const Json& args) {
  auto patterns = capability_.command_scopes(key);
  const auto wide = capability_.plugin_scope("fs");
  patterns.insert(patterns.end(), wide.begin(), wide.end());

  if (command == "write_file") {
    std::string path_text;
    std::string_view bytes;
    if (request.raw_body) {
      auto header = request.header ? request.header("path") : std::nullopt;
      if (!header) return refuse(cmd::missing_argument(command, "path"));
      path_text = percent_decode_lossy(*header);
      bytes = request.body;
    } else {
      return refuse(cmd::malformed_argument(command, "data", "the file's bytes travel as the request body"));
    }
    const std::string forbidden = "forbidden path: " + path_text;
    const auto path = absolute_normal(path_text);
    const auto where = path ? scope_.anchor(*path, patterns) : std::nullopt;
    // A scope's own folder is never a file to write.
    if (!where || where->below.empty()) return refuse(forbidden);
    auto failed = [&](const std::string& error) {
      return refuse("failed to write file at path: " + path->string() + " with error: " + error);
    };
    auto folder = files::open_folder_beneath(where->root, where->below.parent_path(), false);
    if (!folder) return folder.error() == ELOOP ? refuse(forbidden) : failed(files::os_error_text(folder.error()));
    if (auto written = files::write_file_in(folder->get(), where->below.filename().string(), bytes); !written)
      return failed(files::os_error_text(written.error()));
    return ok(nullptr);
  }

  if (command == "mkdir") {
    ArgReader read{command, args, {}};
    const auto path_text = read.text(args, "path", true);
    const Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
    const bool recursive = read.flag(options, "recursive");
    if (read.error) return refuse(*read.error);
    const std::string forbidden = "forbidden path: " + *path_text;
    const auto path = absolute_normal(*path_text);
    const auto where = path ? scope_.anchor(*path, patterns) : std::nullopt;
    if (!where) return refuse(forbidden);
    auto failed = [&](int err) {
      return refuse("failed to create directory at path: " + path->string() + " with error: " + files::os_error_text(err));
    };

    struct stat st {};
    if (where->below.empty()) {
      // The scope's own folder: its path is taken as given.
      if (::stat(where->root.c_str(), &st) == 0) {
        if (recursive && S_ISDIR(st.st_mode)) return ok(nullptr);
        return failed(EEXIST);
      }
      if (recursive) {
        if (auto made = create_private_folder(where->root); !made)
          return refuse("failed to create directory at path: " + path->string() + " with error: " + made.error());
      } else if (::mkdir(where->root.c_str(), 0700) != 0) {
        return failed(errno);
      }
    } else {
      if (recursive && ::stat(where->root.c_str(), &st) != 0) {
        if (auto made = create_private_folder(where->root); !made)
          return refuse("failed to create directory at path: " + path->string() + " with error: " + made.error());
      }
      auto parent = files::open_folder_beneath(where->root, where->below.parent_path(), recursive);
      if (!parent) return parent.error() == ELOOP ? refuse(forbidden) : failed(parent.error());
      const std::string name = where->below.filename().string();
      if (::mkdirat(parent->get(), name.c_str(), 0700) != 0) {
        const int err = errno;
        if (err == EEXIST && recursive && ::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode))
          return ok(nullptr);
        return failed(err);
      }
    }
    // A folder the page has just made inside a place the user picked admits
    // what is then written directly inside it (a batch export makes its
    // folder inside the picked one and writes its files there).
    if (!scope_.matches_patterns(*path, patterns)) scope_.add_folder(*path, false);
    return ok(nullptr);
  }
  return refuse(cmd::command_not_found(command));
}

CommandAnswer PluginHost::run_path(const std::string& command, const Json& args) {
  ArgReader read{command, args, {}};
  if (command == "resolve_directory") {
    const Json* dir = read.find(args, "directory");
    if (dir == nullptr) return refuse(cmd::missing_argument(command, "directory"));
    if (!dir->is_number_integer()) return refuse(cmd::malformed_argument(command, "directory", "expected a number"));
    if (dir->get<std::int64_t>() != app_cache_directory)
      return refuse("unknown path: the directory " + std::to_string(dir->get<std::int64_t>()) + " is not available");
    fs::path result = services_.app_cache;
    if (auto sub = read.text(args, "path", false); sub && !sub->empty()) result = (result / *sub).lexically_normal();
    if (read.error) return refuse(*read.error);
    return ok(result.string());
  }
  if (command == "join" || command == "resolve") {
    const Json* paths = read.find(args, "paths");
    if (paths == nullptr) return refuse(cmd::missing_argument(command, "paths"));
    if (!paths->is_array()) return refuse(cmd::malformed_argument(command, "paths", "expected a sequence"));
    fs::path joined;
    for (const auto& p : *paths) {
      if (!p.is_string()) return refuse(cmd::malformed_argument(command, "paths", "expected texts"));
      joined /= p.get<std::string>();
    }
    if (command == "resolve") joined = fs::absolute(joined);
    std::string out = joined.lexically_normal().string();
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return ok(out.empty() ? std::string(".") : out);
  }
  const auto path_text = read.text(args, "path", true);
  if (read.error) return refuse(*read.error);
  const fs::path path(*path_text);
  if (command == "normalize") {
    std::string out = path.lexically_normal().string();
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return ok(out.empty() ? std::string(".") : out);
  }
  if (command == "basename") {
    std::string name = path.filename().empty() ? path.parent_path().filename().string() : path.filename().string();
    if (auto ext = read.text(args, "ext", false); ext && name.ends_with(*ext)) name.resize(name.size() - ext->size());
    return ok(name);
  }
  if (command == "dirname") return ok(path.parent_path().string());
  if (command == "extname") {
    const auto ext = path.extension().string();
    if (ext.empty()) return refuse("the path has no extension");
    return ok(ext.substr(1));
  }
  if (command == "is_absolute") return ok(path.is_absolute());
  return refuse(cmd::command_not_found(command));
}

CommandAnswer PluginHost::run_app(const std::string& command) {
  if (command == "name") return ok(std::string(product_name));
  if (command == "version" || command == "shell_version") return ok(std::string(product_version));
  if (command == "identifier") return ok(std::string(bundle_identifier));
  return refuse(cmd::command_not_found(command));
}

CommandAnswer PluginHost::run_notification(const std::string& command, const Json& args) {
  const bool available = services_.notifier != nullptr && services_.notifier->available();
  if (command == "is_permission_granted") return ok(available);
  if (command == "request_permission") return ok(available ? "granted" : "denied");
  if (command == "notify") {
    ArgReader read{command, args, {}};
    const Json options = args.contains("options") && args["options"].is_object() ? args["options"] : args;
    const auto title = read.text(options, "title", true);
    const auto body = read.text(options, "body", false);
    if (read.error) return refuse(*read.error);
    if (services_.notifier != nullptr) services_.notifier->post(*title, body.value_or(""));
    return ok(nullptr);
  }
  return refuse(cmd::command_not_found(command));
}

CommandAnswer PluginHost::run_opener(const std::string& key, const std::string& command, const Json& args) {
  if (command != "open_path") return refuse(cmd::command_not_found(command));
  ArgReader read{command, args, {}};
  const auto path_text = read.text(args, "path", true);
  const auto with = read.text(args, "with", false);
  if (read.error) return refuse(*read.error);
  const std::string refusal = "Not allowed to open path " + *path_text;
  if (with) return refuse(refusal);  // only the default application
  const auto path = absolute_normal(*path_text);
  const auto where = path ? scope_.anchor(*path, capability_.command_scopes(key), false) : std::nullopt;
  if (!where || where->below.empty() || !ends_with_pdf(*path)) return refuse(refusal);
  // A regular file, reached without following a link, that starts as a PDF does.
  auto folder = files::open_folder_beneath(where->root, where->below.parent_path(), false);
  if (!folder) return refuse(refusal);
  Descriptor file(::openat(folder->get(), where->below.filename().c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(refusal);
  constexpr std::string_view pdf_start = "%PDF-";
  char head[5] = {};
  if (::pread(file.get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::string_view(head, sizeof head) != pdf_start)
    return refuse(refusal);
  if (!services_.open_path) return refuse(refusal);
  if (auto opened = services_.open_path(path->string()); !opened)
    return refuse("failed to open path " + *path_text + ": " + opened.error());
  return ok(nullptr);
}

}  // namespace tallowen::shell
