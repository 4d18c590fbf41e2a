/*
 * Runs the plug-in commands that the page sends and answers with JSON or a refusal text. invoke
 * checks the permission, splits the key, parses the arguments and hands over to one method per
 * module. run_dialog records what the user picked in scope_, and run_fs consults that same scope,
 * so places outside the granted folders become writable through an earlier pick. Files are then
 * reached by descriptor from the folder that anchors them. run_opener goes by the granted patterns
 * alone.
 */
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

// The arguments of the plug-in commands, read with the shared record reader
// (cmd::read_argument): a refusal names the command and the key.

// dialog open and save: {"options": {...}}; recursive is open's only.
struct DialogArguments {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<FileFilter>> filters;
  std::optional<bool> directory;
  std::optional<bool> multiple;
  std::optional<bool> recursive;
  static constexpr auto fields = std::make_tuple(
      fields::field("title", &DialogArguments::title), fields::field("default_path", &DialogArguments::default_path),
      fields::field("filters", &DialogArguments::filters), fields::field("directory", &DialogArguments::directory),
      fields::field("multiple", &DialogArguments::multiple), fields::field("recursive", &DialogArguments::recursive));
};

// fs mkdir: {"path": "...", "options": {"recursive": true}}.
struct MkdirOptions {
  std::optional<bool> recursive;
  static constexpr auto fields = std::make_tuple(fields::field("recursive", &MkdirOptions::recursive));
};

// notification notify: {"options": {"title": ..., "body": ...}}, or the
// two keys at the top.
struct NotifyOptions {
  std::string title;
  std::optional<std::string> body;
  static constexpr auto fields =
      std::make_tuple(fields::field("title", &NotifyOptions::title), fields::field("body", &NotifyOptions::body));
};

// Reads the argument `key` into `out`: true when read, false with the
// refusal in `refusal`.
template <class T>
bool read(std::string_view command, std::string_view key, const cmd::ParsedArguments& args, T& out,
          std::optional<std::string>& refusal) {
  // A refusal that is already set is kept. Callers chain several reads and stop at the first that
  // fails, so the answer names the first bad argument.
  if (refusal) return false;
  refusal = cmd::read_argument(command, key, args, out);
  return !refusal;
}

// An absolute path without "." and ".." parts and without a trailing "/";
// nothing for a relative path.
std::optional<fs::path> absolute_normal(std::string_view text) {
  fs::path path(text);
  if (text.empty() || !path.is_absolute()) return std::nullopt;
  path = path.lexically_normal();
  // Normalising keeps a trailing "/", which shows as an empty file name: "/a/./b/../c/" becomes
  // "/a/c/" and then "/a/c". Links are not resolved, as only the text is used.
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

bool ends_with_pdf(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pdf";
}

}  // namespace

// scope_ is built from services_, which therefore has to be declared before it in the class:
// members are initialised in declaration order, whatever the order written here.
PluginHost::PluginHost(const Capability& capability, Services services)
    : capability_(capability), services_(std::move(services)), scope_(services_.app_cache) {}

// The permission comes before the parsing, so the body of a refused key is not looked at.
CommandAnswer PluginHost::invoke(const PluginRequest& request) {
  if (auto refusal = capability_.check(request.key, request.local_page, request.window_label)) return refuse(*refusal);
  auto key = split_plugin_key(request.key);
  // A key without "plugin:" passes the check from a local page, but it is no command of this host
  // and ends here.
  if (!key) return refuse(cmd::command_not_found(request.key));

  // The grant is wider than this list: "plugin:window|title" passes the check and is still refused
  // here. dialog counts only when its service was given, which lets run_dialog use the pointer
  // without a test.
  const bool registered = key->module == "path" || key->module == "app" || key->module == "fs" ||
                          key->module == "notification" || key->module == "opener" ||
                          (key->module == "dialog" && services_.dialogs != nullptr);
  if (!registered) return refuse("plugin " + key->module + " not found");

  cmd::ParsedArguments args{Json::object(), {}, {}};
  // A raw body holds file bytes, not JSON, so the arguments stay an empty object.
  if (!request.raw_body) {
    auto parsed = json::parse_strict(request.body.empty() ? std::string_view("{}") : request.body);
    if (!parsed) return refuse("invalid args for command `" + key->command + "`: " + parsed.error());
    args = std::move(*parsed);
    if (!args.value.is_object())
      return refuse("invalid args for command `" + key->command + "`: expected a JSON object");
  }

  if (key->module == "dialog") return run_dialog(key->command, args);
  if (key->module == "fs") return run_fs(request.key, key->command, request, args);
  if (key->module == "path") return run_path(key->command, args);
  if (key->module == "app") return run_app(key->command);
  if (key->module == "notification") return run_notification(key->command, args);
  // What is registered but not named above lands here, so a new module needs its own line before
  // this one.
  return run_opener(request.key, key->command, args);
}

CommandAnswer PluginHost::run_dialog(const std::string& command, const cmd::ParsedArguments& args) {
  std::optional<DialogArguments> given;
  std::optional<std::string> refusal;
  if (!read(command, "options", args, given, refusal)) return refuse(*refusal);
  DialogArguments options = given.value_or(DialogArguments{});
  if (command == "open") {
    OpenDialogOptions o;
    o.title = options.title.value_or("");
    o.default_path = options.default_path;
    o.filters = options.filters.value_or(std::vector<FileFilter>{});
    o.directory = options.directory.value_or(false);
    o.multiple = options.multiple.value_or(false);
    const bool recursive = options.recursive.value_or(false);
    const auto picked = services_.dialogs->open(o);
    if (picked.empty()) return ok(nullptr);
    for (const auto& p : picked) {
      const auto path = absolute_normal(p);
      // A path that is not absolute cannot enter the scope, but it is still part of the answer
      // below.
      if (!path) continue;
      // The scope grows before the answer goes out, so the page can use the path at once. The
      // option decides whether a pick counts as a folder; the disk is not asked.
      if (o.directory) scope_.add_folder(*path, recursive);
      else scope_.add_file(*path);
    }
    // The shape follows the option, not the number picked: an array with `multiple`, even for one
    // path, else a single string.
    if (o.multiple) return ok(Json(picked));
    return ok(picked.front());
  }
  if (command == "save") {
    SaveDialogOptions o;
    o.title = options.title.value_or("");
    o.default_path = options.default_path;
    o.filters = options.filters.value_or(std::vector<FileFilter>{});
    const auto picked = services_.dialogs->save(o);
    if (!picked) return ok(nullptr);
    // The file need not exist yet; admitting its path is what lets a following write_file create
    // it.
    if (auto path = absolute_normal(*picked)) scope_.add_file(*path);
    return ok(*picked);
  }
  return refuse(cmd::command_not_found(command));
}

CommandAnswer PluginHost::run_fs(const std::string& key, const std::string& command, const PluginRequest& request,
                                 const cmd::ParsedArguments& args) {
  auto patterns = capability_.command_scopes(key);
  const auto wide = capability_.plugin_scope("fs");
  patterns.insert(patterns.end(), wide.begin(), wide.end());

  if (command == "write_file") {
    std::string path_text;
    std::string_view bytes;
    std::optional<std::string> download;
    // The content comes in one of two ways: as the raw body, with the path percent-encoded in a
    // header, or as JSON that names a download.
    if (request.raw_body) {
      auto header = request.header ? request.header("path") : std::nullopt;
      if (!header) return refuse(cmd::missing_argument(command, "path"));
      path_text = percent_decode_lossy(*header);
      // Only a view, so the request's body has to stay in place until the write is done.
      bytes = request.body;
    } else if (args.value.contains("download")) {
      // A file the program made, taken by its download id.
      std::optional<std::string> refusal;
      std::string id;
      if (!read(command, "path", args, path_text, refusal) || !read(command, "download", args, id, refusal))
        return refuse(*refusal);
      download = std::move(id);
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
    // ELOOP tells of a link in the way, which is answered like a path outside the scope; other
    // errors keep their reason.
    if (!folder) return folder.error() == ELOOP ? refuse(forbidden) : failed(files::os_error_text(folder.error()));
    const std::string name = where->below.filename().string();
    if (download) {
      // The download is taken only once the folder is open, so a forbidden or missing target
      // leaves it for another attempt. A missing service, a malformed id and an unknown one give
      // the same answer.
      auto taken = services_.transfers != nullptr && files::TransferFiles::is_id(*download)
                       ? services_.transfers->take_download(*download)
                       : std::nullopt;
      if (!taken) return failed("the file to write is not available any more");
      const Descriptor source(::open(taken->file->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (source.get() < 0) return failed(files::os_error_text(errno));
      if (auto written = files::copy_file_in(folder->get(), name, source.get()); !written)
        return failed(files::os_error_text(written.error()));
      return ok(nullptr);
    }
    if (auto written = files::write_file_in(folder->get(), name, bytes); !written)
      return failed(files::os_error_text(written.error()));
    return ok(nullptr);
  }

  if (command == "mkdir") {
    std::string path_text;
    std::optional<MkdirOptions> options;
    std::optional<std::string> refusal;
    if (!read(command, "path", args, path_text, refusal) || !read(command, "options", args, options, refusal))
      return refuse(*refusal);
    const bool recursive = options && options->recursive.value_or(false);
    const std::string forbidden = "forbidden path: " + path_text;
    const auto path = absolute_normal(path_text);
    const auto where = path ? scope_.anchor(*path, patterns) : std::nullopt;
    // Unlike in write_file, an empty `below` is accepted: the anchoring folder itself may have to
    // be made.
    if (!where) return refuse(forbidden);
    auto failed = [&](int err) {
      return refuse("failed to create directory at path: " + path->string() + " with error: " + files::os_error_text(err));
    };

    struct stat st {};
    if (where->below.empty()) {
      // The scope's own folder: its path is taken as given.
      if (::stat(where->root.c_str(), &st) == 0) {
        // With `recursive` an existing folder counts as done; without it, or when something else
        // has the name, the answer is EEXIST.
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
      // The anchoring folder may not exist yet, and it has to be there before open_folder_beneath
      // can start from it.
      if (recursive && ::stat(where->root.c_str(), &st) != 0) {
        if (auto made = create_private_folder(where->root); !made)
          return refuse("failed to create directory at path: " + path->string() + " with error: " + made.error());
      }
      auto parent = files::open_folder_beneath(where->root, where->below.parent_path(), recursive);
      if (!parent) return parent.error() == ELOOP ? refuse(forbidden) : failed(parent.error());
      const std::string name = where->below.filename().string();
      if (::mkdirat(parent->get(), name.c_str(), 0700) != 0) {
        // Saved at once, because fstatat below may overwrite errno.
        const int err = errno;
        // An existing folder is a success for a recursive call, but a link to a folder is not,
        // because of AT_SYMLINK_NOFOLLOW. This return also skips the scope step at the end, so an
        // existing folder below the anchor does not widen the scope.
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

// Works on the text of paths and consults no scope, as it opens nothing; a path returned from here
// is judged when a file command uses it.
CommandAnswer PluginHost::run_path(const std::string& command, const cmd::ParsedArguments& args) {
  std::optional<std::string> refusal;
  if (command == "resolve_directory") {
    std::int64_t directory = 0;
    std::optional<std::string> sub;
    if (!read(command, "directory", args, directory, refusal) || !read(command, "path", args, sub, refusal))
      return refuse(*refusal);
    if (directory != app_cache_directory)
      return refuse("unknown path: the directory " + std::to_string(directory) + " is not available");
    fs::path result = services_.app_cache;
    if (sub && !sub->empty()) result = (result / *sub).lexically_normal();
    return ok(result.string());
  }
  if (command == "join" || command == "resolve") {
    std::vector<std::string> paths;
    if (!read(command, "paths", args, paths, refusal)) return refuse(*refusal);
    fs::path joined;
    // An absolute part replaces what came before it, as operator/= does: "/a" and then "/b" gives
    // "/b".
    for (const auto& p : paths) joined /= p;
    // Puts a relative result below the process's working folder; join leaves it relative.
    if (command == "resolve") joined = fs::absolute(joined);
    std::string out = joined.lexically_normal().string();
    // "a/../b/" is normalised to "b/" and loses its last "/" here; the length test keeps "/"
    // itself. An empty result is written as ".".
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return ok(out.empty() ? std::string(".") : out);
  }
  std::string path_text;
  std::optional<std::string> ext;
  if (!read(command, "path", args, path_text, refusal) || !read(command, "ext", args, ext, refusal))
    return refuse(*refusal);
  const fs::path path(path_text);
  if (command == "normalize") {
    std::string out = path.lexically_normal().string();
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return ok(out.empty() ? std::string(".") : out);
  }
  if (command == "basename") {
    // A trailing "/" leaves an empty file name, so "/a/b/" is taken by its parent path and gives
    // "b".
    std::string name = path.filename().empty() ? path.parent_path().filename().string() : path.filename().string();
    if (ext && name.ends_with(*ext)) name.resize(name.size() - ext->size());
    return ok(name);
  }
  if (command == "dirname") return ok(path.parent_path().string());
  if (command == "extname") {
    const auto extension = path.extension().string();
    // Having no extension is a refusal, not an empty string. Of "a.tar.gz" only "gz" is returned.
    if (extension.empty()) return refuse("the path has no extension");
    return ok(extension.substr(1));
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

CommandAnswer PluginHost::run_notification(const std::string& command, const cmd::ParsedArguments& args) {
  // One value answers both questions: is_permission_granted as a boolean, request_permission as a
  // word.
  const bool available = services_.notifier != nullptr && services_.notifier->available();
  if (command == "is_permission_granted") return ok(available);
  if (command == "request_permission") return ok(available ? "granted" : "denied");
  if (command == "notify") {
    NotifyOptions options;
    std::optional<std::string> refusal;
    const bool nested = args.value.contains("options");
    const bool given = nested ? read(command, "options", args, options, refusal)
                              : read(command, "title", args, options.title, refusal) &&
                                    read(command, "body", args, options.body, refusal);
    if (!given) return refuse(*refusal);
    // Without a notifier the message is dropped and the answer is still null, so the page cannot
    // tell from it whether anything was shown.
    if (services_.notifier != nullptr) services_.notifier->post(options.title, options.body.value_or(""));
    return ok(nullptr);
  }
  return refuse(cmd::command_not_found(command));
}

// The pattern, the extension, the kind of file and its first bytes must all fit before the service
// is called. With the built-in grant that leaves PDFs under "$APPCACHE/generated".
CommandAnswer PluginHost::run_opener(const std::string& key, const std::string& command,
                                     const cmd::ParsedArguments& args) {
  if (command != "open_path") return refuse(cmd::command_not_found(command));
  std::string path_text;
  std::optional<std::string> with;
  std::optional<std::string> unread;
  if (!read(command, "path", args, path_text, unread) || !read(command, "with", args, with, unread))
    return refuse(*unread);
  // The checks that follow share this text, so the page does not learn which of them failed.
  const std::string refusal = "Not allowed to open path " + path_text;
  if (with) return refuse(refusal);  // only the default application
  const auto path = absolute_normal(path_text);
  // The false leaves dialog picks out: a file the user chose cannot be opened by this command
  // unless a pattern covers it.
  const auto where = path ? scope_.anchor(*path, capability_.command_scopes(key), false) : std::nullopt;
  if (!where || where->below.empty() || !ends_with_pdf(*path)) return refuse(refusal);
  // A regular file, reached without following a link, that starts as a PDF does.
  auto folder = files::open_folder_beneath(where->root, where->below.parent_path(), false);
  if (!folder) return refuse(refusal);
  // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; S_ISREG then turns
  // the pipe down.
  Descriptor file(::openat(folder->get(), where->below.filename().c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  // fstat asks about the descriptor, so the answer is for the very file whose bytes are read next.
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(refusal);
  constexpr std::string_view pdf_start = "%PDF-";
  char head[5] = {};
  // A file shorter than five bytes gives a short count and is refused.
  if (::pread(file.get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::string_view(head, sizeof head) != pdf_start)
    return refuse(refusal);
  if (!services_.open_path) return refuse(refusal);
  if (auto opened = services_.open_path(path->string()); !opened)
    return refuse("failed to open path " + path_text + ": " + opened.error());
  return ok(nullptr);
}

}  // namespace tallowen::shell
