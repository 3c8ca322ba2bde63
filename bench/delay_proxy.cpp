// A loopback relay that makes a near server look far: what a client sends
// goes on to the server at once; every chunk the server sends back is held
// for a fixed time before the client gets it, in order, per connection.
// One thread, non-blocking sockets under epoll and one timerfd, so that it
// stays far below the cost of the clients it measures.
//
//   delay_proxy UPSTREAM_PORT DELAY_MS
// Listens on a free loopback port and prints the port as one line on
// stdout. On SIGUSR1 it prints one more line: how many connections ended
// since the last such line and how many held chunks each had (a chunk is
// one read from the server, so for a server that answers a burst of
// commands at once the count is the number of round trips), as
// "sessions N chunks K:COUNT K:COUNT ...". Serves until SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenKey = ~std::uint64_t{0};
constexpr std::uint64_t kTimerKey = kListenKey - 1;
constexpr std::uint64_t kSignalKey = kListenKey - 2;

// One client connection and its own connection to the server.
struct Pair {
  int client = -1;
  int server = -1;
  bool serverReady = false;  // the connect to the server has completed
  bool clientEnded = false;  // the client will send no more
  bool serverEnded = false;  // the held end of the server's stream has come due
  bool clientToldEnd = false;
  std::string toServer;  // waiting for the server's connect or its window
  std::string toClient;  // due, waiting for the client's window
  int chunks = 0;
  std::uint32_t clientInterest = EPOLLIN;  // as epoll has it now
  std::uint32_t serverInterest = EPOLLIN | EPOLLOUT;
  ~Pair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
};

// A chunk of server bytes on its way to the client; an empty chunk with
// `end` set carries the server's end of stream.
struct Held {
  Clock::time_point due;
  std::uint64_t pair;
  std::string bytes;
  bool end = false;
};

int epoll = -1;
int timer = -1;
std::uint16_t upstreamPort = 0;
std::chrono::microseconds delay{0};
std::uint64_t nextId = 0;
std::unordered_map<std::uint64_t, std::unique_ptr<Pair>> pairs;
std::deque<Held> held;  // every chunk waits as long, so arrival order is due order
std::map<int, int> chunkCounts;  // chunks per ended connection, since the last report
int ended = 0;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

std::uint64_t Key(std::uint64_t id, bool server) { return id << 1 | (server ? 1 : 0); }

void Watch(int fd, std::uint64_t key, std::uint32_t events, int op) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = key;
  if (epoll_ctl(epoll, op, fd, &event) != 0) Fail("epoll_ctl");
}

void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void Forget(std::uint64_t id) {
  const auto found = pairs.find(id);
  if (found == pairs.end()) return;
  ++chunkCounts[found->second->chunks];
  ++ended;
  pairs.erase(found);  // closing the sockets takes them out of epoll
}

// Writes what it can; false when the peer is gone.
bool Flush(int fd, std::string& bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    bytes.erase(0, static_cast<std::size_t>(n));
  }
  return true;
}

// Brings the interest in each socket up to date and passes on the ends of
// streams once their bytes are out. False when the pair is done.
bool Settle(std::uint64_t id, Pair& pair) {
  if (pair.server >= 0 && pair.serverReady && pair.clientEnded && pair.toServer.empty()) {
    shutdown(pair.server, SHUT_WR);
  }
  if (pair.serverEnded && pair.toClient.empty() && !pair.clientToldEnd) {
    shutdown(pair.client, SHUT_WR);
    pair.clientToldEnd = true;
  }
  if (pair.clientToldEnd && pair.clientEnded) return false;
  constexpr std::uint32_t in = EPOLLIN;
  constexpr std::uint32_t out = EPOLLOUT;
  const std::uint32_t clientEvents = (pair.clientEnded ? 0 : in) | (pair.toClient.empty() ? 0 : out);
  if (clientEvents != pair.clientInterest) {
    Watch(pair.client, Key(id, false), clientEvents, EPOLL_CTL_MOD);
    pair.clientInterest = clientEvents;
  }
  const std::uint32_t serverEvents = in | (!pair.serverReady || !pair.toServer.empty() ? out : 0);
  if (pair.server >= 0 && serverEvents != pair.serverInterest) {
    Watch(pair.server, Key(id, true), serverEvents, EPOLL_CTL_MOD);
    pair.serverInterest = serverEvents;
  }
  return true;
}

void ArmTimer() {
  itimerspec when{};
  if (!held.empty()) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(held.front().due.time_since_epoch());
    when.it_value.tv_sec = static_cast<time_t>(since.count() / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(since.count() % 1000000000);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  }
  // steady_clock is CLOCK_MONOTONIC on Linux, the timer's clock.
  if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr) != 0) Fail("timerfd_settime");
}

void Accept(int listener) {
  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (server < 0) Fail("socket");
    NoDelay(client);
    NoDelay(server);
    const sockaddr_in address = Loopback(upstreamPort);
    if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
      close(server);
      close(client);
      continue;
    }
    const std::uint64_t id = nextId++;
    auto pair = std::make_unique<Pair>();
    pair->client = client;
    pair->server = server;
    Watch(client, Key(id, false), EPOLLIN, EPOLL_CTL_ADD);
    Watch(server, Key(id, true), EPOLLIN | EPOLLOUT, EPOLL_CTL_ADD);
    pairs.emplace(id, std::move(pair));
  }
}

// Reads what is there; false when the peer has failed.
bool Drain(int fd, std::string& into, bool& ended) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      ended = true;
      return true;
    }
    return errno == EAGAIN || errno == EINTR;
  }
}

bool FromClient(Pair& pair) {
  if (!Drain(pair.client, pair.toServer, pair.clientEnded)) return false;
  if (pair.server < 0) {
    pair.toServer.clear();  // the server has gone; its last bytes are still on their way
    return true;
  }
  return !pair.serverReady || Flush(pair.server, pair.toServer);
}

bool ServerConnected(Pair& pair) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(pair.server, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  pair.serverReady = true;
  return true;
}

bool FromServer(std::uint64_t id, Pair& pair) {
  std::string bytes;
  bool end = false;
  const bool alive = Drain(pair.server, bytes, end);
  const Clock::time_point due = Clock::now() + delay;
  if (!bytes.empty()) {
    ++pair.chunks;
    held.push_back(Held{due, id, std::move(bytes)});
  }
  if (end || !alive) {
    // Nothing more can come from a server that has ended or failed, and a
    // socket at its end would only wake the loop again and again.
    close(pair.server);
    pair.server = -1;
    held.push_back(Held{due, id, {}, true});
  }
  return true;
}

void OnPairEvent(std::uint64_t key, std::uint32_t events) {
  const std::uint64_t id = key >> 1;
  const auto found = pairs.find(id);
  if (found == pairs.end()) return;
  Pair& pair = *found->second;
  bool alive = true;
  if (key & 1) {
    if (pair.server < 0) return;
    if (!pair.serverReady && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) alive = ServerConnected(pair);
    if (alive && pair.serverReady && (events & EPOLLOUT)) alive = Flush(pair.server, pair.toServer);
    if (alive && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) alive = FromServer(id, pair);
  } else {
    // A client that has reset its connection takes the server's side along.
    if (events & EPOLLERR) alive = false;
    if (alive && (events & EPOLLOUT)) alive = Flush(pair.client, pair.toClient);
    if (alive && !pair.clientEnded && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) alive = FromClient(pair);
  }
  if (!alive || !Settle(id, pair)) Forget(id);
}

void ReleaseDue() {
  std::uint64_t expirations = 0;
  if (read(timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN) Fail("read timer");
  const Clock::time_point now = Clock::now();
  while (!held.empty() && held.front().due <= now) {
    Held chunk = std::move(held.front());
    held.pop_front();
    const auto found = pairs.find(chunk.pair);
    if (found == pairs.end()) continue;
    Pair& pair = *found->second;
    pair.toClient += chunk.bytes;
    if (chunk.end) pair.serverEnded = true;
    const bool alive = Flush(pair.client, pair.toClient);
    if (!alive || !Settle(chunk.pair, pair)) Forget(chunk.pair);
  }
}

void Report() {
  std::printf("sessions %d chunks", ended);
  for (const auto& [chunks, count] : chunkCounts) std::printf(" %d:%d", chunks, count);
  std::printf("\n");
  std::fflush(stdout);
  chunkCounts.clear();
  ended = 0;
}

// True when the proxy should end.
bool OnSignal(int signals) {
  signalfd_siginfo info{};
  if (read(signals, &info, sizeof info) != sizeof info) return false;
  if (info.ssi_signo != SIGUSR1) return true;
  Report();
  return false;
}

int Listen() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) Fail("socket");
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = Loopback(0);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (listen(listener, 1024) != 0) Fail("listen");
  socklen_t size = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) Fail("getsockname");
  std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
  std::fflush(stdout);
  return listener;
}

int BlockedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) Fail("sigprocmask");
  const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) Fail("signalfd");
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: delay_proxy UPSTREAM_PORT DELAY_MS\n");
    return 2;
  }
  upstreamPort = static_cast<std::uint16_t>(std::atoi(argv[1]));
  delay = std::chrono::milliseconds(std::atoi(argv[2]));
  const int signals = BlockedSignals();
  epoll = epoll_create1(EPOLL_CLOEXEC);
  timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (epoll < 0 || timer < 0) Fail("epoll_create1/timerfd_create");
  const int listener = Listen();
  Watch(listener, kListenKey, EPOLLIN, EPOLL_CTL_ADD);
  Watch(timer, kTimerKey, EPOLLIN, EPOLL_CTL_ADD);
  Watch(signals, kSignalKey, EPOLLIN, EPOLL_CTL_ADD);
  epoll_event events[256];
  for (;;) {
    const int n = epoll_wait(epoll, events, 256, -1);
    if (n < 0 && errno != EINTR) Fail("epoll_wait");
    const bool heldBefore = !held.empty();
    const Clock::time_point firstDue = heldBefore ? held.front().due : Clock::time_point{};
    bool fired = false;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t key = events[i].data.u64;
      if (key == kListenKey) {
        Accept(listener);
      } else if (key == kTimerKey) {
        ReleaseDue();
        fired = true;
      } else if (key == kSignalKey) {
        if (OnSignal(signals)) return 0;
      } else {
        OnPairEvent(key, events[i].events);
      }
    }
    // The timer follows the first chunk still held.
    const bool frontMoved = held.empty() != !heldBefore || (!held.empty() && held.front().due != firstDue);
    if (fired || frontMoved) ArmTimer();
  }
}
