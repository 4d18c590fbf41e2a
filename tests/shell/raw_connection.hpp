#pragma once
// A plain TCP connection to the loopback server, for requests that no HTTP
// client sends (endless lines, partial headers, announced bodies never sent).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallowen::testing {

// A plain TCP connection to the server, for requests no HTTP client sends.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A safety net only: every read below ends long before this.
    timeval limit{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawConnection() { close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // False once the server no longer takes bytes.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Sends `head`, then blocks of "a" until the server stops taking them or
  // `limit` bytes are sent; the number of bytes sent.
  std::size_t stream(std::string_view head, std::size_t limit) {
    const std::string block(64 * 1024, 'a');
    std::size_t sent = send(head) ? head.size() : 0;
    while (sent < limit && send(block)) sent += block.size();
    return sent;
  }
  // Everything until the server closes the connection (or resets it).
  std::string read_to_end() {
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_by_server_ = n == 0 || errno == ECONNRESET;
        return out;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  // One answer whose body has a Content-Length, leaving the connection open;
  // empty when the server closes first.
  std::string read_answer() {
    std::string out;
    char c;
    while (out.find("\r\n\r\n") == std::string::npos) {
      if (::recv(fd_, &c, 1, 0) != 1) return {};
      out += c;
    }
    const std::string_view head(out);
    const auto at = head.find("Content-Length: ");
    std::size_t length = 0;
    if (at != std::string_view::npos) length = std::stoul(std::string(head.substr(at + 16, head.find('\r', at) - at - 16)));
    std::string body(length, '\0');
    for (std::size_t got = 0; got < length;) {
      const ssize_t n = ::recv(fd_, body.data() + got, length - got, 0);
      if (n <= 0) return {};
      got += static_cast<std::size_t>(n);
    }
    return out + body;
  }
  bool closed_by_server() const { return closed_by_server_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_by_server_ = false;
};

}  // namespace tallowen::testing
