#pragma once
// What the program says of itself.

namespace tallowen {

inline constexpr const char* app_version = "1.0.5";
inline constexpr const char* app_platform = "linux";

}  // namespace tallowen
