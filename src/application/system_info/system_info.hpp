#pragma once
// What the program says of itself to the page: platform, architecture and
// version. Synchronous; cannot fail.

#include <string>
#include <tuple>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::system_info {

struct SystemInfo {
  std::string platform;
  std::string architecture;
  std::string app_version;
  static constexpr auto json_fields = std::make_tuple(fields::out("platform", &SystemInfo::platform),
                                                      fields::out("architecture", &SystemInfo::architecture),
                                                      fields::out("appVersion", &SystemInfo::app_version));
};

Result<SystemInfo> system_info_get();

}  // namespace tallowen::system_info
