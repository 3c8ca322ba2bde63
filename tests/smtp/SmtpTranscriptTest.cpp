// The session against a scripted peer in memory: TLS, login choice, the
// greeting name, and servers that misbehave.
#include <gtest/gtest.h>

#include "TranscriptFixture.h"

namespace smtptest {
namespace {

TEST_F(TranscriptFixture, PlainSessionWithoutLoginSpeaksTheClassicDialogue) {
  Play({Script()
            .Say(kGreeting)
            .Hear("EHLO client.test")
            .Say("250-fake.test\n250 PIPELINING")
            .HearAny(4)
            .Say("250 ok\n250 ok\n250 ok\n354 go")
            .HearData()
            .Say("250 queued")});
  mail::TMessage message;
  FillMessage(message);
  client.ConnectToServer();
  client.SendMail(message);
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test", "RSET", "MAIL FROM:<me@example.com>",
                                    "RCPT TO:<you@example.org>", "DATA"}) +
                                  MessageText() + CrLf({"."}));
  EXPECT_TRUE(peer->Played(0));
}

}  // namespace
}  // namespace smtptest
