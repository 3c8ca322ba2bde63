#pragma once
#include <QDialog>
#include <QTextBrowser>
#include <functional>

class QLabel;
class QPushButton;
class QTabWidget;

#include "campaign/MessagePreview.h"

namespace campaign {

// Shows HTML without fetching anything: a message's remote images would
// tell the sender's tracker that the message was opened, and a preview
// must not wait on the network.
class OfflineTextBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;
};

// 预览: one row's message as its reader will show it. Object names:
// PreviewFrom, PreviewTo, PreviewSubject (labels), PreviewHtml (the
// rendered HTML), PreviewPlain (the plain-text alternative),
// PreviewAttachments (name and size per file), PreviewSize (bytes on the
// wire). With rows to go through: PreviewPrevious (上一个), PreviewNext
// (下一个) and PreviewPosition ("第 2 / 5 个").
class PreviewDialog : public QDialog {
  Q_OBJECT

 public:
  PreviewDialog(const MessagePreview& preview, QWidget* parent = nullptr);
  // The message of row `position` (0 first) of `count`, made when shown; a
  // row whose message cannot be made shows why instead.
  using PreviewSource = std::function<MessagePreview(int position)>;
  PreviewDialog(PreviewSource source, int count, int first, QWidget* parent = nullptr);

  int Position() const { return position_; }
  void ShowPosition(int position);

 private:
  void Build();
  void Show(const MessagePreview& preview);

  PreviewSource source_;
  int count_ = 1;
  int position_ = 0;
  QLabel* from_ = nullptr;
  QLabel* to_ = nullptr;
  QLabel* subject_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* place_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace campaign
