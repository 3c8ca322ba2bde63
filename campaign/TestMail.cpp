#include "campaign/TestMail.h"

#include <mutex>

#include "campaign/MailToken.h"
#include "platform/PrintableText.h"
#include "smtp/Smtp.h"

namespace campaign {

// Notes the server's last reply on the sending thread, while the client
// that heard it still lives.
class TestMail::ReplyKeeper : public RunObserver {
 public:
  smtp::TSMTP* client = nullptr;  // of the sending thread

  void RowFinished(const RunRow& /*row*/, const RowOutcome& outcome) override {
    if (client == nullptr || outcome.result != RowResult::Sent) return;
    const smtp::TReplySMTP& last = client->LastReply();
    std::string text = last.Code();
    if (last.EnhancedCode().Available()) text += ' ' + last.EnhancedCode().ReplyAsStr();
    for (const std::string& line : last.Text()) text += ' ' + line;
    const std::lock_guard<std::mutex> lock(mutex_);
    reply_ = platform::PrintableText(text);
  }
  std::string Reply() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reply_;
  }

 private:
  mutable std::mutex mutex_;
  std::string reply_;
};

TestMail::TestMail(SendSettings settings, MessageTemplate message, const std::string& tokenAddress,
                   std::string recipient, QObject* parent)
    : TestMail(std::move(settings), std::move(message), tokenAddress, RunRow{0, std::string(), std::move(recipient)},
               parent) {}

TestMail::TestMail(SendSettings settings, MessageTemplate message, const std::string& tokenAddress, RunRow row,
                   QObject* parent)
    : QObject(parent), keeper_(std::make_unique<ReplyKeeper>()) {
  row.index = 0;
  message.body = ReplaceMailToken(message.body, tokenAddress);
  // One row, one try: a test says what the server answers now.
  settings.run = RunOptions{};
  ReplyKeeper* keeper = keeper_.get();
  run_ = std::make_unique<CampaignRun>(std::vector<RunRow>{std::move(row)},
                                       std::move(settings), std::move(message), [keeper] {
                                         std::unique_ptr<smtp::TSMTP> client = NewCampaignClient();
                                         keeper->client = client.get();
                                         return client;
                                       });
  run_->SetObserver(keeper_.get());
  connect(run_.get(), &CampaignRun::RowFinished, this, &TestMail::OnRowFinished);
  connect(run_.get(), &CampaignRun::Finished, this, &TestMail::OnRunFinished);
}

TestMail::~TestMail() { run_.reset(); }

void TestMail::Start() { run_->Start(); }

void TestMail::OnRowFinished(int /*row*/, const RowOutcome& outcome) {
  // A row the run gave up before sending (a certificate or a login that
  // stops every row) still says what the user may settle.
  outcome_ = outcome;
  if (outcome.result == RowResult::NotSent) return;
  reported_ = true;
  if (outcome.result == RowResult::Sent) {
    emit Finished(true, QString::fromStdString(keeper_->Reply()));
  } else {
    emit Finished(false, ReasonDetail(outcome.reason));
  }
}

// A run that ended before the row (no server set, a refused login).
void TestMail::OnRunFinished(const RunEnd& end) {
  if (!reported_) emit Finished(false, end.reason);
  reported_ = true;
}

}  // namespace campaign
