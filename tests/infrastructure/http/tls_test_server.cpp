/*
 * Makes throwaway certificates with OpenSSL and serves scripted replies over TLS from background
 * threads. TestAuthority leaves its results as PEM text, which the TlsTestServer constructor loads
 * into an SSL_CTX before it binds a loopback port and starts the accepting thread. That thread
 * gives each connection a thread of its own, which reads one request head, records it, asks the
 * handler for a TestReply and plays its pieces in order. The mutex guards the recorded requests
 * and the list of connection threads. The destructor sets stopping_, which the loops poll, and
 * joins the threads before the socket and the context go away.
 */
#include "infrastructure/http/tls_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tallowen::testing {

namespace {

// Throws because it is called from constructors, where a failed step has no return value to report
// through.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS set-up failed: ") + what);
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The data pointer belongs to the BIO, so the bytes are copied out before BIO_free.
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher and no passphrase: the key is written unencrypted, so the server can read it back
  // without a prompt.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer comes before subject. The value "hash" is computed from the subject's key and "keyid"
  // is taken from the issuer's key identifier, so the issuer must already carry that extension.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate without an issuer name. The caller sets the issuer, adds the
// extensions, signs it and frees it.
X509* new_certificate(EVP_PKEY* key, const char* common_name, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means version 3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago until a day from now, which leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

// Returns false as soon as a write fails, for example because the client has left. Empty input
// succeeds without a write.
bool write_all(SSL* ssl, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TestAuthority::TestAuthority(const std::vector<std::string>& server_names) {
  EVP_PKEY* authority_key = EVP_EC_gen("P-256");
  EVP_PKEY* server_key = EVP_EC_gen("P-256");
  check(authority_key && server_key, "key generation");

  X509* authority = new_certificate(authority_key, "Tallowen Test Authority", 1);
  // The issuer is its own subject, which makes this a self-signed root.
  X509_set_issuer_name(authority, X509_get_subject_name(authority));
  add_extension(authority, authority, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(authority, authority, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be present before the server certificate is built, whose "keyid" value below refers to
  // it.
  add_extension(authority, authority, NID_subject_key_identifier, "hash");
  // The signature covers the extensions, so signing comes after the last of them.
  check(X509_sign(authority, authority_key, EVP_sha256()) > 0, "authority signature");

  // Serial 2, because serial numbers must differ among the certificates of one issuer.
  X509* server = new_certificate(server_key, server_names.empty() ? "localhost" : server_names[0].c_str(), 2);
  X509_set_issuer_name(server, X509_get_subject_name(authority));
  std::string names = "IP:127.0.0.1";
  for (const auto& name : server_names) names += ",DNS:" + name;
  add_extension(server, authority, NID_subject_alt_name, names);
  add_extension(server, authority, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server, authority, NID_key_usage, "critical,digitalSignature");
  add_extension(server, authority, NID_ext_key_usage, "serverAuth");
  add_extension(server, authority, NID_authority_key_identifier, "keyid");
  // Signed with the authority's key, not the server's own; that is what links the two in a chain.
  check(X509_sign(server, authority_key, EVP_sha256()) > 0, "server signature");

  // Only text is kept. The authority's private key is dropped with the other OpenSSL objects, so
  // no further certificate can be signed by this authority.
  authority_pem_ = pem_of(authority);
  certificate_pem_ = pem_of(server);
  key_pem_ = pem_of(server_key);
  X509_free(authority);
  X509_free(server);
  EVP_PKEY_free(authority_key);
  EVP_PKEY_free(server_key);
}

TestAuthority::~TestAuthority() = default;

TestReply TestReply::raw(const std::string& head, const std::string& body) {
  TestReply reply;
  // Adds the line end and the blank line itself, so head must not end with a line break.
  reply.pieces.push_back({std::chrono::milliseconds(0), head + "\r\n\r\n" + body});
  return reply;
}

TestReply TestReply::http(int status, const std::string& body,
                          const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(body.size());
  bool has_type = false;
  for (const auto& [name, value] : headers) {
    head += "\r\n" + name + ": " + value;
    // The comparison is case-sensitive: the default type is left out just for the spelling
    // "Content-Type".
    has_type = has_type || name == "Content-Type";
  }
  if (!has_type) head += "\r\nContent-Type: application/json";
  return raw(head, body);
}

TestReply TestReply::redirect(int status, const std::string& location) {
  return http(status, "", {{"Location", location}});
}

TestReply& TestReply::then_wait_for_client_to_leave() {
  // A negative pause is the mark that serve looks for. It leaves its loop there, so pieces added
  // after this one are not sent.
  pieces.push_back({std::chrono::milliseconds(-1), {}});
  return *this;
}

TestReply& TestReply::then_pause(std::chrono::milliseconds pause, std::string bytes) {
  pieces.push_back({pause, std::move(bytes)});
  return *this;
}

// Keeps OpenSSL out of the header. As a member it also frees the context when the server's
// constructor throws after creating it.
struct TlsTestServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() {
    if (ctx) SSL_CTX_free(ctx);
  }
};

TlsTestServer::TlsTestServer(const TestAuthority& authority, Handler handler)
    : tls_(std::make_unique<Tls>()), handler_(std::move(handler)) {
  // A client that hangs up mid-answer must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  tls_->ctx = SSL_CTX_new(TLS_server_method());
  check(tls_->ctx != nullptr, "context");
  // The BIO reads the authority's string in place without copying it. The authority is needed
  // during construction only.
  BIO* cert_bio = BIO_new_mem_buf(authority.certificate_pem().data(), static_cast<int>(authority.certificate_pem().size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(authority.key_pem().data(), static_cast<int>(authority.key_pem().size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  // The context takes its own references to both objects, so the local ones are released below.
  // Loading the key after the certificate also makes OpenSSL check that they belong together.
  check(cert && key && SSL_CTX_use_certificate(tls_->ctx, cert) == 1 && SSL_CTX_use_PrivateKey(tls_->ctx, key) == 1,
        "server certificate");
  X509_free(cert);
  EVP_PKEY_free(key);

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(listen_fd_ >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which is read back below, so servers in parallel
  // tests do not collide.
  address.sin_port = 0;
  check(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  // Listening starts before the constructor returns, so a client that connects at once waits in
  // the queue instead of being refused.
  check(::listen(listen_fd_, 16) == 0, "listen");
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the socket, the context and the handler.
  acceptor_ = std::thread([this] { accept_loop(); });
}

TlsTestServer::~TlsTestServer() {
  stopping_ = true;
  // The accepting thread ends first, so no connection can be added after the list is taken below.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard guard(mutex_);
    // The threads are joined outside the lock: serve needs the same mutex to record its request,
    // and joining while holding it could deadlock.
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  ::close(listen_fd_);
}

// Returns a copy, so a test can walk through it while connections are still adding to the list.
std::vector<TestRequest> TlsTestServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

void TlsTestServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // Waits at most 20 ms at a time, so that stopping_ is noticed soon. Timeouts and errors both
    // lead to another round.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard guard(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void TlsTestServer::serve(int fd) {
  // Limits each blocking read, those of the handshake included, so a silent client cannot hold up
  // the destructor's join for long.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(tls_->ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    // The head may arrive over several reads. The size limit ends the loop for input that never
    // has a blank line; such a connection is closed without being recorded.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      TestRequest request;
      std::size_t line_end = head.find("\r\n");
      const std::string first = head.substr(0, line_end);
      // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the method "GET" and the
      // 6 characters "/a?b=1" as the target.
      const auto s1 = first.find(' '), s2 = first.rfind(' ');
      request.method = first.substr(0, s1);
      request.target = first.substr(s1 + 1, s2 - s1 - 1);
      std::size_t at = line_end + 2;
      while (true) {
        const auto end = head.find("\r\n", at);
        // A line of length zero is the blank line that ends the headers.
        if (end == std::string::npos || end == at) break;
        const std::string line = head.substr(at, end - at);
        // The first colon splits the line, so a value such as "name:4443" keeps its own colon.
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          request.headers.emplace_back(line.substr(0, colon), value);
        }
        at = end + 2;
      }
      {
        // Recorded before the reply is sent, so a client that has received any of the answer can
        // rely on finding its request in the list.
        std::lock_guard guard(mutex_);
        requests_.push_back(request);
      }
      // Called without the lock and on the connection's thread, so handlers may run at the same
      // time for different connections.
      const TestReply reply = handler_(request);
      for (const auto& piece : reply.pieces) {
        if (piece.pause.count() < 0) {
          // Until the client closes (its socket turns readable at end of
          // stream) or the server stops; at most 30 s, so that a client
          // without a limit fails its test instead of hanging it.
          pollfd watch{fd, POLLIN | POLLRDHUP, 0};
          const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (!stopping_ && std::chrono::steady_clock::now() < limit && ::poll(&watch, 1, 20) == 0) {
          }
          break;
        }
        const auto until = std::chrono::steady_clock::now() + piece.pause;
        // Sleeps in short steps so that a long pause does not delay the destructor.
        while (!stopping_ && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stopping_ || (!piece.bytes.empty() && !write_all(ssl, piece.bytes))) break;
      }
      // Sends the TLS close notice, so the client sees a proper end of the stream even where the
      // body was shorter than announced.
      SSL_shutdown(ssl);
    }
  }
  // SSL_set_fd does not hand over the descriptor, so it is closed separately afterwards.
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace tallowen::testing
