#include "app/campaign/PreviewDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace campaign {

namespace {

QLabel* HeaderLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);  // a subject is text, never markup
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QWidget* Attachments(const MessagePreview& preview, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QStringLiteral("PreviewAttachments"));
  for (const AttachmentFile& file : preview.attachments) {
    list->addItem(QStringLiteral("%1    %2").arg(file.fileName, FormatFileSize(file.size)));
  }
  if (preview.attachments.empty()) list->addItem(QStringLiteral("（无附件）"));
  return list;
}

}  // namespace

QVariant OfflineTextBrowser::loadResource(int /*type*/, const QUrl& /*name*/) { return {}; }

PreviewDialog::PreviewDialog(const MessagePreview& preview, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PreviewDialog"));
  setWindowTitle(QStringLiteral("预览"));
  auto* header = new QFormLayout;
  header->addRow(QStringLiteral("发件人："), HeaderLabel("PreviewFrom", preview.from, this));
  header->addRow(QStringLiteral("收件人："), HeaderLabel("PreviewTo", preview.to, this));
  header->addRow(QStringLiteral("主题："), HeaderLabel("PreviewSubject", preview.subject, this));

  auto* tabs = new QTabWidget(this);
  if (!preview.html.isEmpty()) {
    auto* html = new OfflineTextBrowser(this);
    html->setObjectName(QStringLiteral("PreviewHtml"));
    html->setOpenLinks(false);
    html->setHtml(preview.html);
    tabs->addTab(html, QStringLiteral("HTML"));
  }
  auto* plain = new QPlainTextEdit(preview.plainText, this);
  plain->setObjectName(QStringLiteral("PreviewPlain"));
  plain->setReadOnly(true);
  tabs->addTab(plain, QStringLiteral("纯文本"));
  tabs->addTab(Attachments(preview, this), QStringLiteral("附件 (%1)").arg(preview.attachments.size()));

  auto* size = HeaderLabel("PreviewSize", QStringLiteral("发送大小：%1").arg(FormatFileSize(preview.wireSize)), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addWidget(tabs, 1);
  layout->addWidget(size);
  layout->addWidget(buttons);
  resize(720, 560);
}

}  // namespace campaign
