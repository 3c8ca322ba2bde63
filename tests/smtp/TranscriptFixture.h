#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ScriptedTransport.h"
#include "SmtpFixture.h"

namespace smtptest {

using support::ScriptedServer;

// A client whose connections go to a scripted peer in memory: transcripts
// to the byte, without sockets.
class TranscriptFixture : public SmtpFixture {
 public:
  void Play(std::vector<SmtpScript> connections) {
    peer = std::make_shared<ScriptedServer>(std::move(connections));
    client.SetHost("mail.example.test");
    client.SetTransportFactory(ScriptedServer::Factory(peer));
  }

  void TearDown() override {
    SmtpFixture::TearDown();
    if (!peer) return;
    for (const std::string& mismatch : peer->Mismatches()) ADD_FAILURE() << mismatch;
  }

  std::shared_ptr<ScriptedServer> peer;
};

}  // namespace smtptest
