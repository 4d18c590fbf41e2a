/*
 * Decides which plug-in commands a window may run and which paths the file commands may touch.
 * Capability is filled from a fixed table; its check method judges a key, and its scope methods
 * hand out the path patterns that belong to it. Callers pass those patterns to FileScope, which
 * replaces the base-folder variable, compares segment by segment and also knows the places added
 * during the run. That list of additions is the only state that changes later, and a mutex guards
 * it. Paths are compared as text, without asking the disk.
 */
#include "shell/permissions.hpp"

#include <array>
#include <span>

namespace tallowen::shell {

namespace {

// The core modules' default sets and the plug-in permissions of the grant.
struct ModuleCommands {
  std::string_view module;
  std::vector<std::string_view> commands;
};

// Built on the first call and kept for the whole run. Each module and command pair becomes one key
// in Capability::main_window, so a command left out here is refused.
const std::vector<ModuleCommands>& granted_commands() {
  static const std::vector<ModuleCommands> table{
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
      {"dialog", {"open", "save"}},
      {"fs", {"mkdir", "open", "write", "write_file"}},
      {"notification", {"is_permission_granted", "notify", "request_permission"}},
      {"opener", {"open_path"}},
  };
  return table;
}

std::vector<std::string> split_segments(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// "*" within one segment.
bool segment_matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  // The star tries to take 0, 1, 2 and more characters until the remainder fits: "a*c" accepts
  // "ac" and "abbc". The whole name has to match, not just a part.
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= name.size(); ++i)
      if (segment_matches(pattern.substr(1), name.substr(i))) return true;
    return false;
  }
  return !name.empty() && pattern.front() == name.front() && segment_matches(pattern.substr(1), name.substr(1));
}

bool segments_match(std::span<const std::string> pattern, std::span<const std::string> path) {
  if (pattern.empty()) return path.empty();
  if (pattern.front() == "**") {
    for (std::size_t i = 0; i <= path.size(); ++i)
      if (segments_match(pattern.subspan(1), path.subspan(i))) return true;
    return false;
  }
  return !path.empty() && segment_matches(pattern.front(), path.front()) &&
         segments_match(pattern.subspan(1), path.subspan(1));
}

}  // namespace

std::optional<PluginKey> split_plugin_key(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
  key.remove_prefix(prefix.size());
  // Only the first bar separates; later ones stay in the command.
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return PluginKey{std::string(key), {}};
  return PluginKey{std::string(key.substr(0, bar)), std::string(key.substr(bar + 1))};
}

bool label_matches(std::string_view pattern, std::string_view label) { return segment_matches(pattern, label); }

Capability Capability::main_window() {
  Capability c;
  for (const auto& group : granted_commands()) {
    for (auto command : group.commands) {
      GrantEntry entry{true, {"main"}, std::nullopt};
      std::string key = "plugin:" + std::string(group.module) + "|" + std::string(command);
      // This number leads to command_scopes_[1] below. The two must stay in step, because
      // command_scopes skips a number it does not find, and the command would be left without any
      // path.
      if (key == "plugin:opener|open_path") entry.command_scope = 1;
      c.allowed_[key].push_back(std::move(entry));
    }
  }
  c.command_scopes_[1] = {{"$APPCACHE/generated/**"}};
  c.plugin_scopes_["fs"] = {{"$APPCACHE"}, {"$APPCACHE/**"}};
  return c;
}

// One entry that fits both the page and the window is enough. Under the main_window grant,
// "plugin:fs|mkdir" passes from a local page in "main" and is refused from a remote page or
// another window.
std::optional<std::string> Capability::check(std::string_view key, bool local_page,
                                              std::string_view window_label) const {
  const std::string refusal = "Command " + std::string(key) + " not allowed by ACL";
  if (!key.starts_with("plugin:")) {
    if (local_page) return std::nullopt;
    return refusal;
  }
  auto it = allowed_.find(std::string(key));
  if (it == allowed_.end()) return refusal;
  for (const auto& entry : it->second) {
    if (entry.local_pages_only && !local_page) continue;
    for (const auto& pattern : entry.window_patterns)
      if (label_matches(pattern, window_label)) return std::nullopt;
  }
  return refusal;
}

// Does not look at page or window; PluginHost::invoke runs check beforehand. The result is empty
// when the key's entries name no scope.
std::vector<ScopeEntry> Capability::command_scopes(std::string_view key) const {
  std::vector<ScopeEntry> out;
  auto it = allowed_.find(std::string(key));
  if (it != allowed_.end()) {
    for (const auto& entry : it->second) {
      if (!entry.command_scope) continue;
      auto scope = command_scopes_.find(*entry.command_scope);
      if (scope != command_scopes_.end()) out.insert(out.end(), scope->second.begin(), scope->second.end());
    }
  }
  return out;
}

std::vector<ScopeEntry> Capability::plugin_scope(std::string_view module) const {
  auto it = plugin_scopes_.find(std::string(module));
  return it == plugin_scopes_.end() ? std::vector<ScopeEntry>{} : it->second;
}

bool path_pattern_matches(const std::filesystem::path& base, std::string_view rest,
                          const std::filesystem::path& path) {
  auto base_it = base.begin();
  auto path_it = path.begin();
  for (; base_it != base.end(); ++base_it, ++path_it) {
    if (base_it->empty()) {  // a trailing separator of the base
      // The loop header is about to advance both iterators; stepping back first leaves path_it
      // where it was.
      --path_it;
      continue;
    }
    if (path_it == path.end() || *base_it != *path_it) return false;
  }
  std::vector<std::string> remaining;
  for (; path_it != path.end(); ++path_it)
    if (!path_it->empty()) remaining.push_back(path_it->string());
  const auto pattern = split_segments(rest);
  return segments_match(pattern, remaining);
}

// Accepts the variable alone or followed by "/", so "$APPCACHES/x" is not taken for it. A pattern
// without the variable, even an absolute path, admits nothing.
bool FileScope::expand(std::string_view pattern, std::filesystem::path& base, std::string& rest) const {
  constexpr std::string_view variable = "$APPCACHE";
  if (!pattern.starts_with(variable)) return false;
  pattern.remove_prefix(variable.size());
  if (!pattern.empty() && pattern.front() != '/') return false;
  base = app_cache_;
  rest = std::string(pattern);
  return true;
}

bool FileScope::matches_patterns(const std::filesystem::path& path, const std::vector<ScopeEntry>& patterns) const {
  if (!path.is_absolute()) return false;
  for (const auto& entry : patterns) {
    std::filesystem::path base;
    std::string rest;
    if (expand(entry.path, base, rest) && path_pattern_matches(base, rest, path)) return true;
  }
  return false;
}

bool FileScope::admits(const std::filesystem::path& path, const std::vector<ScopeEntry>& patterns) const {
  if (!path.is_absolute()) return false;
  if (matches_patterns(path, patterns)) return true;
  // add_file and add_folder take the same mutex, so the list cannot grow while it is walked.
  std::lock_guard guard(mutex_);
  for (const auto& addition : additions_)
    if (path_pattern_matches(addition.base, addition.rest, path)) return true;
  return false;
}

std::optional<FileScope::Anchor> FileScope::anchor(const std::filesystem::path& path,
                                                   const std::vector<ScopeEntry>& patterns,
                                                   bool with_additions) const {
  if (!path.is_absolute()) return std::nullopt;
  auto below = [&](const std::filesystem::path& root) -> Anchor {
    auto rest = path.lexically_relative(root);
    // An equal path comes out as ".", which is cleared because callers test below.empty() to
    // recognise the anchoring folder.
    if (rest == ".") rest.clear();
    return {root, rest};
  };
  for (const auto& entry : patterns) {
    std::filesystem::path base;
    std::string rest;
    if (expand(entry.path, base, rest) && path_pattern_matches(base, rest, path)) return below(base.lexically_normal());
  }
  if (!with_additions) return std::nullopt;
  std::lock_guard guard(mutex_);
  for (const auto& addition : additions_) {
    if (!path_pattern_matches(addition.base, addition.rest, path)) continue;
    if (addition.folder) return below(addition.base);
    // For a picked "/home/u/r.pdf" the root is "/home/u" and the part below is "r.pdf", since
    // callers open a folder first and then reach the name in it.
    return Anchor{addition.base.parent_path(), addition.base.filename()};
  }
  return std::nullopt;
}

// The empty `rest` admits this path alone, not its neighbours. Additions are not taken out again
// and last as long as the FileScope.
void FileScope::add_file(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  additions_.push_back({path.lexically_normal(), "", false});
}

void FileScope::add_folder(const std::filesystem::path& path, bool recursive) {
  std::lock_guard guard(mutex_);
  const auto base = path.lexically_normal();
  // The folder needs its own entry because "*" takes exactly one segment and would not match the
  // folder itself.
  additions_.push_back({base, "", true});
  additions_.push_back({base, recursive ? "**" : "*", true});
}

}  // namespace tallowen::shell
