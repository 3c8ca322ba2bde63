#include "platform/TlsSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/TransportErrors.h"

namespace platform {

namespace {

// The socket as OpenSSL sees it. OpenSSL's own socket link writes with
// write(), which raises SIGPIPE on a connection the peer has reset; ours
// sends with MSG_NOSIGNAL and can take in only what has already arrived.
struct SocketLink {
  int fd = -1;
  bool dontWait = false;
  int lastError = 0;
};

SocketLink& LinkOf(BIO* bio) { return *static_cast<SocketLink*>(BIO_get_data(bio)); }

int LinkWrite(BIO* bio, const char* data, int size) {
  SocketLink& link = LinkOf(bio);
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = send(link.fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL | (link.dontWait ? MSG_DONTWAIT : 0));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    link.lastError = errno;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return -1;
  }
}

int LinkRead(BIO* bio, char* into, int size) {
  SocketLink& link = LinkOf(bio);
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = recv(link.fd, into, static_cast<std::size_t>(size), link.dontWait ? MSG_DONTWAIT : 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      BIO_set_retry_read(bio);
    } else {
      link.lastError = errno;
    }
    return -1;
  }
}

long LinkControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int LinkCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

int LinkDestroy(BIO*) { return 1; }

BIO_METHOD* LinkMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "bulkmail socket");
    BIO_meth_set_write(m, LinkWrite);
    BIO_meth_set_read(m, LinkRead);
    BIO_meth_set_ctrl(m, LinkControl);
    BIO_meth_set_create(m, LinkCreate);
    BIO_meth_set_destroy(m, LinkDestroy);
    return m;
  }();
  return method;
}

std::string LibraryError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return {};
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// One context per choice of trust, kept for the whole run: loading the
// system's CA store takes longer than a handshake. A CA file is known by
// its path and its change time, so a file written anew is read anew.
using ContextKey = std::tuple<std::string, long long, bool>;

ContextKey KeyOf(const TlsOptions& options) {
  struct stat info {};
  long long changed = 0;
  if (!options.caFile.empty() && stat(options.caFile.c_str(), &info) == 0) {
    changed = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  }
  return {options.caFile, changed, options.verify};
}

SSL_CTX* NewContext(const TlsOptions& options) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) throw ETlsError(TlsFailure::kHandshake, LibraryError());
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // Mail servers often end a session without TLS's own goodbye; the SMTP
  // dialogue marks its own ends, so that is not a truncation to fear.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_verify(context, options.verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
  if (!options.verify) return context;
  const bool loaded = options.caFile.empty()
                          ? SSL_CTX_set_default_verify_paths(context) == 1
                          : SSL_CTX_load_verify_locations(context, options.caFile.c_str(), nullptr) == 1;
  if (!loaded) {
    const std::string detail = LibraryError();
    SSL_CTX_free(context);
    throw ETlsError(TlsFailure::kCaFile, options.caFile.empty() ? detail : options.caFile);
  }
  return context;
}

SSL_CTX* SharedContext(const TlsOptions& options) {
  static std::mutex mutex;
  static std::map<ContextKey, SSL_CTX*> contexts;
  const std::lock_guard<std::mutex> lock(mutex);
  const ContextKey key = KeyOf(options);
  auto found = contexts.find(key);
  if (found == contexts.end()) found = contexts.emplace(key, NewContext(options)).first;
  return found->second;
}

bool IsAddressLiteral(const std::string& host) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// SNI and the name the certificate must carry. An address is checked
// against the certificate's addresses and is not sent as SNI, which names
// hosts only.
void SetPeerName(SSL* ssl, const TlsOptions& options) {
  if (options.hostName.empty()) return;
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (IsAddressLiteral(options.hostName)) {
    if (options.verify) X509_VERIFY_PARAM_set1_ip_asc(param, options.hostName.c_str());
    return;
  }
  SSL_set_tlsext_host_name(ssl, options.hostName.c_str());
  if (!options.verify) return;
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  X509_VERIFY_PARAM_set1_host(param, options.hostName.c_str(), 0);
}

TlsFailure FailureOfVerify(long result) {
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return TlsFailure::kExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TlsFailure::kNotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return TlsFailure::kWrongHost;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return TlsFailure::kUnknownIssuer;
    default:
      return TlsFailure::kBadCertificate;
  }
}

[[noreturn]] void ThrowSocketError(int error, const std::string& fallback) {
  if (error == 0) throw ESocketError(EPROTO, fallback.empty() ? std::string("TLS") : fallback);
  char buffer[256];
  throw ESocketError(error, strerror_r(error, buffer, sizeof buffer));
}

}  // namespace

struct TlsSession::State {
  SocketLink link;
  SSL* ssl = nullptr;
  ~State() { SSL_free(ssl); }
};

TlsSession::TlsSession(int fd, const TlsOptions& options) : state_(std::make_unique<State>()) {
  state_->link.fd = fd;
  ERR_clear_error();
  SSL* ssl = SSL_new(SharedContext(options));
  if (ssl == nullptr) throw ETlsError(TlsFailure::kHandshake, LibraryError());
  state_->ssl = ssl;
  BIO* bio = BIO_new(LinkMethod());
  if (bio == nullptr) throw ETlsError(TlsFailure::kHandshake, LibraryError());
  BIO_set_data(bio, &state_->link);
  SSL_set_bio(ssl, bio, bio);
  SetPeerName(ssl, options);

  const int rc = SSL_connect(ssl);
  if (rc == 1) return;
  const int error = SSL_get_error(ssl, rc);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) throw EReadTimeout();
  const long verified = SSL_get_verify_result(ssl);
  if (options.verify && verified != X509_V_OK) {
    ERR_clear_error();
    throw ETlsError(FailureOfVerify(verified), X509_verify_cert_error_string(verified));
  }
  std::string detail = LibraryError();
  if (detail.empty() && state_->link.lastError != 0) {
    char buffer[256];
    detail = strerror_r(state_->link.lastError, buffer, sizeof buffer);
  }
  throw ETlsError(TlsFailure::kHandshake, detail.empty() ? "连接被服务器关闭" : detail);
}

TlsSession::~TlsSession() = default;

long TlsSession::Read(char* into, std::size_t size, bool wait) {
  SocketLink& link = state_->link;
  link.dontWait = !wait;
  link.lastError = 0;
  std::size_t got = 0;
  const int rc = SSL_read_ex(state_->ssl, into, size, &got);
  link.dontWait = false;
  if (rc == 1) return static_cast<long>(got);
  switch (SSL_get_error(state_->ssl, rc)) {
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      return -1;
    case SSL_ERROR_SYSCALL:
      if (link.lastError == 0) return 0;
      ThrowSocketError(link.lastError, {});
    default:
      ThrowSocketError(link.lastError, LibraryError());
  }
}

void TlsSession::Write(const char* bytes, std::size_t size) {
  SocketLink& link = state_->link;
  std::size_t done = 0;
  while (done < size) {
    link.lastError = 0;
    std::size_t written = 0;
    const int rc = SSL_write_ex(state_->ssl, bytes + done, size - done, &written);
    if (rc == 1) {
      done += written;
      continue;
    }
    const int error = SSL_get_error(state_->ssl, rc);
    if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) ThrowSocketError(ETIMEDOUT, {});
    ThrowSocketError(link.lastError != 0 ? link.lastError : EPIPE, LibraryError());
  }
}

void TlsSession::Shutdown() noexcept {
  state_->link.dontWait = true;
  SSL_shutdown(state_->ssl);
  state_->link.dontWait = false;
  ERR_clear_error();
}

}  // namespace platform
