#pragma once
// What the page in window "main" may invoke besides the program's own
// commands: the module commands ("plugin:<module>|<command>") that its grant
// admits, and the folders that the file-system and opener commands may touch.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowen::shell {

struct PluginKey {
  std::string module;
  std::string command;
};

// "plugin:fs|write_file" -> {"fs", "write_file"}; nothing for other keys.
std::optional<PluginKey> split_plugin_key(std::string_view key);

// A path pattern: a base-folder variable ("$APPCACHE"), then "/" and
// segments, where "*" stands for any one name and "**" for any number of
// levels.
struct ScopeEntry {
  std::string path;
};

struct GrantEntry {
  bool local_pages_only = true;
  std::vector<std::string> window_patterns;
  std::optional<int> command_scope;  // number into the command scopes
};

class Capability {
 public:
  // The one grant of window "main".
  static Capability main_window();

  // The refusal text, or nothing when the key may run. Keys without the
  // "plugin:" prefix are the program's own commands: local pages skip the
  // check, remote ones are refused.
  std::optional<std::string> check(std::string_view key, bool local_page, std::string_view window_label) const;

  const std::map<std::string, std::vector<GrantEntry>>& allowed() const { return allowed_; }
  // The allow patterns of the command scopes that the key's grant entries
  // name, and of its module's plug-in-wide scope.
  std::vector<ScopeEntry> command_scopes(std::string_view key) const;
  std::vector<ScopeEntry> plugin_scope(std::string_view module) const;

 private:
  std::map<std::string, std::vector<GrantEntry>> allowed_;
  std::map<int, std::vector<ScopeEntry>> command_scopes_;
  std::map<std::string, std::vector<ScopeEntry>> plugin_scopes_;
};

// "*" matches any run of characters (window label patterns).
bool label_matches(std::string_view pattern, std::string_view label);

// Matches an absolute, normalised path against a pattern whose base-folder
// variable is already replaced: `base` is compared literally, `rest` by
// segments.
bool path_pattern_matches(const std::filesystem::path& base, std::string_view rest,
                          const std::filesystem::path& path);

// The file-system scope: the allow patterns of the grant and the paths that
// the user picked in dialogs during this run.
class FileScope {
 public:
  explicit FileScope(std::filesystem::path app_cache) : app_cache_(std::move(app_cache)) {}

  const std::filesystem::path& app_cache() const { return app_cache_; }

  // Whether the absolute, normalised path is admitted by one of the patterns
  // or by a dialog addition.
  bool admits(const std::filesystem::path& path, const std::vector<ScopeEntry>& patterns) const;

  // Whether the path matches one of the patterns (dialog additions left out).
  bool matches_patterns(const std::filesystem::path& path, const std::vector<ScopeEntry>& patterns) const;

  // Where an admitted path lies: the folder that anchors it (a pattern's
  // base folder, a picked folder, or the folder of a picked file) and the
  // path below that folder ("" for the anchoring folder itself). Files are
  // reached from the anchor without following links; the anchor's own path
  // is taken as given. Nothing when the path is not admitted.
  struct Anchor {
    std::filesystem::path root;
    std::filesystem::path below;
  };
  std::optional<Anchor> anchor(const std::filesystem::path& path, const std::vector<ScopeEntry>& patterns,
                               bool with_additions = true) const;

  void add_file(const std::filesystem::path& path);
  // The folder and its direct entries, or everything below it.
  void add_folder(const std::filesystem::path& path, bool recursive);

 private:
  struct Addition {
    std::filesystem::path base;
    std::string rest;  // "" (the path itself), "*" or "**"
    bool folder = false;
  };
  bool expand(std::string_view pattern, std::filesystem::path& base, std::string& rest) const;

  std::filesystem::path app_cache_;
  mutable std::mutex mutex_;
  std::vector<Addition> additions_;
};

}  // namespace tallowen::shell
