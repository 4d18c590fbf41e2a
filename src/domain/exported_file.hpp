#pragma once
// A file that a command hands to the page to save: its name, media type,
// bytes in standard Base64 and byte count before encoding. A file too large
// to carry in an answer is handed over as a DownloadableFile instead.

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

// A file that a command made and left in the working folder for the page to
// fetch once by its download id (the bridge's download route, or the file
// plug-in's write_file to a path the user chose): its name, media type,
// length in bytes and SHA-256 (lower-case hexadecimal).
struct DownloadableFile {
  std::string file_name;
  std::string media_type;
  std::int64_t size_bytes = 0;
  std::string sha256;
  std::string download_id;

  using R = DownloadableFile;
  static constexpr auto fields =
      std::make_tuple(fields::field("file_name", &R::file_name), fields::field("media_type", &R::media_type),
                      fields::field("size_bytes", &R::size_bytes), fields::field("sha256", &R::sha256),
                      fields::field("download_id", &R::download_id));
};

}  // namespace tallowen
