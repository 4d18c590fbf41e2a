#pragma once
// Texts fixed when the program is built (generated from config/services.json
// and the project's version).

#include <string_view>

namespace tallowen::updates {

// config/services.json, byte for byte.
std::string_view embedded_services_json();

// The application's version text, "1.0.5" in this build.
std::string_view compiled_version_text();

}  // namespace tallowen::updates
