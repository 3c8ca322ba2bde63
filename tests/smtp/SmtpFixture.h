#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeSmtpServer.h"
#include "mail/LineSink.h"
#include "mail/Message.h"
#include "mail/MessageWriter.h"
#include "platform/LocalClock.h"
#include "platform/System.h"
#include "smtp/Smtp.h"
#include "smtp/SmtpErrors.h"

namespace smtptest {

using support::CrLf;
using support::FakeSmtpServer;
using support::SmtpScript;

inline constexpr const char* kGreeting = "220 fake.test ESMTP";
inline constexpr const char* kEhloAuthPipelining = "250-fake.test greets client.test\n250-AUTH LOGIN PLAIN\n250 PIPELINING";
inline constexpr const char* kEhloPlain = "250-fake.test\n250 SIZE 1000000";
inline constexpr const char* kHeloName = "client.test";

// A client pointed at a fake server, with time limits so that a broken
// exchange fails the test instead of hanging it, on a fixed clock so that
// the message text is known to the byte.
class SmtpFixture : public testing::Test {
 public:
  SmtpFixture()
      : clock_(platform::LocalDateTime{2026, 12, 15, 2, 11, 22, 33}, 480), system_(platform::LocaleId{}, &clock_) {
    client.SetHeloName(kHeloName);
    client.SetReadTimeout(3000);
    client.SetConnectTimeout(3000);
  }

  void Start(std::vector<SmtpScript> scripts) {
    server = std::make_unique<FakeSmtpServer>(std::move(scripts));
    client.SetHost("127.0.0.1");
    client.SetPort(server->Port());
  }

  // Closes the client's side and waits for the server to have recorded
  // everything; gives what the client sent on connection `index`.
  std::string Sent(std::size_t index = 0) {
    client.DisconnectFromServer(false);
    EXPECT_TRUE(server->Finish()) << "the server's script did not end, or the client strayed from it";
    return server->Received(index);
  }

  void TearDown() override {
    if (!server) return;
    for (const std::string& mismatch : server->Mismatches()) ADD_FAILURE() << mismatch;
  }

  // The campaign's message: an ASCII sender, one bare recipient, a body
  // with a line the writer must stuff.
  static void FillMessage(mail::TMessage& message, const std::string& to = "you@example.org") {
    message.From().SetName("Sender");
    message.From().SetAddress("me@example.com");
    message.Recipients().SetAddressListText(to);
    message.SetSubject("Hello");
    message.SetContentType("text/plain");
    message.SetBodyText("Hi there\r\n.hidden dot\r\nbye");
  }

  // What the writer puts between DATA and "." for FillMessage's message.
  static std::string MessageText(const std::string& to = "you@example.org") {
    return CrLf({"From: \"Sender\" <me@example.com>", "Subject: Hello", "To: " + to, "Content-Type: text/plain",
                 "Date: Tue, 15 Dec 2026 11:22:33 +0800", "", "Hi there", "..hidden dot", "bye", ""});
  }

  platform::FixedClock clock_;
  platform::ScopedSystem system_;
  smtp::TSMTP client;
  std::unique_ptr<FakeSmtpServer> server;
};

// Runs `action` and gives the ESMTPReplyError it raised; fails the test
// when it raised nothing.
template <typename Action>
smtp::ESMTPReplyError ReplyErrorOf(Action&& action) {
  try {
    action();
  } catch (const smtp::ESMTPReplyError& e) {
    return e;
  }
  ADD_FAILURE() << "no ESMTPReplyError";
  return smtp::ESMTPReplyError("", 0, smtp::TSMTPEnhancedCode());
}

}  // namespace smtptest
