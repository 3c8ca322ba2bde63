#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/SendSettings.h"

class QAbstractButton;
class QTreeView;
class QWidget;

namespace recipients {
class TRecipientList;
}

namespace campaign {

class CampaignSender;
class TestMail;

// The buttons that show what a campaign would send before it goes.
struct LookButtons {
  QAbstractButton* preview = nullptr;     // PreviewButton
  QAbstractButton* testMail = nullptr;    // TestMailButton
  QAbstractButton* exportEml = nullptr;   // ExportEmlButton
};

// 预览, 发送测试邮件 and 导出 .eml: they read the list and the sender's
// snapshots and change neither the rows nor the logs. While a campaign
// runs they are disabled, as the send button is.
class LookBeforeSend : public QObject {
  Q_OBJECT

 public:
  LookBeforeSend(CampaignSender& sender, const recipients::TRecipientList& list, QTreeView* listView,
                 LookButtons buttons, QWidget* window);
  ~LookBeforeSend() override;

  // Asks for the folder the .eml files go into (empty: cancelled); the
  // default is the desktop's folder dialog. Tests put in their own.
  using FolderChooser = std::function<QString(QWidget* parent)>;
  void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

  void Preview();
  void SendTestMail();
  void ExportEmlFiles();

 signals:
  // A test mail failed on something the user may settle for the next
  // attempt; the window asks in place of the failure's box.
  void ServerQuestion(const campaign::RowOutcome& outcome, const campaign::SendSettings& settings);

 private:
  std::optional<RunRow> SelectedRow() const;
  std::vector<RunRow> RowsToExport() const;
  RunRow RowAt(int index) const;
  void OnTestFinished(bool sent, const QString& reply);
  void UpdateButtons();

  CampaignSender& sender_;
  const recipients::TRecipientList& list_;
  QTreeView* listView_;
  LookButtons buttons_;
  QWidget* window_;
  FolderChooser chooseFolder_;
  QPointer<TestMail> test_;
  SendSettings testSettings_;  // what the test mail under way was sent with
};

}  // namespace campaign
