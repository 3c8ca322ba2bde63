/*
 * Builds the preview window and fills it from a MessagePreview: the From, To and Subject labels,
 * one tab for each body form plus an attachment list, and the size on the wire. Build makes the
 * fixed parts once, and Show replaces the tabs on every call. Given a PreviewSource, the dialog
 * also gets previous and next buttons and a position label. ShowPosition then asks the source for
 * the message at the clamped position and shows an error text in the plain tab when making it
 * throws.
 */
#include "app/campaign/PreviewDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>
#include <stdexcept>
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
  // Selectable, so an address or a subject can be copied out of the header.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QWidget* Attachments(const MessagePreview& preview, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QStringLiteral("PreviewAttachments"));
  for (const AttachmentFile& file : preview.attachments) {
    // Four spaces separate the file's name from its formatted size.
    list->addItem(QStringLiteral("%1    %2").arg(file.fileName, FormatFileSize(file.size)));
  }
  // With no files the list holds a single 无附件 entry, while the tab caption still counts 0.
  if (preview.attachments.empty()) list->addItem(QStringLiteral("（无附件）"));
  return list;
}

}  // namespace

// Every resource request gets an empty QVariant, so no image or style sheet the HTML names is
// loaded from any source, local files included.
QVariant OfflineTextBrowser::loadResource(int /*type*/, const QUrl& /*name*/) { return {}; }

PreviewDialog::PreviewDialog(const MessagePreview& preview, QWidget* parent) : QDialog(parent) {
  Build();
  Show(preview);
}

// source_ and count_ are set before Build runs, which is what lets Build add the stepping row;
// first is clamped by ShowPosition.
PreviewDialog::PreviewDialog(PreviewSource source, int count, int first, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), count_(count) {
  Build();
  ShowPosition(first);
}

void PreviewDialog::Build() {
  setObjectName(QStringLiteral("PreviewDialog"));
  setWindowTitle(QStringLiteral("预览"));
  auto* header = new QFormLayout;
  from_ = HeaderLabel("PreviewFrom", {}, this);
  to_ = HeaderLabel("PreviewTo", {}, this);
  subject_ = HeaderLabel("PreviewSubject", {}, this);
  header->addRow(QStringLiteral("发件人："), from_);
  header->addRow(QStringLiteral("收件人："), to_);
  header->addRow(QStringLiteral("主题："), subject_);

  tabs_ = new QTabWidget(this);
  size_ = HeaderLabel("PreviewSize", {}, this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addWidget(tabs_, 1);
  layout->addWidget(size_);
  // Only the row-stepping constructor sets source_, so the single-message form never creates
  // previous_, next_ or place_, and ShowPosition returns before touching them.
  if (source_) {
    auto* steps = new QHBoxLayout;
    previous_ = new QPushButton(QStringLiteral("上一个"), this);
    previous_->setObjectName(QStringLiteral("PreviewPrevious"));
    next_ = new QPushButton(QStringLiteral("下一个"), this);
    next_->setObjectName(QStringLiteral("PreviewNext"));
    place_ = HeaderLabel("PreviewPosition", {}, this);
    // Neither button becomes the dialog's default, so Enter does not step through rows.
    for (QPushButton* button : {previous_, next_}) button->setAutoDefault(false);
    // A step past either end is clamped in ShowPosition.
    connect(previous_, &QPushButton::clicked, this, [this] { ShowPosition(position_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPosition(position_ + 1); });
    steps->addWidget(previous_);
    steps->addWidget(next_);
    steps->addWidget(place_, 1);
    layout->addLayout(steps);
  }
  layout->addWidget(buttons);
  resize(720, 560);
}

void PreviewDialog::ShowPosition(int position) {
  // With no rows the dialog keeps its blank labels and empty tab area.
  if (!source_ || count_ < 1) return;
  // For example, with count 5, position 7 becomes 4: next is disabled because 5 < 5 fails, and the
  // label reads 第 5 / 5 个.
  position_ = std::clamp(position, 0, count_ - 1);
  previous_->setEnabled(position_ > 0);
  next_->setEnabled(position_ + 1 < count_);
  place_->setText(QStringLiteral("第 %1 / %2 个").arg(position_ + 1).arg(count_));
  try {
    Show(source_(position_));
  } catch (const std::exception& error) {
    MessagePreview failed;
    failed.plainText = QStringLiteral("无法生成这一行的邮件：") + QString::fromUtf8(error.what());
    Show(failed);
  }
}

void PreviewDialog::Show(const MessagePreview& preview) {
  from_->setText(preview.from);
  to_->setText(preview.to);
  subject_->setText(preview.subject);
  // removeTab does not delete the page widget, so each old page is deleted here to avoid piling up
  // children of the dialog.
  while (tabs_->count() > 0) {
    QWidget* page = tabs_->widget(0);
    tabs_->removeTab(0);
    delete page;
  }
  // The HTML tab appears only for a non-empty html; the plain-text and attachment tabs are always
  // added.
  if (!preview.html.isEmpty()) {
    auto* html = new OfflineTextBrowser(this);
    html->setObjectName(QStringLiteral("PreviewHtml"));
    // Clicking a link does not navigate inside the browser.
    html->setOpenLinks(false);
    html->setHtml(preview.html);
    tabs_->addTab(html, QStringLiteral("HTML"));
  }
  auto* plain = new QPlainTextEdit(preview.plainText, this);
  plain->setObjectName(QStringLiteral("PreviewPlain"));
  plain->setReadOnly(true);
  tabs_->addTab(plain, QStringLiteral("纯文本"));
  tabs_->addTab(Attachments(preview, this), QStringLiteral("附件 (%1)").arg(preview.attachments.size()));
  size_->setText(QStringLiteral("发送大小：%1").arg(FormatFileSize(preview.wireSize)));
}

}  // namespace campaign
