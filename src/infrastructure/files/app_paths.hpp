#pragma once
// Where the program keeps its files.

#include <filesystem>
#include <optional>
#include <string>

#include "domain/app_error.hpp"

namespace tallowen::files {

inline constexpr const char* app_identifier = "com.tallowen.app";
inline constexpr const char* database_file_name = "tallowen.sqlite";
inline constexpr const char* attachments_folder_name = "attachments";
// A restore staged for the next start, and the copies the swap keeps of
// what it replaced.
inline constexpr const char* staged_database_name = "restore.pending.sqlite";
inline constexpr const char* staged_attachments_name = "restore.pending.attachments";
inline constexpr const char* saved_database_name = "tallowen.pre-restore.sqlite";
inline constexpr const char* saved_attachments_name = "attachments.pre-restore";

// The data folder: the given one, else TALLOWEN_DATA_DIR, else
// $XDG_DATA_HOME/com.tallowen.app ($HOME/.local/share/com.tallowen.app).
Result<std::filesystem::path> resolve_data_dir(const std::optional<std::string>& given);

// Creates the folder (and its parents) when missing; a folder the program
// creates gets mode 0700.
Status ensure_private_dir(const std::filesystem::path& dir);

}  // namespace tallowen::files
