#pragma once
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

namespace campaign {
class SuppressionSink;
}  // namespace campaign

namespace mailbox {
class MailboxCheck;
struct CheckProgress;
struct CheckOutcome;
}  // namespace mailbox

namespace app {

// 收取退信 on the log tab: reads the sending mailbox (the account from
// Setup.ini) on a thread of its own, shows the progress, can be cancelled,
// and lists what it found with the summary. The window never waits on the
// network: the thread reports through queued calls.
class MailboxCheckPanel : public QWidget {
  Q_OBJECT
 public:
  // `settingsPath` gives Setup.ini's path when the button is pressed.
  MailboxCheckPanel(std::function<QString()> settingsPath, QWidget* parent = nullptr);
  ~MailboxCheckPanel() override;

  // Whether a check is under way.
  bool Running() const { return worker_.joinable(); }

 signals:
  void Finished(const QString& summary);

 private:
  void Start();
  void Cancel();
  void ShowSuppressionList();
  void ShowProgress(const QString& folder, int done, int total);
  void ShowOutcome(const QString& text, bool complete);

  std::function<QString()> settingsPath_;
  QPushButton* start_;
  QPushButton* cancel_;
  QLabel* status_;
  QPlainTextEdit* findings_;
  std::unique_ptr<campaign::SuppressionSink> list_;
  std::unique_ptr<mailbox::MailboxCheck> check_;
  std::thread worker_;
};

}  // namespace app
