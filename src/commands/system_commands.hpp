/*
 * Declares the system information record, whose explicit field list fixes its JSON keys and their
 * order, with the query returning it and a registration function taking the CommandTable.
 */
#pragma once

#include "commands/dispatcher.hpp"
#include "domain/app_info.hpp"

namespace tallowen::cmd {

struct SystemInfo {
  std::string platform;
  std::string architecture;
  std::string app_version;
  static constexpr auto json_fields =
      std::make_tuple(out("platform", &SystemInfo::platform), out("architecture", &SystemInfo::architecture),
                      out("appVersion", &SystemInfo::app_version));
};

Result<SystemInfo> system_info_get();

void register_system_commands(CommandTable& table);

}  // namespace tallowen::cmd
