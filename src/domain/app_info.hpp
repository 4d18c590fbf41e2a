#pragma once
// What the program says of itself.

namespace tallowen {

// From the project version of the build.
inline constexpr const char* app_version = TALLOWEN_VERSION;
inline constexpr const char* app_platform = "linux";

}  // namespace tallowen
