// Product pictures decode whole before they are stored: a right signature
// before damaged or cut-off data does not pass.

#include "infrastructure/images/image_decoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowen::images {
namespace {

// Each int is converted to a char, so bytes above 127 can be listed as plain numbers.
std::string bytes_of(const std::vector<int>& values) { return {values.begin(), values.end()}; }

const std::string png = bytes_of({137, 80,  78, 71, 13, 10,  26,  10, 0,   0,   0,   13,  73,  72,  68, 82,  0,
                                  0,   0,   1,  0,  0,  0,   1,   8,  2,   0,   0,   0,   144, 119, 83, 222, 0,
                                  0,   0,   12, 73, 68, 65,  84,  120, 156, 99, 248, 207, 192, 0,  0,  3,  1,
                                  1,   0,   201, 254, 146, 239, 0, 0,   0,   0,   73,  69,  78,  68,  174, 66, 96, 130});
const std::string webp = bytes_of({82, 73, 70, 70, 30, 0, 0, 0, 87, 69, 66, 80, 86, 80, 56, 76, 17, 0, 0,
                                   0,  47, 1,  64, 0,  0, 7, 80, 143, 34, 23, 165, 255, 129, 136, 232, 127, 0, 0});

TEST(ProductImageDecoding, WholePicturesDecodeAndDamagedOnesDoNot) {
  std::string damaged = png;
  // XOR with a nonzero mask is certain to change the byte, while the length and all other bytes
  // stay as they were. The picture must therefore be refused for its content and not for its size.
  damaged[45] = static_cast<char>(damaged[45] ^ 0x55);
  // Each row pairs a declared media type with bytes. The png given as webp shows that the declared
  // type counts, not just the bytes. The jpeg row states its length of 11, 4 signature bytes and 7
  // letters.
  const struct {
    std::string name;
    std::string media_type;
    std::string bytes;
    bool decodes;
  } cases[] = {
      {"png", "image/png", png, true},
      {"png cut off", "image/png", png.substr(0, 50), false},
      {"png with a damaged pixel stream", "image/png", damaged, false},
      {"png signature and garbage", "image/png", png.substr(0, 8) + "garbage", false},
      {"png named as webp", "image/webp", png, false},
      {"webp", "image/webp", webp, true},
      {"webp cut off", "image/webp", webp.substr(0, webp.size() - 4), false},
      {"jpeg signature and garbage", "image/jpeg", std::string("\xFF\xD8\xFF\xE0garbage", 11), false},
      {"gif", "image/gif", "GIF89a", false},
  };
  // EXPECT lets the remaining rows run after a failure, and the name tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(decodes_as_image(c.media_type, c.bytes), c.decodes) << c.name;
}

}  // namespace
}  // namespace tallowen::images
