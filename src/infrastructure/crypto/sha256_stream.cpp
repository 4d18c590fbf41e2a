/*
 * Feeds pieces of data into one OpenSSL digest context, owned from constructor to destructor, and
 * finishes it as hexadecimal text. Any OpenSSL failure aborts the process, so a wrong digest is
 * not returned.
 */
#include "infrastructure/crypto/sha256_stream.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "infrastructure/crypto/ids.hpp"

namespace tallowen::crypto {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) != 1) std::abort();
}

std::string Sha256::hex() {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  // Finalising ends the context: no update may follow.
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &length) != 1 || length != out.size())
    std::abort();
  return to_hex(out);
}

}  // namespace tallowen::crypto
