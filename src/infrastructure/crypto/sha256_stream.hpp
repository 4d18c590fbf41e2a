#pragma once
// SHA-256 of bytes given in pieces (OpenSSL). One thread at a time per object.

#include <string>
#include <string_view>

namespace tallowen::crypto {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // The lower-case hexadecimal digest; the object is spent.
  std::string hex();

 private:
  void* ctx_;
};

}  // namespace tallowen::crypto
