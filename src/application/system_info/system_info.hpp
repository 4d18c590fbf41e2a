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
  static constexpr auto fields = std::make_tuple(fields::field("platform", &SystemInfo::platform),
                                                 fields::field("architecture", &SystemInfo::architecture),
                                                 fields::field("app_version", &SystemInfo::app_version));
};

Result<SystemInfo> system_info_get();

}  // namespace tallowen::system_info
