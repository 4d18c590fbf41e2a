#include "infrastructure/crypto/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace tallowen::crypto {

std::string base64_encode(std::string_view bytes) {
  // EVP_EncodeBlock takes an int length: encode in whole groups of three
  // bytes at a time so that any size works.
  constexpr std::size_t kChunk = 3 * (1u << 20);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::size_t length = std::min(kChunk, bytes.size() - at);
    const std::size_t written_before = out.size();
    out.resize(written_before + (length + 2) / 3 * 4 + 1);
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written_before),
                        reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(length));
    out.resize(written_before + static_cast<std::size_t>(written));
  }
  return out;
}

}  // namespace tallowen::crypto
