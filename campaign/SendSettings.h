#pragma once
#include <string>

#include "smtp/ExplicitTlsClient.h"

namespace campaign {

// A server that stops answering fails its row after these limits. The
// read limit is the longer one: a server may scan the message before it
// answers the final ".", and a row given up on there may in fact have been
// delivered.
inline constexpr int kConnectLimitMs = 30000;
inline constexpr int kReadLimitMs = 60000;

// How a run paces itself, retries and spreads its rows over connections.
// The defaults are the plain behaviour: no retry, no pacing, one
// connection per row, one row after the other.
struct RunOptions {
  int retries = 0;            // extra rounds for rows that failed for a while
  int retryPauseMs = 30000;   // pause before the first extra round; doubles each round
  int perMinute = 0;          // messages per minute; 0 is no limit
  int perHour = 0;            // messages per hour; 0 is no limit
  int connections = 1;        // rows sent at once, 1 to kMaxConnections
  bool reuseSession = false;  // several messages per connection, RSET between
  static constexpr int kMaxConnections = 16;

  bool operator==(const RunOptions&) const = default;
};

// A snapshot of the settings fields a row reads: plain values, taken from
// the window on the GUI thread and handed to the run.
struct SendSettings {
  std::string host;
  int port = 25;
  smtp::TUseTLS security = smtp::TUseTLS::utNoTLSSupport;
  std::string user;
  std::string password;
  std::string fromAddress;
  std::string fromName;  // UTF-8, as the message's texts
  std::string greetingName;  // empty: the local host name
  RunOptions run;
  int connectLimitMs = kConnectLimitMs;
  int readLimitMs = kReadLimitMs;
  std::string tlsCaFile;  // issuers trusted besides the system's; empty: none
  bool traceEveryRow = false;  // the dialogue of rows sent too, not only of the others
  // "SHA256:AB:CD:..." of a certificate trusted though no trusted issuer
  // vouches for it (a company's own server); empty: none.
  std::string tlsPinnedFingerprint;
  // A login may cross without encryption. The command line refuses it
  // unless told otherwise.
  bool allowPlainLogin = true;
};

}  // namespace campaign
