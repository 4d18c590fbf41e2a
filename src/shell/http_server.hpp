#pragma once
// A small HTTP/1.1 server on the loopback address, built so that what a
// client sends before its request is admitted never makes the program hold
// more than a small, fixed amount, and so that slow or idle connections
// cannot keep other requests from being answered.
//
// - One I/O thread serves every connection without blocking; handler work
//   runs on a fixed set of work threads, never on the I/O thread, so no
//   connection holds a thread while it sends slowly or waits.
// - A request's line and header fields are capped in bytes and in number
//   (over either: 431, connection closed) and must arrive within the header
//   time-out once their first byte has come; a connection waiting for its
//   next request closes after the idle time-out, or after the shorter
//   untrusted one while none of its requests was admitted as trusted. At
//   most `connections` are open at once: at the cap a new connection takes
//   the place of the oldest untrusted one that waits for a request (never of
//   a trusted one); when there is none, it waits until one closes, and
//   further ones wait in the system's queue.
// - `admit` sees each request's header on the I/O thread, before anything
//   of its body is read, and must not block. It either answers at once (the
//   body is then never read: the connection closes after the answer, and
//   whatever the client still sends is discarded, at most `linger_bytes`
//   during `linger_time`, so that it sees the answer rather than a reset), or
//   admits the body up to a limit (over it: 413, connection closed).
//   An admission may ask for the body in a new file instead of memory
//   (created 0600 before the body is read, so an empty body gives an empty
//   file; removed when the body is refused, cut off or cannot be written).
// - `run` gets the admitted request with its body (or its finished body
//   file, which is then the handler's) on a work thread and answers through
//   its reply, exactly once, from any thread. An answer's body may be read
//   from an open file in pieces instead of memory.
// - stop() closes every connection and always returns once the I/O thread
//   and the work threads have ended (work already running finishes first);
//   replies that come later are dropped.
// - After a large body has been answered, memory that the allocator keeps
//   free is handed back to the system.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infrastructure/files/private_files.hpp"

namespace tallowen::shell {

struct HttpLimits {
  std::size_t header_bytes = 32 * 1024;  // the request line and the header fields together
  std::size_t header_fields = 100;
  std::size_t connections = 128;
  std::chrono::milliseconds idle_timeout{30'000};    // waiting for the first byte of a request
  // The same wait of a connection none of whose requests was trusted (at
  // most idle_timeout).
  std::chrono::milliseconds untrusted_idle_timeout{3'000};
  std::chrono::milliseconds header_timeout{10'000};  // from that byte to the end of the header
  std::chrono::milliseconds transfer_timeout{30'000};  // longest pause while a body or answer moves
  std::size_t work_threads = 4;
  std::size_t linger_bytes = 1024 * 1024;
  std::chrono::milliseconds linger_time{1'000};
};

struct HttpRequest {
  std::string method;  // as sent ("GET")
  std::string target;  // the request target as sent ("/a%20b?x=1")
  std::string path;    // its path, percent-decoded ("/a b")
  std::vector<std::pair<std::string, std::string>> fields;  // header fields in the order sent
  std::string body;
  // The body's file, when the admission asked for one (`body` is then empty).
  std::optional<std::filesystem::path> body_file;

  // Header fields by name, compared without regard to case.
  std::size_t header_count(std::string_view name) const;
  std::optional<std::string> header(std::string_view name) const;  // the first
  std::vector<std::string_view> header_values(std::string_view name) const;
  // The values of a query parameter, percent-decoded ("+" stands for a space).
  std::vector<std::string> query_values(std::string_view key) const;
};

// An answer's body read from an open file, from its start, in pieces.
struct HttpFileBody {
  files::Descriptor file;
  std::uint64_t size_bytes = 0;
  std::shared_ptr<void> owner;  // let go once the answer is sent or given up (a file it removes)
};

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Length and Connection are added
  std::string body;
  std::shared_ptr<HttpFileBody> file_body;  // instead of `body`
  bool close = false;  // close the connection after this answer
};

struct HttpAdmission {
  std::optional<HttpAnswer> answer;  // answered at once; the body is never read
  std::size_t body_limit = 0;        // otherwise: the largest body that is read
  bool trusted = false;              // the request carried the credentials of a signed-in client
  std::optional<std::filesystem::path> body_file;  // the body goes into this new file
};

class HttpServer {
 public:
  using Admit = std::function<HttpAdmission(const HttpRequest&)>;
  using Reply = std::function<void(HttpAnswer)>;
  using Run = std::function<void(HttpRequest, Reply)>;

  HttpServer(HttpLimits limits, Admit admit, Run run);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and starts serving; once it
  // returns, connections are being accepted. The bound port, or the error
  // text when the port cannot be bound.
  std::expected<int, std::string> start(int port);
  void stop();

  // Connections open now (for tests and diagnostics).
  std::size_t open_connections() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tallowen::shell
