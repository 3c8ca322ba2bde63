// A small SMTP sink with TLS, for tests and the TLS benchmark: one thread,
// non-blocking sockets under epoll, so that handshakes and sessions of many
// clients interleave instead of queueing. It greets, answers EHLO with a
// few capabilities, accepts every login, envelope and message, and closes
// after QUIT.
//
//   tls_sink CERT KEY [starttls | starttls-inject]
// TLS from the first byte, or (starttls) a plain greeting and TLS after
// STARTTLS; starttls-inject puts a forged reply right behind its "220" in
// the clear, which a client must not take for an answer given under TLS.
// Listens on a free loopback port, prints the port as one line on stdout,
// and serves until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

enum class Mode { kImplicit, kStartTls, kStartTlsInject };
Mode mode = Mode::kImplicit;
SSL_CTX* context = nullptr;

struct Session {
  int fd = -1;
  SSL* ssl = nullptr;  // none while the session is in the clear
  bool startTlsNext = false;
  bool greeted = false;
  bool inData = false;
  bool closing = false;
  std::string input;
  std::string output;
  ~Session() {
    SSL_free(ssl);
    if (fd >= 0) close(fd);
  }
};

bool StartsWith(const std::string& line, const char* word) {
  const std::size_t n = std::strlen(word);
  return line.size() >= n && strncasecmp(line.c_str(), word, n) == 0;
}

void Answer(Session& s, const std::string& line) {
  if (s.inData) {
    if (line == ".") {
      s.inData = false;
      s.output += "250 2.0.0 queued\r\n";
    }
    return;
  }
  if (StartsWith(line, "EHLO") && s.ssl == nullptr) {
    s.output += "250-sink.test\r\n250-PIPELINING\r\n250 STARTTLS\r\n";
  } else if (StartsWith(line, "EHLO")) {
    s.output += "250-sink.test\r\n250-PIPELINING\r\n250-SIZE 10240000\r\n250-8BITMIME\r\n250-AUTH PLAIN LOGIN\r\n";
    s.output += "250 ENHANCEDSTATUSCODES\r\n";
  } else if (StartsWith(line, "STARTTLS") && s.ssl == nullptr) {
    s.output += "220 2.0.0 ready\r\n";
    if (mode == Mode::kStartTlsInject) s.output += "250-sink.test\r\n250 AUTH PLAIN\r\n";
    s.startTlsNext = true;
  } else if (StartsWith(line, "AUTH")) {
    s.output += "235 2.7.0 ok\r\n";
  } else if (StartsWith(line, "HELO") || StartsWith(line, "MAIL") || StartsWith(line, "RCPT") ||
             StartsWith(line, "RSET") || StartsWith(line, "NOOP")) {
    s.output += "250 2.0.0 ok\r\n";
  } else if (StartsWith(line, "DATA")) {
    s.inData = true;
    s.output += "354 go ahead\r\n";
  } else if (StartsWith(line, "QUIT")) {
    s.output += "221 2.0.0 bye\r\n";
    s.closing = true;
  } else {
    s.output += "502 5.5.2 not here\r\n";
  }
}

// Answers every whole line received so far; a pipelined batch gets its
// replies in one write.
void AnswerLines(Session& s) {
  std::size_t start = 0;
  for (std::size_t lf; !s.closing && !s.startTlsNext && (lf = s.input.find('\n', start)) != std::string::npos;
       start = lf + 1) {
    std::size_t end = lf;
    if (end > start && s.input[end - 1] == '\r') --end;
    Answer(s, s.input.substr(start, end - start));
  }
  s.input.erase(0, start);
}

// The clear part of a STARTTLS session; false when it is over.
bool StepInTheClear(Session& s) {
  if (!s.greeted) {
    s.greeted = true;
    s.output += "220 sink.test ESMTP\r\n";
  }
  char buffer[4096];
  ssize_t n;
  while ((n = recv(s.fd, buffer, sizeof buffer, 0)) > 0) s.input.append(buffer, static_cast<std::size_t>(n));
  if (n == 0 || errno != EAGAIN) return false;
  AnswerLines(s);
  while (!s.output.empty()) {
    const ssize_t sent = send(s.fd, s.output.data(), s.output.size(), MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN;
    s.output.erase(0, static_cast<std::size_t>(sent));
  }
  if (s.startTlsNext) {
    // Whatever else the client sent in the clear is not answered.
    s.startTlsNext = false;
    s.input.clear();
    s.ssl = SSL_new(context);
    SSL_set_fd(s.ssl, s.fd);
  }
  return !s.closing;
}

// Moves the session on as far as the socket lets it; false when it is over.
bool Step(Session& s) {
  if (s.ssl == nullptr && !StepInTheClear(s)) return false;
  if (s.ssl == nullptr) return true;
  if (!SSL_is_init_finished(s.ssl)) {
    const int rc = SSL_accept(s.ssl);
    if (rc != 1) {
      const int error = SSL_get_error(s.ssl, rc);
      return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
    }
  }
  if (!s.greeted) {
    s.greeted = true;
    s.output += "220 sink.test ESMTP\r\n";
  }
  char buffer[16384];
  for (;;) {
    std::size_t got = 0;
    const int rc = SSL_read_ex(s.ssl, buffer, sizeof buffer, &got);
    if (rc == 1) {
      s.input.append(buffer, got);
      continue;
    }
    const int error = SSL_get_error(s.ssl, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
    return false;
  }
  AnswerLines(s);
  while (!s.output.empty()) {
    std::size_t written = 0;
    const int rc = SSL_write_ex(s.ssl, s.output.data(), s.output.size(), &written);
    if (rc != 1) {
      const int error = SSL_get_error(s.ssl, rc);
      return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
    }
    s.output.erase(0, written);
  }
  return !s.closing;
}

void Watch(int poller, int fd, unsigned events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
}

int Listen() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1024) != 0) return -1;
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: tls_sink CERT KEY [starttls | starttls-inject]\n");
    return 2;
  }
  if (argc == 4) mode = std::strcmp(argv[3], "starttls") == 0 ? Mode::kStartTls : Mode::kStartTlsInject;
  std::signal(SIGPIPE, SIG_IGN);  // a client that resets must not end the sink
  context = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(context, argv[1]) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, argv[2], SSL_FILETYPE_PEM) != 1) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  // The clients of this sink never come back for a session.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(context, 0);
  const int listener = Listen();
  if (listener < 0) return 1;
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  Watch(poller, listener, EPOLLIN);
  std::map<int, std::unique_ptr<Session>> sessions;
  epoll_event ready[64];
  for (;;) {
    const int count = epoll_wait(poller, ready, 64, -1);
    for (int i = 0; i < count; ++i) {
      const int fd = ready[i].data.fd;
      if (fd == listener) {
        for (int client; (client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
          const int one = 1;
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          auto session = std::make_unique<Session>();
          session->fd = client;
          if (mode == Mode::kImplicit) {
            session->ssl = SSL_new(context);
            SSL_set_fd(session->ssl, client);
          }
          Watch(poller, client, EPOLLIN | EPOLLOUT | EPOLLET);
          if (Step(*session)) sessions.emplace(client, std::move(session));
        }
        continue;
      }
      const auto found = sessions.find(fd);
      if (found != sessions.end() && !Step(*found->second)) sessions.erase(found);
    }
  }
}
