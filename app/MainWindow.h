#pragma once
#include <QMainWindow>
#include <QString>
#include <memory>
#include <vector>

#include "app/AboutBox.h"
#include "app/SettingsFile.h"
#include "campaign/CampaignRun.h"
#include "mail/Message.h"
#include "recipients/RecipientList.h"
#include "smtp/Smtp.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeView;

namespace campaign {
struct SendSettings;
class CampaignSender;
class ContentPanel;
class LookBeforeSend;
class RunHistory;
class RunJournal;
class RunOptionsBox;
}  // namespace campaign
namespace recipients {
class FileChooser;
class LogCommands;
class RecipientCommands;
class SendLogView;
class TfrmImportFromDB;
}  // namespace recipients

namespace app {

class DelayedSave;
class Draft;
class LinkLabel;
class ServerTrust;
class SettingsTab;

// What tests replace in the main window.
struct MainWindowOptions {
  QString settingsPath;                        // empty: where platform::AppDataLocation puts it
  recipients::FileChooser* chooser = nullptr;  // null: the desktop's file dialogs
  ShellOpener shellOpen;                       // empty: the desktop's browser and mail program
  QString journalPath;                         // empty: the campaign journal in the user's data folder
};

// The main window: banner, the send tab (recipient list and content
// panel), the settings tab, the log tab; and for the whole run the
// recipient rows, the SMTP client and the message. Creating it reads the
// settings file and opens at the shape it stored (app/WindowShape);
// destroying it writes both.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  using Options = MainWindowOptions;

  explicit TfrmMain(Options options = Options(), QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The windows made after this one at start-up.
  void SetImportDialog(recipients::TfrmImportFromDB* dialog);
  void SetAboutBox(TFrmAbout* about) { about_ = about; }

  recipients::TRecipientList& Recipients() { return recipients_; }
  mail::TMessage& MailMessage() { return mailMessage_; }
  campaign::ContentPanel& Content() { return *content_; }
  QTreeView& ListView() { return *listView_; }
  recipients::RecipientCommands& Commands() { return *commands_; }
  recipients::SendLogView& SuccessList() { return *successList_; }
  recipients::SendLogView& FailList() { return *failList_; }
  const SettingsFields& Settings() const { return fields_; }
  // The settings tab's values now, for work that must not touch widgets.
  campaign::ConnectionSettings ConnectionSnapshot() const;
  const SettingsFile& SettingsStore() const { return settings_; }
  const ShellOpener& ShellOpen() const { return shellOpen_; }
  campaign::CampaignSender& Sender() { return *sender_; }
  // 预览, 发送测试邮件 and 导出 .eml.
  campaign::LookBeforeSend& LookBeforeSend() { return *lookBeforeSend_; }
  campaign::RunOptionsBox& RunOptions() { return *runOptions_; }

  // At start-up: a campaign the program did not live to finish is offered
  // for 继续.
  void OfferToResume();
  // At start-up, before that: the list and the message as the last
  // session left them; from then on they are kept as they change.
  void RestoreDraft();

  // How long after a change of a setting it is written.
  static constexpr int kSaveDelayMs = 500;

 public slots:
  void RzLinkClick();  // 使用说明
  void RzAboutClick();
  void RzToolButton9Click();   // 从数据库导入
  void RzToolButton10Click();  // 发送邮件
  void ShowAddressCount();
  // 重发失败的地址: the rows replace the list and a campaign to them starts.
  void ResendRows(std::vector<campaign::RunRow> rows);

  // The campaign over the checked rows.
  void SendToCheckedRecipients();
  int PrepareCheckedRecipients();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ExportFailureReasons();
  // The settings tab as a run reads it, field by field, by the same rules
  // as the command line reads Setup.ini.
  campaign::SendSettings RunSettings() const;
  void FormCreate();
  void FormDestroy();
  void KeepWhatChanges();
  // Setup.ini from the fields and the run options; throws as
  // SettingsFile::Write does.
  void WriteSettings();
  void SetUpMessage();

  QWidget* BuildBanner();
  QWidget* BuildSendTab();
  QWidget* BuildListPanel(QWidget* parent);
  QToolBar* BuildListToolbar(QWidget* parent);
  QWidget* BuildSettingsTab();
  QWidget* BuildLogTab();
  QWidget* BuildLogSection(QWidget* parent, const QString& caption, recipients::SendLogView* log,
                           const char* saveName, const char* writeBackName, const char* clearName);

  std::unique_ptr<recipients::FileChooser> ownChooser_;
  recipients::FileChooser* chooser_ = nullptr;
  ShellOpener shellOpen_;
  SettingsFile settings_;
  SettingsFields fields_;

  recipients::TRecipientList recipients_;
  mail::TMessage mailMessage_;

  QTabWidget* pages_ = nullptr;
  SettingsTab* settingsTab_ = nullptr;
  LinkLabel* bannerLink_ = nullptr;
  QTreeView* listView_ = nullptr;
  QLabel* countLabel_ = nullptr;
  campaign::ContentPanel* content_ = nullptr;
  recipients::SendLogView* successList_ = nullptr;
  recipients::SendLogView* failList_ = nullptr;
  recipients::RecipientCommands* commands_ = nullptr;
  recipients::LogCommands* logCommands_ = nullptr;
  recipients::TfrmImportFromDB* importDialog_ = nullptr;
  TFrmAbout* about_ = nullptr;
  campaign::RunOptionsBox* runOptions_ = nullptr;
  // What adds, removes or replaces rows: waits for a campaign's end.
  std::vector<QWidget*> rowChangers_;
  std::unique_ptr<campaign::RunJournal> journal_;
  std::unique_ptr<campaign::RunHistory> history_;  // outlives the sender, which records into it
  std::unique_ptr<campaign::CampaignSender> sender_;
  campaign::LookBeforeSend* lookBeforeSend_ = nullptr;
  ServerTrust* trust_ = nullptr;
  std::unique_ptr<DelayedSave> settingsSave_;
  Draft* draft_ = nullptr;
};

}  // namespace app
