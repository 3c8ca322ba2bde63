#pragma once
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "campaign/CampaignRun.h"
#include "campaign/MessageComposer.h"
#include "campaign/SendSettings.h"

namespace campaign {

// 发送测试邮件: the campaign's message, its token replaced by the user's
// own address, sent to one address through the same run, client and
// settings as a campaign, on a thread of its own. Nothing of the recipient
// list or the logs is involved.
class TestMail : public QObject {
  Q_OBJECT

 public:
  // `tokenAddress` (UTF-8) stands for "<%mail%>"; `recipient` is where the
  // message goes, as the list would hold it (code page bytes).
  TestMail(SendSettings settings, MessageTemplate message, const std::string& tokenAddress, std::string recipient,
           QObject* parent = nullptr);
  // The same, the message merged with a row of the list (its name and
  // values); `row.address` is where it goes.
  TestMail(SendSettings settings, MessageTemplate message, const std::string& tokenAddress, RunRow row,
           QObject* parent = nullptr);
  ~TestMail() override;

  void Start();
  // The row's outcome once Finished came; a run that ended before the row
  // leaves it without a reason.
  const RowOutcome& Outcome() const { return outcome_; }

 signals:
  // `reply` is the server's answer to the message ("250 2.0.0 Ok: queued
  // as ..."), or the reason it was refused or never reached the server.
  void Finished(bool sent, const QString& reply);

 private:
  class ReplyKeeper;

  void OnRowFinished(int row, const RowOutcome& outcome);
  void OnRunFinished(const RunEnd& end);

  std::unique_ptr<ReplyKeeper> keeper_;
  std::unique_ptr<CampaignRun> run_;
  bool reported_ = false;
  RowOutcome outcome_;
};

}  // namespace campaign
