/*
 * Answers one synchronous command with the platform, architecture and version, all fixed at build
 * time.
 */
#include "application/system_info/system_info.hpp"
#include "commands/dispatcher.hpp"
#include "domain/app_info.hpp"

namespace tallowen::system_info {

namespace {
// Chosen by the preprocessor, so it names the compilation target: an x86_64 build run under
// emulation still answers x86_64.
constexpr const char* build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv)
  return "riscv64";
#else
  return "unknown";
#endif
}
}  // namespace

Result<SystemInfo> system_info_get() { return SystemInfo{app_platform, build_architecture(), app_version}; }

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&system_info_get>("system_info_get", Mode::Sync);
}

}  // namespace tallowen::system_info
