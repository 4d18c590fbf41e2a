/*
 * Derives keys with Argon2id and runs AES-256-GCM in place, either over one whole string or over a
 * stream of pieces. Both forms set up their context through the same helper, then transform the
 * data, then finish by producing or checking the tag. The one-shot form keeps the tag at the end
 * of the string, while the stream hands it over separately. Failures come back as false or an
 * empty optional, and a stream needs a successful begin before its other calls do anything.
 */
#include "infrastructure/crypto/password_cipher.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace tallowen::crypto {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// OpenSSL takes int lengths: work through the data in pieces.
constexpr std::size_t kPiece = 1u << 30;

// Handles only the first `length` bytes, so a tag behind them is left alone. GCM gives out as many
// bytes as it takes in, which is why input and output can share a buffer and a different count is
// a failure. A length of 0 makes no call and succeeds.
bool run_in_place(EVP_CIPHER_CTX* ctx, bool encrypt, std::string& data, std::size_t length) {
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  for (std::size_t at = 0; at < length; at += kPiece) {
    // For 2.5 GiB the pieces are 1 GiB, 1 GiB and 0.5 GiB, each within the range of int.
    const int piece = static_cast<int>(std::min(kPiece, length - at));
    int written = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, bytes + at, &written, bytes + at, piece)
                           : EVP_DecryptUpdate(ctx, bytes + at, &written, bytes + at, piece);
    if (ok != 1 || written != piece) return false;
  }
  return true;
}

// Gives a context ready for data, or a null one on any failure, including a nonce that is not 12
// bytes. The order matters: the cipher is chosen first, then the nonce length is set, and only
// then are key and nonce loaded, since the length setting belongs to the chosen cipher.
CipherContext start(const SecretKey& key, std::span<const std::uint8_t> nonce, bool encrypt) {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || nonce.size() != aes_gcm_nonce_bytes) return CipherContext(nullptr, &EVP_CIPHER_CTX_free);
  auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  if (init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      init(ctx.get(), nullptr, nullptr, key.bytes().data(), nonce.data()) != 1)
    return CipherContext(nullptr, &EVP_CIPHER_CTX_free);
  return ctx;
}

}  // namespace

// OPENSSL_cleanse is used because a plain memset of memory about to be destroyed may be optimised
// away.
void SecretKey::wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

bool derive_argon2id_key(std::string_view password, std::span<const std::uint8_t> salt, const Argon2idParams& params,
                         SecretKey& key) {
  const int rc = argon2_hash(params.iterations, params.memory_kib, params.parallelism, password.data(),
                             password.size(), salt.data(), salt.size(), key.bytes().data(), key.bytes().size(),
                             nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) {
    // No partly written key is left for a caller that overlooks the result.
    key.wipe();
    return false;
  }
  return true;
}

// The caller must never use the same nonce twice with one key: GCM loses both secrecy and
// authenticity then. Empty data is valid and becomes the 16-byte tag alone.
bool aes256gcm_seal(const SecretKey& key, std::span<const std::uint8_t> nonce, std::string& data) {
  auto ctx = start(key, nonce, true);
  if (!ctx) return false;
  const std::size_t length = data.size();
  if (!run_in_place(ctx.get(), true, data, length)) return false;
  int written = 0;
  unsigned char tail[16];
  // The final call has no bytes left to write in GCM, but it completes the tag, so the tag can be
  // read only after it.
  if (EVP_EncryptFinal_ex(ctx.get(), tail, &written) != 1 || written != 0) return false;
  unsigned char tag[aes_gcm_tag_bytes];
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, aes_gcm_tag_bytes, tag) != 1) return false;
  data.append(reinterpret_cast<const char*>(tag), aes_gcm_tag_bytes);
  return true;
}

bool aes256gcm_open(const SecretKey& key, std::span<const std::uint8_t> nonce, std::string& data) {
  if (data.size() < aes_gcm_tag_bytes) return false;
  const std::size_t length = data.size() - aes_gcm_tag_bytes;
  unsigned char tag[aes_gcm_tag_bytes];
  // With 40 bytes of data, length is 24 and bytes 24 to 39 are the tag.
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(length), data.end(), tag);
  auto ctx = start(key, nonce, false);
  if (!ctx) return false;
  if (!run_in_place(ctx.get(), false, data, length)) return false;
  // The expected tag must be set before the final call, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, aes_gcm_tag_bytes, tag) != 1) return false;
  int written = 0;
  unsigned char tail[16];
  if (EVP_DecryptFinal_ex(ctx.get(), tail, &written) != 1 || written != 0) {
    // The buffer already holds decrypted bytes that failed verification; they are zeroed so that
    // they cannot be used.
    OPENSSL_cleanse(data.data(), data.size());
    return false;
  }
  data.resize(length);
  return true;
}

Aes256GcmStream::Aes256GcmStream() = default;

Aes256GcmStream::~Aes256GcmStream() {
  if (ctx_) EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
}

// The new context is built before the old one is freed, so a failed begin leaves a running stream
// as it was, and a successful one starts a new message on the same object.
bool Aes256GcmStream::begin(const SecretKey& key, std::span<const std::uint8_t> nonce, Direction direction) {
  auto ctx = start(key, nonce, direction == Direction::Seal);
  if (!ctx) return false;
  if (ctx_) EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
  ctx_ = ctx.release();
  direction_ = direction;
  return true;
}

// When opening, the bytes produced here are not yet verified: the caller must not rely on them
// until open() has returned true.
bool Aes256GcmStream::update(std::span<char> piece) {
  if (!ctx_) return false;
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  auto* bytes = reinterpret_cast<unsigned char*>(piece.data());
  for (std::size_t at = 0; at < piece.size(); at += kPiece) {
    const int length = static_cast<int>(std::min(kPiece, piece.size() - at));
    int written = 0;
    const int ok = direction_ == Direction::Seal ? EVP_EncryptUpdate(ctx, bytes + at, &written, bytes + at, length)
                                                 : EVP_DecryptUpdate(ctx, bytes + at, &written, bytes + at, length);
    if (ok != 1 || written != length) return false;
  }
  return true;
}

// Ends the message; the context stays owned by the object until the next begin or the destructor.
std::optional<std::array<std::uint8_t, aes_gcm_tag_bytes>> Aes256GcmStream::seal() {
  if (!ctx_ || direction_ != Direction::Seal) return std::nullopt;
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  int written = 0;
  unsigned char tail[16];
  if (EVP_EncryptFinal_ex(ctx, tail, &written) != 1 || written != 0) return std::nullopt;
  std::array<std::uint8_t, aes_gcm_tag_bytes> tag{};
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, aes_gcm_tag_bytes, tag.data()) != 1) return std::nullopt;
  return tag;
}

bool Aes256GcmStream::open(std::span<const std::uint8_t> tag) {
  if (!ctx_ || direction_ != Direction::Open || tag.size() != aes_gcm_tag_bytes) return false;
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  // The control call takes a non-const pointer, so it gets a copy of the caller's tag.
  std::array<std::uint8_t, aes_gcm_tag_bytes> copy{};
  std::copy(tag.begin(), tag.end(), copy.begin());
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, aes_gcm_tag_bytes, copy.data()) != 1) return false;
  int written = 0;
  unsigned char tail[16];
  return EVP_DecryptFinal_ex(ctx, tail, &written) == 1 && written == 0;
}

}  // namespace tallowen::crypto
