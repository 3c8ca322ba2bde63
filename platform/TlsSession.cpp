#include "platform/TlsSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/CertificateFingerprint.h"
#include "platform/SocketWait.h"
#include "platform/TransportErrors.h"

namespace platform {

namespace {

using Deadline = Transport::Deadline;

// The socket as OpenSSL sees it. OpenSSL's own socket link writes with
// write(), which raises SIGPIPE on a connection the peer has reset; ours
// sends with MSG_NOSIGNAL, and never blocks: the session waits in poll().
// The first bytes the peer sent are kept, to tell a server that answered a
// TLS hello in plain text.
struct SocketLink {
  static constexpr std::size_t kFirstBytesKept = 8;
  int fd = -1;
  int lastError = 0;
  std::string firstBytes;
};

SocketLink& LinkOf(BIO* bio) { return *static_cast<SocketLink*>(BIO_get_data(bio)); }

int LinkWrite(BIO* bio, const char* data, int size) {
  SocketLink& link = LinkOf(bio);
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = send(link.fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      BIO_set_retry_write(bio);
    } else {
      link.lastError = errno;
    }
    return -1;
  }
}

int LinkRead(BIO* bio, char* into, int size) {
  SocketLink& link = LinkOf(bio);
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = recv(link.fd, into, static_cast<std::size_t>(size), MSG_DONTWAIT);
    if (n > 0 && link.firstBytes.size() < SocketLink::kFirstBytesKept) {
      link.firstBytes.append(into, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                         SocketLink::kFirstBytesKept - link.firstBytes.size()));
    }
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

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

SSL_CTX* SharedContext(const TlsOptions& options) {
  // The library is set up before the contexts exist, so its own clean-up
  // at exit runs after they are freed, not before.
  [[maybe_unused]] static const bool libraryReady = OPENSSL_init_ssl(0, nullptr) == 1;
  static std::mutex mutex;
  static std::map<ContextKey, std::unique_ptr<SSL_CTX, ContextFree>> contexts;
  const std::lock_guard<std::mutex> lock(mutex);
  const ContextKey key = KeyOf(options);
  auto found = contexts.find(key);
  if (found == contexts.end()) found = contexts.emplace(key, NewContext(options)).first;
  return found->second.get();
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

// Errors that say only that no trusted issuer vouches for the chain (a
// self-signed certificate, a private CA): what a person who compared the
// fingerprint can vouch for instead. Dates and names are never among them.
bool LacksTrustedIssuer(int error) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_INVALID_CA:
      return true;
    default:
      return false;
  }
}

std::string FingerprintOf(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1) return {};
  return FormatFingerprint(digest, size);
}

std::string NameText(const X509_NAME* name) {
  BIO* out = BIO_new(BIO_s_mem());
  if (out == nullptr) return {};
  // RFC 2253 order and escapes, but UTF-8 left as it is: a Chinese
  // organisation name stays readable.
  X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string text(data, size > 0 ? static_cast<std::size_t>(size) : 0);
  BIO_free(out);
  return text;
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm parts{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return {};
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) > 0 ? text : "";
}

PeerCertificate Describe(X509* certificate) {
  PeerCertificate described;
  if (certificate == nullptr) return described;
  described.fingerprint = FingerprintOf(certificate);
  described.subject = NameText(X509_get_subject_name(certificate));
  described.issuer = NameText(X509_get_issuer_name(certificate));
  described.notBefore = TimeText(X509_get0_notBefore(certificate));
  described.notAfter = TimeText(X509_get0_notAfter(certificate));
  return described;
}

// What the check of the peer's chain learns beyond OpenSSL's verdict: the
// leaf, and whether a pin decided.
struct PeerCheck {
  std::string pin;  // as NormalizeFingerprint gives it; empty: none
  X509* leaf = nullptr;
  bool pinDiffers = false;
  ~PeerCheck() { X509_free(leaf); }
};

// Where an SSL keeps its PeerCheck for the check of the chain.
int PeerCheckIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int CheckPeer(int preverified, X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl == nullptr ? nullptr : static_cast<PeerCheck*>(SSL_get_ex_data(ssl, PeerCheckIndex()));
  if (check == nullptr) return preverified;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (check->leaf == nullptr && leaf != nullptr && X509_up_ref(leaf) == 1) check->leaf = leaf;
  if (preverified == 1) return 1;
  if (check->pin.empty() || leaf == nullptr || !LacksTrustedIssuer(X509_STORE_CTX_get_error(store))) return 0;
  if (FingerprintOf(leaf) == check->pin) return 1;
  check->pinDiffers = true;
  return 0;
}

[[noreturn]] void ThrowSocketError(int error, const std::string& fallback) {
  if (error == 0) throw ESocketError(EPROTO, fallback.empty() ? std::string("TLS") : fallback);
  char buffer[256];
  throw ESocketError(error, strerror_r(error, buffer, sizeof buffer));
}

// Waits for what OpenSSL asked for; false when the deadline passed first.
bool AwaitSocket(int fd, int wakeFd, int sslError, Deadline deadline) {
  const short events = sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
  switch (WaitForSocket(fd, events, wakeFd, deadline)) {
    case SocketWait::kReady:
      return true;
    case SocketWait::kTimedOut:
      return false;
    case SocketWait::kWoken:
      break;
  }
  ThrowSocketError(ECONNABORTED, {});
}

bool Retry(int sslError) { return sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE; }

// A plain-text protocol speaks in printable ASCII ("220 ..."); a TLS record
// begins with a content type byte below 0x20.
bool PlainText(const std::string& firstBytes) {
  return !firstBytes.empty() && firstBytes[0] >= 0x20 && firstBytes[0] < 0x7f;
}

// Where an SSL_CTX keeps the fingerprint TrustPinnedCertificate gave it;
// freed with the context.
void FreePin(void*, void* pin, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<std::string*>(pin); }

int PinIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreePin);
  return index;
}

int CheckPinnedLeaf(int preverified, X509_STORE_CTX* store) {
  if (preverified == 1) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const auto* pin =
      ssl == nullptr ? nullptr : static_cast<const std::string*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PinIndex()));
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (pin == nullptr || pin->empty() || leaf == nullptr || !LacksTrustedIssuer(X509_STORE_CTX_get_error(store))) return 0;
  if (FingerprintOf(leaf) != *pin) return 0;
  // The library that owns the handshake reads the chain's verdict after
  // it, as well as this answer.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

}  // namespace

void TrustPinnedCertificate(void* opensslContext, std::string_view fingerprint) {
  auto* context = static_cast<SSL_CTX*>(opensslContext);
  std::string pin = NormalizeFingerprint(fingerprint);
  if (context == nullptr || pin.empty()) return;
  delete static_cast<std::string*>(SSL_CTX_get_ex_data(context, PinIndex()));
  SSL_CTX_set_ex_data(context, PinIndex(), new std::string(std::move(pin)));
  SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), CheckPinnedLeaf);
}

struct TlsSession::State {
  SocketLink link;
  int wakeFd = -1;
  PeerCheck check;
  SSL* ssl = nullptr;
  ~State() { SSL_free(ssl); }
};

TlsSession::TlsSession(int fd, int wakeFd, const TlsOptions& options, Deadline deadline)
    : state_(std::make_unique<State>()) {
  state_->link.fd = fd;
  state_->wakeFd = wakeFd;
  ERR_clear_error();
  SSL* ssl = SSL_new(SharedContext(options));
  if (ssl == nullptr) throw ETlsError(TlsFailure::kHandshake, LibraryError());
  state_->ssl = ssl;
  BIO* bio = BIO_new(LinkMethod());
  if (bio == nullptr) throw ETlsError(TlsFailure::kHandshake, LibraryError());
  BIO_set_data(bio, &state_->link);
  SSL_set_bio(ssl, bio, bio);
  SetPeerName(ssl, options);
  if (options.verify) {
    state_->check.pin = NormalizeFingerprint(options.pinnedFingerprint);
    SSL_set_ex_data(ssl, PeerCheckIndex(), &state_->check);
    SSL_set_verify(ssl, SSL_VERIFY_PEER, CheckPeer);
  }

  int rc = 0;
  int error = SSL_ERROR_NONE;
  for (;;) {
    ERR_clear_error();
    state_->link.lastError = 0;
    rc = SSL_connect(ssl);
    if (rc == 1) {
      state_->link.firstBytes.clear();
      return;
    }
    error = SSL_get_error(ssl, rc);
    if (!Retry(error)) break;
    if (!AwaitSocket(fd, wakeFd, error, deadline)) throw EReadTimeout();
  }
  const long verified = SSL_get_verify_result(ssl);
  if (options.verify && state_->check.pinDiffers) {
    ERR_clear_error();
    throw ETlsError(TlsFailure::kCertificateChanged, {}, Describe(state_->check.leaf));
  }
  if (options.verify && verified != X509_V_OK) {
    ERR_clear_error();
    throw ETlsError(FailureOfVerify(verified), X509_verify_cert_error_string(verified), Describe(state_->check.leaf));
  }
  if (PlainText(state_->link.firstBytes)) {
    ERR_clear_error();
    throw ETlsError(TlsFailure::kPlainServer, {});
  }
  std::string detail = LibraryError();
  if (detail.empty() && state_->link.lastError != 0) {
    char buffer[256];
    detail = strerror_r(state_->link.lastError, buffer, sizeof buffer);
  }
  throw ETlsError(TlsFailure::kHandshake, detail.empty() ? "连接被服务器关闭" : detail);
}

TlsSession::~TlsSession() = default;

long TlsSession::Read(char* into, std::size_t size, bool wait, Deadline deadline) {
  SocketLink& link = state_->link;
  for (;;) {
    ERR_clear_error();
    link.lastError = 0;
    std::size_t got = 0;
    const int rc = SSL_read_ex(state_->ssl, into, size, &got);
    if (rc == 1) return static_cast<long>(got);
    const int error = SSL_get_error(state_->ssl, rc);
    if (Retry(error)) {
      if (!wait || !AwaitSocket(link.fd, state_->wakeFd, error, deadline)) return -1;
      continue;
    }
    switch (error) {
      case SSL_ERROR_ZERO_RETURN:
        return 0;
      case SSL_ERROR_SYSCALL:
        if (link.lastError == 0) return 0;
        ThrowSocketError(link.lastError, {});
      default:
        ThrowSocketError(link.lastError, LibraryError());
    }
  }
}

void TlsSession::Write(const char* bytes, std::size_t size, Deadline deadline) {
  SocketLink& link = state_->link;
  std::size_t done = 0;
  while (done < size) {
    ERR_clear_error();
    link.lastError = 0;
    std::size_t written = 0;
    const int rc = SSL_write_ex(state_->ssl, bytes + done, size - done, &written);
    if (rc == 1) {
      done += written;
      continue;
    }
    const int error = SSL_get_error(state_->ssl, rc);
    if (Retry(error)) {
      // OpenSSL wants the same bytes offered again once the socket can go on.
      if (!AwaitSocket(link.fd, state_->wakeFd, error, deadline)) ThrowSocketError(ETIMEDOUT, {});
      continue;
    }
    ThrowSocketError(link.lastError != 0 ? link.lastError : EPIPE, LibraryError());
  }
}

void TlsSession::Shutdown() noexcept {
  SSL_shutdown(state_->ssl);
  ERR_clear_error();
}

std::string TlsSession::ClientHello(const std::string& hostName) {
  TlsOptions options;
  options.verify = false;
  SSL* ssl = SSL_new(SharedContext(options));
  if (ssl == nullptr) return {};
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (in == nullptr || out == nullptr) {
    BIO_free(in);
    BIO_free(out);
    SSL_free(ssl);
    return {};
  }
  SSL_set_bio(ssl, in, out);
  if (!hostName.empty() && !IsAddressLiteral(hostName)) SSL_set_tlsext_host_name(ssl, hostName.c_str());
  SSL_connect(ssl);  // writes the hello, then wants the server's answer
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string hello(data, size > 0 ? static_cast<std::size_t>(size) : 0);
  SSL_free(ssl);
  ERR_clear_error();
  return hello;
}

bool TlsSession::BeginsTlsRecord(std::string_view bytes) {
  // Content type 21 (alert) or 22 (handshake), then the major version 3.
  return bytes.size() >= 2 && (bytes[0] == 0x15 || bytes[0] == 0x16) && bytes[1] == 0x03;
}

}  // namespace platform
