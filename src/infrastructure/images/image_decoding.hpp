#pragma once
// Whether a picture's bytes decode, whole, as the picture their media type
// names: "image/png" (libpng), "image/jpeg" (libjpeg) or "image/webp"
// (libwebp). A signature followed by damaged or cut-off data does not
// decode; any warning of the decoder counts as a failure.
//
// Nothing is kept: PNG rows are read one at a time into one row buffer,
// JPEG and WebP pictures are decoded at a reduced scale, so the memory
// used stays small whatever dimensions the picture declares (libpng's
// limits of 1,000,000 pixels a side and libjpeg's 65,500 apply).
//
// Pure (no files, no state); any thread.

#include <string_view>

namespace tallowen::images {

bool decodes_as_image(std::string_view media_type, std::string_view bytes);

}  // namespace tallowen::images
