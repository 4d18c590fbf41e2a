/*
 * Turns an application error into an ordered JSON object, so its keys are written in the order
 * they are set.
 */
#include "commands/error_json.hpp"

namespace tallowen::cmd {

nlohmann::ordered_json serialize_app_error(const AppError& error) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["code"] = error.code();
  out["message"] = error.text();
  if (error.kind == AppError::Kind::Validation && !error.field().empty()) out["field"] = error.field();
  return out;
}

}  // namespace tallowen::cmd
