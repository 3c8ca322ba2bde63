/*
 * Opens the transport to host and port, calling OnConnecting before Open and OnConnected after.
 */
#include "smtp/TcpClient.h"

namespace smtp {

void TTCPClient::SetReadTimeout(int milliseconds) {
  readTimeout_ = milliseconds;
  // A negative value reaches the transport as 0, meaning no limit.
  if (HasTransport()) Transport().SetReadTimeout(milliseconds > 0 ? milliseconds : 0);
}

void TTCPClient::ConnectToServer() {
  platform::Transport& transport = TransportCreatedOnce();
  ResetStep();
  if (OnConnecting) OnConnecting(transport);
  transport.Open(host_, port_, connectTimeout_ > 0 ? connectTimeout_ : 0, ipVersion_);
  transport.SetReadTimeout(readTimeout_ > 0 ? readTimeout_ : 0);
  if (OnConnected) OnConnected();
}

}  // namespace smtp
