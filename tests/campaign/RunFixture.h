#pragma once
#include <string>

#include "campaign/MessageComposer.h"
#include "campaign/SendSettings.h"

namespace campaign::testing {

// A run's settings for a server on loopback at this port.
inline SendSettings PointAt(int port, std::string from = "me@x.cn") {
  SendSettings settings;
  settings.host = "127.0.0.1";
  settings.port = port;
  settings.fromAddress = std::move(from);
  settings.greetingName = "tester";
  return settings;
}

// A short plain message whose body names each row's address.
inline MessageTemplate Message(std::string charSet = "gb2312", std::string from = "me@x.cn") {
  MessageTemplate message;
  message.subject = "hello";
  message.body = "Hi <%mail%>";
  message.contentType = "text/plain";
  message.charSet = std::move(charSet);
  message.fromAddress = std::move(from);
  return message;
}

}  // namespace campaign::testing
