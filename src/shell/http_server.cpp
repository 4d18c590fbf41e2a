#include "shell/http_server.hpp"

#define BOOST_BEAST_USE_STD_STRING_VIEW 1

#include <malloc.h>
#include <unistd.h>

#include <cerrno>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "infrastructure/url/url.hpp"

// Asio's coroutine frames have their own operator new and delete, which
// GCC 12 takes for a mismatched pair where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tallowen::shell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Bodies at least this large leave enough freed memory behind to be worth
// handing back to the system.
constexpr std::size_t large_body = std::size_t{1} << 20;
// The read buffer of a connection never grows beyond this.
constexpr std::size_t read_buffer_limit = 64 * 1024;
// An answer's body file is sent in pieces of this size.
constexpr std::size_t file_piece_bytes = 256 * 1024;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A query part: "+" stands for a space.
std::string form_decode(std::string_view text) {
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return url::percent_decode(spaced);
}

// Header values go out on one line each.
std::string one_line(std::string_view value) {
  std::string out(value);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

HttpAnswer plain_answer(int status, std::string text) {
  HttpAnswer a;
  a.status = status;
  a.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
  a.body = std::move(text);
  a.close = true;
  return a;
}

// Collects one request: its line, at most `max_fields` header fields, and
// (once admitted) its body, in a buffer reserved to the announced length or
// written to the body file.
class RequestReader final : public http::basic_parser<true> {
 public:
  explicit RequestReader(std::size_t max_fields) : max_fields_(max_fields) {}

  HttpRequest request;
  int version = 11;
  std::optional<files::NewFile> body_file;
  bool body_failed = false;  // the body file could not be written

 private:
  void on_request_impl(http::verb, std::string_view method, std::string_view target, int v,
                       beast::error_code&) override {
    request.method = std::string(method);
    request.target = std::string(target);
    version = v;
  }
  void on_response_impl(int, std::string_view, int, beast::error_code& ec) override { ec = http::error::bad_version; }
  void on_field_impl(http::field, std::string_view name, std::string_view value, beast::error_code& ec) override {
    if (request.fields.size() >= max_fields_) {
      ec = http::error::header_limit;
      return;
    }
    request.fields.emplace_back(std::string(name), std::string(value));
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, beast::error_code&) override {
    if (length && !body_file) request.body.reserve(static_cast<std::size_t>(*length));
  }
  std::size_t on_body_impl(std::string_view data, beast::error_code& ec) override { return take(data, ec); }
  void on_chunk_header_impl(std::uint64_t, std::string_view, beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, std::string_view data, beast::error_code& ec) override {
    return take(data, ec);
  }
  std::size_t take(std::string_view data, beast::error_code& ec) {
    if (!body_file) {
      request.body.append(data);
      return data.size();
    }
    if (!body_file->write(data)) {
      body_failed = true;
      ec = beast::errc::make_error_code(beast::errc::io_error);
      return 0;
    }
    return data.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  std::size_t max_fields_;
};

// Where a reply from a work thread lands: set on the I/O thread, which then
// wakes the connection waiting for it.
struct PendingAnswer {
  std::optional<HttpAnswer> answer;
  asio::steady_timer* wake = nullptr;
};

}  // namespace

std::size_t HttpRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [&](const auto& f) { return same_name(f.first, name); }));
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

std::vector<std::string_view> HttpRequest::header_values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& [n, v] : fields)
    if (same_name(n, name)) out.emplace_back(v);
  return out;
}

std::vector<std::string> HttpRequest::query_values(std::string_view key) const {
  std::vector<std::string> out;
  const auto question = target.find('?');
  if (question == std::string::npos) return out;
  std::string_view query(target);
  query.remove_prefix(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) == key)
      out.push_back(eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(HttpLimits l, Admit a, Run r) : limits(l), admit(std::move(a)), run(std::move(r)) {}

  HttpLimits limits;
  Admit admit;
  Run run;

  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>(1);
  std::unique_ptr<asio::thread_pool> work;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> slot_freed;  // wakes the acceptor when it waits for a free slot
  std::optional<asio::steady_timer> trim_timer;
  bool trim_pending = false;
  std::thread io_thread;
  std::mutex control;  // start and stop

  // Replies from work threads are posted to the I/O thread only while open.
  std::mutex gate;
  bool open = false;

  // What the I/O thread knows of an open connection.
  struct Connection {
    std::uint64_t serial = 0;  // the order of acceptance
    bool trusted = false;      // one of its requests was admitted as trusted
    bool waiting = false;      // waiting for a request, or reading its header
  };

  // I/O thread only.
  std::unordered_map<beast::tcp_stream*, Connection> streams;
  std::uint64_t accepted = 0;
  std::atomic<std::size_t> connection_count{0};

  // Closes the connection that has waited longest for a request without one
  // of its requests ever being trusted; false when there is none.
  bool evict_untrusted() {
    beast::tcp_stream* oldest = nullptr;
    std::uint64_t oldest_serial = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [stream, connection] : streams) {
      if (connection.trusted || !connection.waiting || connection.serial >= oldest_serial) continue;
      oldest = stream;
      oldest_serial = connection.serial;
    }
    if (oldest == nullptr) return false;
    beast::error_code ec;
    oldest->socket().close(ec);
    return true;
  }

  void deliver(const std::shared_ptr<PendingAnswer>& pending, HttpAnswer answer) {
    std::lock_guard guard(gate);
    if (!open) return;
    asio::post(*io, [pending, answer = std::move(answer)]() mutable {
      pending->answer = std::move(answer);
      if (pending->wake != nullptr) pending->wake->cancel();
    });
  }

  asio::awaitable<void> accept_loop() {
    beast::error_code ec;
    for (;;) {
      tcp::socket socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (!acceptor->is_open()) co_return;
        // Out of descriptors or a connection that went away: try again shortly.
        asio::steady_timer pause(*io, std::chrono::milliseconds(50));
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      // At the cap, the new connection takes the place of one that waits for
      // a request and never sent a trusted one; when every connection is
      // trusted or busy, it waits for one of them to end (and the ones after
      // it wait in the system's queue).
      while (connection_count.load() >= limits.connections) {
        evict_untrusted();
        slot_freed->expires_at(asio::steady_timer::time_point::max());
        co_await slot_freed->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (!acceptor->is_open()) co_return;
      }
      socket.set_option(tcp::no_delay(true), ec);
      ++connection_count;
      asio::co_spawn(*io, serve(std::move(socket)), asio::detached);
    }
  }

  void connection_ended() {
    if (connection_count.fetch_sub(1) == limits.connections && slot_freed) slot_freed->cancel();
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    struct Registration {
      Impl& impl;
      beast::tcp_stream& stream;
      Registration(Impl& i, beast::tcp_stream& s) : impl(i), stream(s) {
        impl.streams.emplace(&stream, Connection{++impl.accepted, false, true});
      }
      ~Registration() {
        impl.streams.erase(&stream);
        impl.connection_ended();
      }
    };
    beast::tcp_stream stream(std::move(socket));
    Registration registration(*this, stream);
    Connection& self = streams.at(&stream);
    beast::flat_buffer buffer(read_buffer_limit);
    beast::error_code ec;

    for (;;) {
      self.waiting = true;
      RequestReader reader(limits.header_fields);
      reader.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
      reader.body_limit(std::numeric_limits<std::uint64_t>::max());  // checked once admitted

      if (buffer.size() == 0) {
        buffer.shrink_to_fit();
        stream.expires_after(self.trusted ? limits.idle_timeout
                                          : std::min(limits.idle_timeout, limits.untrusted_idle_timeout));
        const std::size_t n =
            co_await stream.async_read_some(buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;  // closed, idle too long, or stopping
        buffer.commit(n);
      }
      stream.expires_after(limits.header_timeout);
      co_await http::async_read_header(stream, buffer, reader, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        std::optional<HttpAnswer> refusal;
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
          refusal = plain_answer(431, "Request header fields too large");
        else if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
                 ec != http::error::end_of_stream && ec != http::error::partial_message)
          refusal = plain_answer(400, "Bad request");
        if (refusal) co_await finish(stream, *refusal, false);
        co_return;  // time-outs, network errors, a client that left: the connection is gone
      }

      HttpRequest request = std::move(reader.request);
      const auto target_path = std::string_view(request.target).substr(0, request.target.find_first_of("?#"));
      request.path = url::percent_decode(target_path);
      const bool head = request.method == "HEAD";
      const bool keep_alive = reader.keep_alive();
      const bool announced_body = reader.chunked() || reader.content_length().value_or(0) > 0;

      self.waiting = false;
      HttpAdmission admission = admit(request);
      if (admission.trusted) self.trusted = true;
      if (admission.answer) {
        HttpAnswer& answer = *admission.answer;
        if (announced_body) answer.close = true;
        const bool keep = keep_alive && !answer.close;
        const bool sent = co_await write(stream, answer, head, keep, reader.version);
        if (!sent || !keep) {
          co_await close_gently(stream);
          co_return;
        }
        continue;
      }

      if (admission.body_file) {
        // Made before any of the body is read; it goes with the reader
        // unless finished below.
        auto made = files::NewFile::create(*admission.body_file);
        if (!made) {
          co_await finish(stream, plain_answer(500, "The request body could not be stored"), head);
          co_return;
        }
        reader.body_file.emplace(std::move(*made));
      }
      if (announced_body) {
        if (reader.content_length().value_or(0) > admission.body_limit) {
          const HttpAnswer too_large = plain_answer(413, "Request body too large");
          co_await finish(stream, too_large, head);
          co_return;
        }
        reader.body_limit(admission.body_limit);
        if (const auto expect = request.header("Expect"); expect && same_name(*expect, "100-continue")) {
          static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
          stream.expires_after(limits.transfer_timeout);
          co_await asio::async_write(stream, asio::buffer(go_on.data(), go_on.size()),
                                     asio::redirect_error(asio::use_awaitable, ec));
          if (ec) co_return;
        }
        while (!reader.is_done()) {
          stream.expires_after(limits.transfer_timeout);
          co_await http::async_read_some(stream, buffer, reader, asio::redirect_error(asio::use_awaitable, ec));
          if (ec == http::error::body_limit) {
            const HttpAnswer too_large = plain_answer(413, "Request body too large");
            co_await finish(stream, too_large, head);
            co_return;
          }
          if (ec) {
            if (reader.body_failed)
              co_await finish(stream, plain_answer(500, "The request body could not be stored"), head);
            co_return;
          }
        }
        request.body = std::move(reader.request.body);
      }
      if (reader.body_file) {
        if (!reader.body_file->finish_unflushed()) {
          reader.body_file.reset();
          co_await finish(stream, plain_answer(500, "The request body could not be stored"), head);
          co_return;
        }
        reader.body_file.reset();
        request.body_file = admission.body_file;
      }
      const bool large = request.body.size() >= large_body;

      // The work runs elsewhere; this connection waits without a deadline.
      stream.expires_never();
      asio::steady_timer wake(*io, asio::steady_timer::time_point::max());
      auto pending = std::make_shared<PendingAnswer>();
      pending->wake = &wake;
      asio::post(*work, [self = shared_from_this(), pending, request = std::move(request)]() mutable {
        self->run(std::move(request), [self, pending](HttpAnswer a) { self->deliver(pending, std::move(a)); });
      });
      while (!pending->answer) {
        co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        wake.expires_at(asio::steady_timer::time_point::max());
      }
      pending->wake = nullptr;
      HttpAnswer answer = std::move(*pending->answer);
      pending->answer.reset();
      if (large) schedule_trim();

      const bool keep = keep_alive && !answer.close;
      const bool sent = co_await write(stream, answer, head, keep, reader.version);
      if (!sent || !keep) {
        co_await close_gently(stream);
        co_return;
      }
    }
  }

  // Writes the answer; false when the connection failed (or a body file
  // could not be read to its end).
  asio::awaitable<bool> write(beast::tcp_stream& stream, const HttpAnswer& answer, bool head, bool keep_alive,
                              int version) {
    const HttpFileBody* file = answer.file_body.get();
    const std::uint64_t length = file != nullptr ? file->size_bytes : answer.body.size();
    std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(answer.status))) + "\r\n";
    for (const auto& [name, value] : answer.headers) text += one_line(name) + ": " + one_line(value) + "\r\n";
    text += "Content-Length: " + std::to_string(length) + "\r\n";
    if (!keep_alive) text += "Connection: close\r\n";
    else if (version < 11) text += "Connection: keep-alive\r\n";
    text += "\r\n";
    const bool inline_body = !head && file == nullptr;
    std::array<asio::const_buffer, 2> buffers{asio::buffer(text),
                                              inline_body ? asio::buffer(answer.body) : asio::const_buffer()};
    beast::error_code ec;
    stream.expires_after(limits.transfer_timeout);
    co_await asio::async_write(stream, buffers, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || head || file == nullptr) co_return !ec;
    // The file goes out a piece at a time.
    std::vector<char> piece(file_piece_bytes);
    for (std::uint64_t sent = 0; sent < length;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - sent));
      const ssize_t n = ::pread(file->file.get(), piece.data(), want, static_cast<off_t>(sent));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) co_return false;
      stream.expires_after(limits.transfer_timeout);
      co_await asio::async_write(stream, asio::buffer(piece.data(), static_cast<std::size_t>(n)),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return false;
      sent += static_cast<std::uint64_t>(n);
    }
    co_return true;
  }

  // Answers and closes.
  asio::awaitable<void> finish(beast::tcp_stream& stream, const HttpAnswer& answer, bool head) {
    const bool sent = co_await write(stream, answer, head, false, 11);
    if (sent) co_await close_gently(stream);
  }

  // Ends the connection after an answer: no more is sent, and what the
  // client still sends is thrown away (up to a bound) so that the close
  // does not reset the answer it has not read yet.
  asio::awaitable<void> close_gently(beast::tcp_stream& stream) {
    static std::array<char, 16 * 1024> discard;  // never read; only the I/O thread writes into it
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(limits.linger_time);
    std::size_t drained = 0;
    while (!ec && drained < limits.linger_bytes) {
      const std::size_t n =
          co_await stream.async_read_some(asio::buffer(discard), asio::redirect_error(asio::use_awaitable, ec));
      drained += n;
    }
    stream.socket().close(ec);
  }

  void schedule_trim() {
    if (trim_pending) return;
    trim_pending = true;
    // Once the request's last copies are gone (its command may still be
    // finishing on another thread), on a work thread.
    trim_timer->expires_after(std::chrono::milliseconds(250));
    trim_timer->async_wait([self = shared_from_this()](const beast::error_code& ec) {
      self->trim_pending = false;
      if (ec) return;
      asio::post(*self->work, [] { ::malloc_trim(0); });
    });
  }
};

HttpServer::HttpServer(HttpLimits limits, Admit admit, Run run)
    : impl_(std::make_shared<Impl>(limits, std::move(admit), std::move(run))) {}

HttpServer::~HttpServer() { stop(); }

std::expected<int, std::string> HttpServer::start(int port) {
  Impl& d = *impl_;
  std::lock_guard control(d.control);
  if (d.io_thread.joinable() || !d.io) return std::unexpected(std::string("the server has already run"));
  const std::string failure =
      port == 0 ? std::string("cannot bind a loopback port") : "cannot bind 127.0.0.1:" + std::to_string(port);
  beast::error_code ec;
  tcp::acceptor acceptor(*d.io);
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only: with SO_REUSEPORT a second program could share the
  // port and take half of the page's requests.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(failure);
  const int bound = acceptor.local_endpoint(ec).port();
  if (ec) return std::unexpected(failure);

  d.acceptor.emplace(std::move(acceptor));
  d.slot_freed.emplace(*d.io);
  d.trim_timer.emplace(*d.io);
  d.work = std::make_unique<asio::thread_pool>(std::max<std::size_t>(d.limits.work_threads, 1));
  {
    std::lock_guard guard(d.gate);
    d.open = true;
  }
  asio::co_spawn(*d.io, d.accept_loop(), asio::detached);
  std::promise<void> running;
  auto started = running.get_future();
  asio::post(*d.io, [&running] { running.set_value(); });
  d.io_thread = std::thread([io = d.io.get()] { io->run(); });
  started.wait();
  return bound;
}

void HttpServer::stop() {
  Impl& d = *impl_;
  std::lock_guard control(d.control);
  if (!d.io_thread.joinable()) return;
  {
    std::lock_guard guard(d.gate);
    d.open = false;
  }
  asio::post(*d.io, [&d] {
    beast::error_code ec;
    d.acceptor->close(ec);
    for (auto& [stream, connection] : d.streams) stream->socket().close(ec);
    d.io->stop();
  });
  d.io_thread.join();
  d.work->stop();
  d.work->join();
  // Connections still waiting (for an answer, or in the middle of a
  // request) end with the I/O context.
  d.trim_timer.reset();
  d.slot_freed.reset();
  d.acceptor.reset();
  d.io.reset();
  d.work.reset();
}

std::size_t HttpServer::open_connections() const { return impl_->connection_count.load(); }

}  // namespace tallowen::shell
