#include "shell/window_loader.hpp"

#include <dlfcn.h>

#include <system_error>

namespace tallowen::shell {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> window_module_path() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !program.is_absolute())
    return std::unexpected("the program's own file could not be found (/proc/self/exe): " + ec.message());
  return program.parent_path() / window_module_file;
}

std::expected<const WindowModule*, std::string> load_window_module(const fs::path& path) {
  const std::string named = "the window module " + path.string();
  if (!path.is_absolute()) return std::unexpected(named + " is not an absolute path");
  // An absolute path: the loader searches nowhere else for the module itself.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return std::unexpected(named + " could not be loaded: " + (why != nullptr ? why : "unknown reason"));
  }
  // From here on the module stays loaded, whatever is found in it: a
  // library that has run its constructors is not safely unloaded.
  ::dlerror();
  auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(handle, window_module_entry));
  if (entry == nullptr) return std::unexpected(named + " has no " + window_module_entry);
  const WindowModule* module = entry();
  if (module == nullptr || module->version != std::string_view(product_version) ||
      module->interface != window_module_interface || module->open_display == nullptr || module->create == nullptr) {
    return std::unexpected(named + " was built for another version of the program (this one is " +
                           std::string(product_version) + ")");
  }
  return module;
}

std::expected<const WindowModule*, std::string> load_window_module() {
  auto path = window_module_path();
  if (!path) return std::unexpected(path.error());
  return load_window_module(*path);
}

}  // namespace tallowen::shell
