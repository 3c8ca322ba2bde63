#pragma once
#include <QDialog>
#include <QTextBrowser>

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
// wire).
class PreviewDialog : public QDialog {
  Q_OBJECT

 public:
  PreviewDialog(const MessagePreview& preview, QWidget* parent = nullptr);
};

}  // namespace campaign
