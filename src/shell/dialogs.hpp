#pragma once
// The native file choosers as the dialog plug-in sees them: the options the
// page passes and the service that shows them. Plain types only, shared with
// the window module.

#include <optional>
#include <string>
#include <vector>

#include "domain/record_fields.hpp"

namespace tallowen::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  static constexpr auto fields =
      std::make_tuple(fields::field("name", &FileFilter::name), fields::field("extensions", &FileFilter::extensions));
};

struct OpenDialogOptions {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool directory = false;
  bool multiple = false;
};

struct SaveDialogOptions {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// The native file choosers; only the native window has them.
class DialogService {
 public:
  virtual ~DialogService() = default;
  // The chosen paths, empty when the user cancels.
  virtual std::vector<std::string> open(const OpenDialogOptions& options) = 0;
  virtual std::optional<std::string> save(const SaveDialogOptions& options) = 0;
};

}  // namespace tallowen::shell
