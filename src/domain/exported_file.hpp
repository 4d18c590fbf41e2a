#pragma once
// A file that a command hands to the page to save: its name, media type,
// bytes in standard Base64 and byte count before encoding.

#include <cstdint>
#include <string>
#include <tuple>

#include "domain/record_fields.hpp"

namespace tallowen {

struct ExportedFile {
  std::string file_name;
  std::string media_type;
  std::string bytes_base64;
  std::int64_t size_bytes = 0;

  using R = ExportedFile;
  static constexpr auto fields =
      std::make_tuple(fields::field("file_name", &R::file_name), fields::field("media_type", &R::media_type),
                      fields::field("bytes_base64", &R::bytes_base64), fields::field("size_bytes", &R::size_bytes));
};

}  // namespace tallowen
