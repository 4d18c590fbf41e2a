/*
 * Makes random bytes from the system's entropy source, turns bytes into text (Z85, hex,
 * percent-encoding) and compares texts without stopping at the first difference. The functions
 * share no state: the bytes of one can be handed to an encoder. Only the random source can report
 * an error.
 */
#include "shell/secrets.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace tallowen::shell {

std::expected<std::vector<unsigned char>, std::string> random_bytes(std::size_t count) {
  std::vector<unsigned char> out(count);
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked, so each round requests the rest behind those
  // already filled. A signal that interrupts the call only repeats it.
  while (filled < count) {
    const ssize_t n = ::getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept first, since building the text below may change errno.
      const int err = errno;
      return std::unexpected(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

std::string z85_encode(const std::vector<unsigned char>& bytes) {
  static constexpr char digits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // A tail shorter than four bytes yields no digits.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Filled from the last digit backwards: bytes 0 0 0 86 give 86, thus "00011". Five digits hold
    // any 32-bit value, as 85^5 exceeds 2^32.
    for (int d = 4; d >= 0; --d) {
      group[d] = digits[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::string hex_encode(const std::vector<unsigned char>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a UTF-8 byte above 127 still gives a table index from 0 to 15.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences gather in one byte; the loop has no early exit.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tallowen::shell
