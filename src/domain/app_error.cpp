#include "domain/app_error.hpp"

namespace tallowen {

std::string AppError::code() const {
  switch (kind) {
    case Kind::Product: return "product_sync";
    case Kind::Validation: return "validation";
    case Kind::NotFound: return "not_found";
    case Kind::Conflict: return "conflict";
    case Kind::Database: return "database";
    case Kind::File: return "file";
    case Kind::Permission: return "permission";
    case Kind::UnsupportedPlatform: return "unsupported_platform";
    case Kind::Update: return field_or_code;
    case Kind::Internal: return "internal";
  }
  return "internal";
}

std::string AppError::text() const {
  switch (kind) {
    case Kind::Product:
    case Kind::Validation:
    case Kind::Update: return message;
    case Kind::NotFound: return "The requested record was not found.";
    // A conflict may carry its own sentence (what holds the record and what
    // the user can do, as the application lock's lock-out does).
    case Kind::Conflict: return message.empty() ? "That change conflicts with the current record state." : message;
    case Kind::Database: return "The local database could not complete the operation.";
    case Kind::File: return "A local file operation could not be completed.";
    case Kind::Permission: return "Permission is required to complete this operation.";
    case Kind::UnsupportedPlatform: return "This operation is not supported on the current platform.";
    // An internal failure the user can act on carries its own sentence
    // (the PDF font that is not installed, for one).
    case Kind::Internal: return message.empty() ? "Tallowen could not complete the operation." : message;
  }
  return "Tallowen could not complete the operation.";
}

std::string AppError::diagnostic() const {
  static constexpr const char* names[] = {"Product", "Validation", "NotFound", "Conflict", "Database",
                                          "File", "Permission", "UnsupportedPlatform", "Update", "Internal"};
  std::string out = names[static_cast<int>(kind)];
  if (!field_or_code.empty()) out += " [" + field_or_code + "]";
  if (!message.empty()) out += ": " + message;
  return out;
}

}  // namespace tallowen
