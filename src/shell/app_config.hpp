#pragma once
// What the program is and how its window looks: fixed at build time, built
// once at start and read-only afterwards.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/app_error.hpp"
#include "domain/app_info.hpp"
#include "shell/asset_store.hpp"
#include "shell/permissions.hpp"

namespace tallowen::shell {

inline constexpr std::string_view product_name = "Tallowen";
inline constexpr std::string_view product_version = app_version;
inline constexpr std::string_view bundle_identifier = "com.tallowen.app";

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string_view name = product_name;
  SemanticVersion version;
  std::string_view authors = "Tallowen";
  std::string_view description = "Local-first invoicing and small-business billing";
  std::string_view package_name = "tallowen";
};

struct WindowConfig {
  std::string_view label = "main";
  std::string_view page = "index.html";
  std::string_view title = "Tallowen";
  int width = 1440, height = 900;
  int min_width = 360, min_height = 640;
  bool centered = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false, visible = true, focused = true;
  bool developer_tools = false;
  bool keyboard_zoom = false;
  bool scripts = true;
};

// The page's content-security policy, with the loopback origin under which
// the program serves its page and command bridge ("http://127.0.0.1:PORT").
// Connections by script may go to the command bridge only: its path is named,
// so that the page cannot fetch its own files. No other page may frame it.
std::string content_security_policy(std::string_view page_origin);

struct AppContext {
  PackageInfo package;
  WindowConfig window;
  const AssetStore* assets = nullptr;
  Capability capability;
};

// Builds the context around the asset store; fails only when the version
// text does not parse.
Result<AppContext> generated_context(const AssetStore& assets);

// "MAJOR.MINOR.PATCH" with plain decimal numbers (no leading zeros).
std::optional<SemanticVersion> parse_plain_version(std::string_view text);

}  // namespace tallowen::shell
