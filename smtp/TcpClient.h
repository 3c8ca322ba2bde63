#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/Transport.h"
#include "smtp/TcpConnection.h"

namespace smtp {

// A connection that opens itself to a host and a port.
class TTCPClient : public TTCPConnection {
 public:
  const std::string& Host() const { return host_; }
  void SetHost(std::string host) { host_ = std::move(host); }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // Milliseconds; 0 leaves the limit to the operating system.
  int ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(int milliseconds) { connectTimeout_ = milliseconds; }
  // Milliseconds for each line read; 0 waits without limit. Applies to an
  // open connection at once.
  int ReadTimeout() const { return readTimeout_; }
  void SetReadTimeout(int milliseconds);
  platform::IPVersion IPVersion() const { return ipVersion_; }
  void SetIPVersion(platform::IPVersion version) { ipVersion_ = version; }

  // Opens the transport (made on the first call, reused after).
  virtual void ConnectToServer();

  // With the transport about to be opened: the moment from which another
  // thread may interrupt it, the connect included.
  std::function<void(platform::Transport&)> OnConnecting;
  std::function<void()> OnConnected;

 protected:
  TTCPClient(std::unique_ptr<TReply> reply, int defaultPort)
      : TTCPConnection(std::move(reply)), port_(defaultPort) {}

 private:
  std::string host_;
  int port_;
  int connectTimeout_ = 0;
  int readTimeout_ = 0;
  platform::IPVersion ipVersion_ = platform::IPVersion::IPv4;
};

}  // namespace smtp
