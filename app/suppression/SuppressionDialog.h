#pragma once
#include <QDialog>

class QLineEdit;
class QTableWidget;

namespace campaign {
class SuppressionList;
}

namespace app::suppression {

// 退订与退信名单: the addresses no campaign sends to, to look at, search,
// add to, remove from, import and export as CSV; and the messages that may
// be unsubscribes or bounces, waiting for the user's 加入名单 or 忽略.
// Widgets only: every rule is the list's.
class SuppressionDialog : public QDialog {
  Q_OBJECT

 public:
  SuppressionDialog(campaign::SuppressionList& list, QWidget* parent = nullptr);

  // What the buttons do, for the buttons and for tests.
  void AddAddress(const QString& address);
  void RemoveSelected();
  void ImportFile(const QString& path);
  void ExportFile(const QString& path);
  void DecidePending(bool add);
  void Refresh();

 private:
  void Add();
  void Import();
  void Export();

  campaign::SuppressionList& list_;
  QLineEdit* search_ = nullptr;
  QTableWidget* entries_ = nullptr;
  QTableWidget* pending_ = nullptr;
};

}  // namespace app::suppression
