/*
 * Builds the message side of the main window: a caption strip, a toolbar with the send, pause,
 * stop and look-ahead buttons, the subject, content type, charset, receipt and body fields, the
 * attachment list with its unsubscribe and per-row column controls, and the progress area.
 * Template gathers all fields into one MessageTemplate and ShowTemplate writes one back, so saving
 * a template, loading one and restoring a campaign all use the same pair. The attachments live in
 * attachmentFiles_, and the list widget is rebuilt from it after every change, so a row of the
 * widget is always the index of the same file. The column menus and the attachment column combo
 * ask fieldSource_ for the recipient list's columns each time they are shown or refilled.
 */
#include "app/campaign/ContentPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "app/campaign/PanelIcons.h"
#include "campaign/MergeTemplate.h"
#include "campaign/TemplateFile.h"
#include "mail/MimeContent.h"
#include "platform/System.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "platform/FileReplacement.h"
#include "app/recipients/FileChooser.h"

namespace campaign {

namespace {

// QFile::encodeName turns the Qt path into the local 8-bit file name encoding that the platform
// file calls take.
std::string LocalPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

// The memo keeps its lines apart with LF; the body's bytes use CR LF.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The next search starts after the inserted text, so a replacement that itself holds the pattern
  // is not matched again: "a\nb" with LF to CR LF becomes "a\r\nb", and the search then resumes
  // past the "\r\n" instead of finding its LF.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Not auto-default, so focusing one of these buttons never makes it the default button that Enter
// would press.
QPushButton* NewButton(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// The buddy ties the label to the field it names, for focus and accessibility.
QLabel* NewLabel(const QString& text, QWidget* parent, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

QWidget* NewStrip(const char* name, QWidget* parent) {
  auto* strip = new QWidget(parent);
  strip->setObjectName(QString::fromLatin1(name));
  return strip;
}

}  // namespace

// Only the fields area gets a stretch factor, so the caption, toolbar, attachments and progress
// keep their height and a taller window goes entirely to the body.
ContentPanel::ContentPanel(recipients::FileChooser* chooser, QWidget* parent) : QWidget(parent), chooser_(chooser) {
  setObjectName(QStringLiteral("RzPanel3"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* caption = NewCaptionStrip(QStringLiteral("邮件内容"), this);
  caption->setObjectName(QStringLiteral("RzPanel4"));
  layout->addWidget(caption);
  layout->addWidget(BuildToolbar());
  layout->addWidget(BuildFields(), 1);
  layout->addWidget(BuildAttachments());
  layout->addWidget(BuildProgress());
}

// The colours are set through the palette, and autoFillBackground is needed for the Window colour
// to be painted behind the text at all.
QLabel* ContentPanel::NewCaptionStrip(const QString& caption, QWidget* parent) {
  auto* strip = new QLabel(caption, parent);
  strip->setFixedHeight(20);
  strip->setIndent(6);
  strip->setAutoFillBackground(true);
  QPalette colours = strip->palette();
  colours.setColor(QPalette::Window, QColor(213, 222, 236));
  colours.setColor(QPalette::WindowText, QColor(30, 45, 80));
  strip->setPalette(colours);
  QFont bold = strip->font();
  bold.setBold(true);
  strip->setFont(bold);
  return strip;
}

QWidget* ContentPanel::BuildToolbar() {
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("RzToolbar2"));
  toolbar->setMovable(false);
  toolbar->setIconSize(QSize(16, 16));
  // The send button is created enabled; the pause and stop buttons below start disabled and only
  // the window turns them on.
  sendButton_ = new QToolButton(toolbar);
  sendButton_->setObjectName(QStringLiteral("RzToolButton10"));
  sendButton_->setIcon(SendIcon());
  sendButton_->setText(QStringLiteral("发送邮件"));
  sendButton_->setToolTip(QStringLiteral("发送"));
  sendButton_->setAccessibleName(QStringLiteral("发送邮件"));
  sendButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolbar->addWidget(sendButton_);
  // Only a run under way can be stopped or paused; the window enables them.
  const auto runButton = [toolbar](const char* name, const QString& caption) {
    auto* button = new QToolButton(toolbar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setEnabled(false);
    toolbar->addWidget(button);
    return button;
  };
  pauseButton_ = runButton("PauseSendButton", QStringLiteral("暂停"));
  stopButton_ = runButton("StopSendButton", QStringLiteral("停止"));
  // What a campaign would send, looked at before it goes; the window wires them.
  toolbar->addSeparator();
  // Unlike runButton these stay enabled; nothing is connected to them here, and their clicks are
  // left for the window to wire.
  const auto lookButton = [toolbar](const char* name, const QString& caption) {
    auto* button = new QToolButton(toolbar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    toolbar->addWidget(button);
    return button;
  };
  previewButton_ = lookButton("PreviewButton", QStringLiteral("预览"));
  testMailButton_ = lookButton("TestMailButton", QStringLiteral("发送测试邮件"));
  exportEmlButton_ = lookButton("ExportEmlButton", QStringLiteral("导出 .eml"));
  return toolbar;
}

// Only the object name and the accessible name are set; the caller places the edit and gives it
// its visible label.
QLineEdit* ContentPanel::NewEdit(const char* name, const QString& label) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAccessibleName(label);
  return edit;
}

QWidget* ContentPanel::BuildFields() {
  auto* fields = new QWidget(this);
  auto* grid = new QGridLayout(fields);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);

  subject_ = NewEdit("RzEdit6", QStringLiteral("邮件标题"));
  contentType_ = NewEdit("RzEdit7", QStringLiteral("内容类型"));
  contentType_->setText(QStringLiteral("text/html"));
  // 自动 lets the content choose (GB2312, GBK, UTF-8); a named charset is
  // used whenever it holds the text. The edit behind the list is the field.
  auto* charSets = new QComboBox(this);
  charSets->setObjectName(QStringLiteral("ComboCharSet"));
  charSets->setEditable(true);
  charSets->setInsertPolicy(QComboBox::NoInsert);
  charSets->addItems({AutomaticCharset(), QStringLiteral("gb2312"), QStringLiteral("gbk"), QStringLiteral("utf-8"),
                      QStringLiteral("big5")});
  // charSet_ is the combo's own line edit, so Template and ShowTemplate read and write whatever is
  // typed or picked, not the selected index.
  charSet_ = charSets->lineEdit();
  charSet_->setObjectName(QStringLiteral("RzEdit9"));
  charSet_->setAccessibleName(QStringLiteral("字符集"));
  charSets->setCurrentIndex(0);
  receipt_ = new QCheckBox(QStringLiteral("请求收条"), this);
  receipt_->setObjectName(QStringLiteral("RzCheckBox1"));
  receiptAddress_ = NewEdit("RzEdit8", QStringLiteral("收条回复地址"));

  grid->addWidget(NewLabel(QStringLiteral("邮件标题"), fields, subject_), 0, 0);
  grid->addWidget(subject_, 0, 1, 1, 3);
  grid->addWidget(NewLabel(QStringLiteral("内容类型"), fields, contentType_), 1, 0);
  grid->addWidget(contentType_, 1, 1);
  grid->addWidget(NewLabel(QStringLiteral("字符集"), fields, charSets), 1, 2);
  grid->addWidget(charSets, 1, 3);
  grid->addWidget(receipt_, 2, 0);
  grid->addWidget(NewLabel(QStringLiteral("收条回复地址"), fields, receiptAddress_), 2, 1, Qt::AlignRight);
  grid->addWidget(receiptAddress_, 2, 2, 1, 2);

  body_ = new QPlainTextEdit(fields);
  body_->setObjectName(QStringLiteral("RzMemo2"));
  body_->setAccessibleName(QStringLiteral("邮件内容"));
  body_->setLineWrapMode(QPlainTextEdit::NoWrap);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* bodyButtons = new QVBoxLayout;
  bodyButtons->addWidget(NewLabel(QStringLiteral("邮件内容"), fields, body_));
  auto* load = NewButton("RzBitBtn1", QStringLiteral("导入"), fields);
  load->setIcon(OpenFileIcon());
  auto* save = NewButton("RzBitBtn2", QStringLiteral("另存"), fields);
  save->setIcon(SaveFileIcon());
  insertField_ = new QToolButton(fields);
  insertField_->setObjectName(QStringLiteral("InsertFieldButton"));
  insertField_->setText(QStringLiteral("插入字段"));
  insertField_->setToolTip(QStringLiteral("在光标处插入收件人列表中的一列，发送时换成每个收件人自己的内容"));
  insertField_->setPopupMode(QToolButton::InstantPopup);
  auto* fieldMenu = new QMenu(insertField_);
  fieldMenu->setObjectName(QStringLiteral("InsertFieldMenu"));
  insertField_->setMenu(fieldMenu);
  // The menu is rebuilt each time it opens, so it always offers the recipient list's current
  // columns without being told when they change.
  connect(fieldMenu, &QMenu::aboutToShow, this, [this, fieldMenu] {
    fieldMenu->clear();
    for (const QString& name : InsertableFields()) {
      fieldMenu->addAction(name, this, [this, name] { InsertField(name); });
    }
  });
  bodyButtons->addWidget(load);
  bodyButtons->addWidget(save);
  bodyButtons->addWidget(insertField_);
  auto* saveTemplate = NewButton("SaveTemplateButton", QStringLiteral("保存为模板"), fields);
  auto* fromTemplate = NewButton("NewFromTemplateButton", QStringLiteral("从模板新建"), fields);
  bodyButtons->addWidget(saveTemplate);
  bodyButtons->addWidget(fromTemplate);
  connect(saveTemplate, &QPushButton::clicked, this, &ContentPanel::SaveAsTemplate);
  connect(fromTemplate, &QPushButton::clicked, this, &ContentPanel::NewFromTemplate);
  bodyButtons->addStretch(1);
  // The body sits in row 3, the only stretching row, and columns 1 and 3 share the extra width.
  grid->addLayout(bodyButtons, 3, 0);
  grid->addWidget(body_, 3, 1, 1, 3);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  connect(load, &QPushButton::clicked, this, &ContentPanel::RzBitBtn1Click);
  connect(save, &QPushButton::clicked, this, &ContentPanel::RzBitBtn2Click);
  return fields;
}

// The three dialog hooks set here are the only way the attachment and template commands ask the
// user, so assigning other functions to them changes what those commands ask with.
QWidget* ContentPanel::BuildAttachments() {
  QWidget* area = NewStrip("RzPanel6", this);
  attachments_ = new QListWidget(area);
  attachments_->setObjectName(QStringLiteral("ListBox1"));
  attachments_->setAccessibleName(QStringLiteral("附件"));
  attachments_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  attachments_->setFixedHeight(44);
  attachmentTotal_ = new QLabel(area);
  attachmentTotal_->setObjectName(QStringLiteral("AttachmentTotal"));
  // Many providers want bulk mail to say how to leave the list.
  unsubscribe_ = new QCheckBox(QStringLiteral("退订链接"), area);
  unsubscribe_->setObjectName(QStringLiteral("CheckUnsubscribe"));
  unsubscribe_->setChecked(true);
  unsubscribe_->setToolTip(QStringLiteral("在邮件头中加入 List-Unsubscribe，收件人可一键退订"));
  unsubscribeUrl_ = new QLineEdit(area);
  unsubscribeUrl_->setObjectName(QStringLiteral("EditUnsubscribeUrl"));
  unsubscribeUrl_->setPlaceholderText(QStringLiteral("退订网址，留空则回信到发件地址"));
  unsubscribeUrl_->setAccessibleName(QStringLiteral("退订网址"));
  // The URL edit follows the checkbox; both start on, so the edit starts enabled.
  connect(unsubscribe_, &QCheckBox::toggled, unsubscribeUrl_, &QLineEdit::setEnabled);
  attachments_->setToolTip(QStringLiteral("双击附件可修改收件人看到的文件名，名称中可插入字段，如 报价_<%公司%>.pdf"));
  connect(attachments_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { RenameAttachment(attachments_->row(item)); });
  attachmentColumn_ = new QComboBox(area);
  attachmentColumn_->setObjectName(QStringLiteral("RowAttachmentColumn"));
  attachmentColumn_->setAccessibleName(QStringLiteral("每行附件列"));
  attachmentColumn_->setToolTip(
      QStringLiteral("地址列表中的这一列写着每个收件人自己的附件：相对于列表文件所在文件夹的路径或完整路径，"
                     "多个文件用分号分开"));
  attachmentColumn_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // With no choice yet, the combo gets only the no-column entry plus whatever columns the list has
  // now.
  FillColumnChoices(QString());

  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(attachmentTotal_, 1);
  totalRow->addWidget(unsubscribe_);
  totalRow->addWidget(unsubscribeUrl_, 1);
  auto* columnRow = new QHBoxLayout;
  columnRow->addWidget(NewLabel(QStringLiteral("每行附件列："), area, attachmentColumn_));
  columnRow->addWidget(attachmentColumn_);
  columnRow->addStretch(1);
  auto* listColumn = new QVBoxLayout;
  listColumn->setSpacing(1);
  listColumn->addWidget(attachments_);
  listColumn->addLayout(totalRow);
  listColumn->addLayout(columnRow);
  auto* buttons = new QVBoxLayout;
  auto* add = NewButton("RzBitBtn3", QStringLiteral("添加"), area);
  auto* remove = NewButton("RzBitBtn4", QStringLiteral("删除"), area);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(NewLabel(QStringLiteral("附件"), area, attachments_), 0, Qt::AlignTop);
  row->addLayout(listColumn, 1);
  row->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, &ContentPanel::RzBitBtn3Click);
  connect(remove, &QPushButton::clicked, this, &ContentPanel::RzBitBtn4Click);
  chooseAttachments_ = [](QWidget* parent) { return QFileDialog::getOpenFileNames(parent, QStringLiteral("添加附件")); };
  // An empty result means nothing to do: a cancelled dialog, or no saved templates when loading.
  // SaveAsTemplate and NewFromTemplate both stop on it.
  askTemplateName_ = [](QWidget* parent, const QStringList& saved, bool saving) {
    if (saving) return QInputDialog::getText(parent, QStringLiteral("保存为模板"), QStringLiteral("模板名称："));
    if (saved.isEmpty()) {
      QMessageBox::information(parent, QStringLiteral("从模板新建"), QStringLiteral("还没有保存过模板。"));
      return QString();
    }
    bool chosen = false;
    const QString name = QInputDialog::getItem(parent, QStringLiteral("从模板新建"), QStringLiteral("模板："), saved, 0,
                                               false, &chosen);
    return chosen ? name : QString();
  };
  // nullopt means cancelled; an empty string is a real answer, which the prompt text describes as
  // falling back to the original file name.
  askAttachmentName_ = [](QWidget* parent, const QString& current) -> std::optional<QString> {
    bool given = false;
    const QString name = QInputDialog::getText(parent, QStringLiteral("附件名称"),
                                               QStringLiteral("收件人看到的文件名（可插入字段，如 <%公司%>；留空则用原文件名）："),
                                               QLineEdit::Normal, current, &given);
    if (!given) return std::nullopt;
    return name;
  };
  // Needs attachments_ and attachmentTotal_, both created above, to show the empty state "无附件".
  ShowAttachments();
  return area;
}

QWidget* ContentPanel::BuildProgress() {
  QWidget* area = NewStrip("RzPanel5", this);
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(4, 2, 4, 4);
  grid->setVerticalSpacing(2);
  status_ = new QLabel(area);
  status_->setObjectName(QStringLiteral("Label15"));
  // A long summary takes more lines, never more width: the split between
  // the list and the message stays where the user put it.
  status_->setWordWrap(true);
  // An Ignored horizontal policy means the label's text never asks for width, so the word wrap
  // adds lines instead.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progress_ = new QProgressBar(area);
  progress_->setObjectName(QStringLiteral("ProgressBar1"));
  progress_->setAccessibleName(QStringLiteral("发送进度"));
  // The bar runs over percent, and its text is hidden, so the bar shows only the fill.
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(14);
  elapsed_ = new QLabel(QStringLiteral("已用时间：00:00:00"), area);
  elapsed_->setObjectName(QStringLiteral("Label17"));
  remaining_ = new QLabel(QStringLiteral("剩余时间: 00:00:00"), area);
  remaining_->setObjectName(QStringLiteral("Label18"));
  grid->addWidget(status_, 0, 0, 1, 3);
  grid->addWidget(NewLabel(QStringLiteral("发送进度"), area), 1, 0);
  grid->addWidget(progress_, 1, 1, 1, 2);
  grid->addWidget(elapsed_, 2, 1);
  grid->addWidget(remaining_, 2, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return area;
}

// The memo's LF line ends become CR LF in the result. Any exception from the conversion is caught
// by RzBitBtn2Click and reported as a file it could not create.
std::string ContentPanel::BodyText() const {
  return ReplaceAll(platform::qt::FromQString(body_->toPlainText()), "\n", "\r\n");
}

void ContentPanel::SetBodyText(std::string_view bytes) {
  // Strict: bytes that are no text in the code page are refused rather
  // than shown (and later sent) as replacement characters.
  const std::string utf8 = platform::System::AnsiCodePage().ToUtf8(ReplaceAll(std::string(bytes), "\r\n", "\n"));
  body_->setPlainText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// "姓名" and "mail" always come first. Each list column follows in the list's order, and a column
// equal to a name already present is skipped. With columns {"mail","公司"} the menu gets 姓名, mail,
// 公司.
QStringList ContentPanel::InsertableFields() const {
  QStringList names{QStringLiteral("姓名"), QStringLiteral("mail")};
  if (fieldSource_) {
    for (const std::string& name : fieldSource_()) {
      const QString field = QString::fromStdString(name);
      if (!names.contains(field)) names << field;
    }
  }
  return names;
}

// The field goes in at the cursor as <%name%>, the same placeholder form the attachment rename
// prompt shows, such as <%公司%>.
void ContentPanel::InsertField(const QString& name) {
  body_->insertPlainText(QStringLiteral("<%") + name + QStringLiteral("%>"));
  body_->setFocus();
}

// A cancelled chooser returns nullopt and nothing changes. Exceptions thrown inside the lambda go
// to GuardCommand.
void ContentPanel::RzBitBtn1Click() {
  const std::optional<QString> file = chooser_->ChooseOpenFile(this, QString());
  if (!file) return;
  platform::qt::GuardCommand(this, [&] {
    const std::string path = LocalPath(*file);
    const std::string text = BodyTextFromFile(platform::ReadWholeFile(path));
    // Only a decoding failure in SetBodyText is rewrapped to name the file; errors from reading
    // the file pass through unchanged.
    try {
      SetBodyText(text);
    } catch (const std::exception& e) {
      throw platform::FileError("Cannot load file \"" + path + "\". " + e.what());
    }
  });
}

// Nothing is written if BodyText throws, because the bytes are made before WriteFileReplacing is
// called.
void ContentPanel::RzBitBtn2Click() {
  const std::optional<QString> file = chooser_->ChooseSaveFile(this, QString(), false);
  if (!file) return;
  platform::qt::GuardCommand(this, [&] {
    const std::string path = LocalPath(*file);
    std::string bytes;
    try {
      bytes = BodyText();
    } catch (const std::exception& e) {
      throw platform::FileError("Cannot create file \"" + path + "\". " + e.what());
    }
    platform::WriteFileReplacing(path, bytes);
  });
}

// Unlike BodyText, the body here is taken as UTF-8 through Utf8Of, with LF turned into CR LF.
MessageTemplate ContentPanel::Template() const {
  MessageTemplate message;
  message.subject = Utf8Of(subject_->text());
  message.body = Utf8Of(body_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
  message.contentType = Utf8Of(contentType_->text());
  const QString charSet = charSet_->text().trimmed();
  // The automatic entry is stored as an empty charset; ShowTemplate maps an empty charset back to
  // that entry. A typed " gbk " is stored as "gbk" because of the trim.
  message.charSet = charSet == AutomaticCharset() ? std::string() : Utf8Of(charSet);
  message.requestReceipt = receipt_->isChecked();
  message.receiptAddress = Utf8Of(receiptAddress_->text());
  message.listUnsubscribe = unsubscribe_->isChecked();
  message.unsubscribeUrl = Utf8Of(unsubscribeUrl_->text().trimmed());
  message.attachments = attachmentFiles_.Files();
  message.attachmentField = AttachmentColumn();
  // A plain-text alternative is derived from the HTML body only when the content type is HTML, so
  // "text/plain" leaves plainAlternative untouched.
  if (mail::IsHtmlContentType(message.contentType)) message.plainAlternative = PlainTextOfHtml(message.body);
  return message;
}

// The attachment column is set first, so the combo is refilled before the other fields change.
void ContentPanel::ShowTemplate(const MessageTemplate& message) {
  SetAttachmentColumn(message.attachmentField);
  subject_->setText(QString::fromStdString(message.subject));
  body_->setPlainText(QString::fromStdString(message.body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  contentType_->setText(QString::fromStdString(message.contentType));
  charSet_->setText(message.charSet.empty() ? AutomaticCharset() : QString::fromStdString(message.charSet));
  receipt_->setChecked(message.requestReceipt);
  receiptAddress_->setText(QString::fromStdString(message.receiptAddress));
  unsubscribe_->setChecked(message.listUnsubscribe);
  unsubscribeUrl_->setText(QString::fromStdString(message.unsubscribeUrl));
  // Every index from 0 to n-1 is passed, which empties the list before the template's attachments
  // are added; files that Add refuses are reported by ShowAdded.
  std::vector<int> all(attachmentFiles_.Files().size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  attachmentFiles_.Remove(std::move(all));
  ShowAdded(attachmentFiles_.Add(message.attachments));
}

// The value comes from the item's data, not its label: the none entry gives an empty name, and a
// column the list lacks gives its bare name without the "（列表中没有此列）" suffix.
std::string ContentPanel::AttachmentColumn() const { return Utf8Of(attachmentColumn_->currentData().toString()); }

void ContentPanel::SetAttachmentColumn(const std::string& name) {
  FillColumnChoices(QString::fromStdString(name).trimmed());
}

// Refills with the current choice kept, so it can be called after the list's columns change.
void ContentPanel::ShowColumnChoices() { FillColumnChoices(attachmentColumn_->currentData().toString()); }

// Example: chosen "city" with columns {"Name","City"}. FieldIndexOf finds index 1, so shown
// becomes "City", the list's own heading. If chosen were "Town", shown stays "Town" and is
// appended with the "（列表中没有此列）" suffix and selected, so the choice is kept until the list gains
// that column. An empty choice selects the none entry at index 0.
void ContentPanel::FillColumnChoices(const QString& chosen) {
  const std::vector<std::string> columns = fieldSource_ ? fieldSource_() : std::vector<std::string>{};
  // Shown under the list's own heading: "City" for "city", as the run
  // takes it.
  QString shown = chosen;
  if (!chosen.isEmpty()) {
    const int field = FieldIndexOf(Utf8Of(chosen), columns);
    if (field >= 0) shown = QString::fromStdString(columns[static_cast<std::size_t>(field)]);
  }
  const QString before = attachmentColumn_->currentData().toString();
  {
    // Rebuilt quietly: only a choice that ends up other than before is news.
    const QSignalBlocker quiet(attachmentColumn_);
    attachmentColumn_->clear();
    attachmentColumn_->addItem(QStringLiteral("（无）"), QString());
    for (const std::string& column : columns) {
      const QString name = QString::fromStdString(column);
      // Blank column names get no entry of their own.
      if (!name.trimmed().isEmpty()) attachmentColumn_->addItem(name, name);
    }
    int at = attachmentColumn_->findData(shown);
    if (at < 0) {
      attachmentColumn_->addItem(shown + QStringLiteral("（列表中没有此列）"), shown);
      at = attachmentColumn_->count() - 1;
    }
    attachmentColumn_->setCurrentIndex(at);
  }
  if (shown != before) emit attachmentColumn_->currentIndexChanged(attachmentColumn_->currentIndex());
}

void ContentPanel::SaveAsTemplate() {
  // The name is trimmed, so a name of only spaces counts as empty and saves nothing.
  const QString name = askTemplateName_(this, campaign::SavedTemplates(), true).trimmed();
  if (name.isEmpty()) return;
  // The name becomes a file name: no folder may come of it.
  if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
    QMessageBox::critical(this, QStringLiteral("保存为模板"), QStringLiteral("模板名称不能含有“/”或以“.”开头。"));
    return;
  }
  try {
    campaign::SaveTemplate(campaign::TemplatePath(name), Template());
  } catch (const campaign::ETemplateFile& error) {
    QMessageBox::critical(this, QStringLiteral("保存为模板"), QString::fromUtf8(error.what()));
  }
}

void ContentPanel::NewFromTemplate() {
  const QString name = askTemplateName_(this, campaign::SavedTemplates(), false);
  if (name.isEmpty()) return;
  // The message starts as the current panel contents and is handed to LoadTemplate to fill. On
  // failure the panel is left exactly as it was.
  MessageTemplate message = Template();
  try {
    campaign::LoadTemplate(campaign::TemplatePath(name), message);
  } catch (const campaign::ETemplateFile& error) {
    QMessageBox::critical(this, QStringLiteral("从模板新建"), QString::fromUtf8(error.what()));
    return;
  }
  ShowTemplate(message);
}

void ContentPanel::RzBitBtn3Click() {
  const QStringList paths = chooseAttachments_(this);
  if (!paths.isEmpty()) AddAttachments(paths);
}

// The row numbers of the widget are indices into attachmentFiles_, because ShowAttachments builds
// one item per file in order.
void ContentPanel::RzBitBtn4Click() {
  std::vector<int> selected;
  for (const QListWidgetItem* item : attachments_->selectedItems()) selected.push_back(attachments_->row(item));
  if (selected.empty()) return;
  attachmentFiles_.Remove(std::move(selected));
  ShowAttachments();
}

void ContentPanel::RenameAttachment(int index) {
  const std::vector<AttachmentFile>& files = attachmentFiles_.Files();
  // Out-of-range indices, such as -1 for an item not found, are ignored.
  if (index < 0 || index >= static_cast<int>(files.size())) return;
  const std::optional<QString> name = askAttachmentName_(this, files[static_cast<std::size_t>(index)].fileName);
  if (!name) return;
  attachmentFiles_.Rename(index, *name);
  // ShowAttachments clears the widget, so the renamed row is selected again afterwards.
  ShowAttachments();
  attachments_->setCurrentRow(index);
}

void ContentPanel::AddAttachments(const QStringList& paths) { ShowAdded(attachmentFiles_.Add(paths)); }

// The list is shown first, so the accepted files are visible behind the box that names the refused
// ones.
void ContentPanel::ShowAdded(const QStringList& refused) {
  ShowAttachments();
  if (refused.isEmpty()) return;
  QMessageBox::critical(this, QStringLiteral("添加附件"),
                        QStringLiteral("以下文件未添加：\n") + refused.join(QLatin1Char('\n')));
}

void ContentPanel::ShowAttachments() {
  attachments_->clear();
  for (const AttachmentFile& file : attachmentFiles_.Files()) {
    // Each row shows the name the recipient will see with the formatted size, and the tooltip
    // holds the real path.
    auto* item = new QListWidgetItem(QStringLiteral("%1  (%2)").arg(file.fileName, FormatFileSize(file.size)), attachments_);
    item->setToolTip(file.path);
  }
  const std::int64_t total = attachmentFiles_.TotalSize();
  const auto count = static_cast<int>(attachmentFiles_.Files().size());
  QString text = count == 0 ? QStringLiteral("无附件")
                            : QStringLiteral("共 %1 个附件，%2").arg(count).arg(FormatFileSize(total));
  // Over kAttachmentWarningBytes the total gets the size warning and turns red; the style sheet is
  // cleared again once the total drops back.
  const bool tooLarge = total > kAttachmentWarningBytes;
  if (tooLarge) text += QStringLiteral("，超过 20 MB，多数邮箱会拒收");
  attachmentTotal_->setText(text);
  attachmentTotal_->setStyleSheet(tooLarge ? QStringLiteral("color: #c00000;") : QString());
}

}  // namespace campaign
