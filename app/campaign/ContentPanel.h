#pragma once
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/AttachmentList.h"
#include "campaign/MessageComposer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace recipients {
class FileChooser;
}

namespace campaign {

// The right half of the send tab: the message every checked recipient gets
// (subject, content type, charset, read receipt, body), the body's load and
// save, the attachment area and, at the bottom, the progress area. It keeps
// no state of its own: the fields are the message.
class ContentPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ContentPanel(recipients::FileChooser* chooser, QWidget* parent = nullptr);

  // The body as code page bytes: the memo's lines joined by CR LF, without
  // a break after the last one. Throws platform::CodePageError for a
  // character the code page cannot hold.
  std::string BodyText() const;
  // Shows body bytes already in the memo's form (see BodyTextFromFile).
  // Throws platform::CodePageError for bytes that are not text in the code
  // page; the memo then keeps what it held.
  void SetBodyText(std::string_view bytes);

  // The message the fields describe, every text in Unicode; the sender's
  // name and address come from the settings, not from here.
  MessageTemplate Template() const;

  QToolButton* SendButton() const { return sendButton_; }
  // Beside the send button: 暂停 (继续 once a run has paused) and 停止.
  QToolButton* PauseButton() const { return pauseButton_; }
  QToolButton* StopButton() const { return stopButton_; }
  // 预览, 发送测试邮件 and 导出 .eml: the panel only shows them.
  QToolButton* PreviewButton() const { return previewButton_; }
  QToolButton* TestMailButton() const { return testMailButton_; }
  QToolButton* ExportEmlButton() const { return exportEmlButton_; }
  QLineEdit* SubjectEdit() const { return subject_; }
  QLineEdit* ContentTypeEdit() const { return contentType_; }
  // The edit of the 字符集 list; its first entry, 自动, stands for no charset
  // of the user's (the message's texts choose it).
  QLineEdit* CharSetEdit() const { return charSet_; }
  QCheckBox* ReceiptBox() const { return receipt_; }
  QLineEdit* ReceiptAddressEdit() const { return receiptAddress_; }
  QPlainTextEdit* BodyMemo() const { return body_; }
  QListWidget* Attachments() const { return attachments_; }
  // The files that go out with every message, as the list shows them.
  const AttachmentList& AttachmentFiles() const { return attachmentFiles_; }
  QLabel* AttachmentTotalLabel() const { return attachmentTotal_; }
  QCheckBox* UnsubscribeBox() const { return unsubscribe_; }
  QLineEdit* UnsubscribeUrlEdit() const { return unsubscribeUrl_; }
  // Asks for the files to attach; the default is the desktop's open dialog
  // with several files allowed. Tests put in their own.
  using AttachmentChooser = std::function<QStringList(QWidget* parent)>;
  void SetAttachmentChooser(AttachmentChooser chooser) { chooseAttachments_ = std::move(chooser); }
  // Asks for a template's name: a new one to save as (saving), or one of
  // the saved ones; empty: the user gave up. Tests put in their own.
  using TemplateNameAsker = std::function<QString(QWidget* parent, const QStringList& saved, bool saving)>;
  void SetTemplateNameAsker(TemplateNameAsker asker) { askTemplateName_ = std::move(asker); }
  // Asks for the name readers see for an attachment (a double click on
  // it), offering the present one; fields may be written in it
  // ("报价_<%公司%>.pdf"). No value: the user gave up. Tests put in their own.
  using AttachmentNameAsker = std::function<std::optional<QString>(QWidget* parent, const QString& current)>;
  void SetAttachmentNameAsker(AttachmentNameAsker asker) { askAttachmentName_ = std::move(asker); }
  void RenameAttachment(int index);
  // Adds the files to the list; a file that cannot be read is named in an
  // error box and left out.
  void AddAttachments(const QStringList& paths);
  // 每行附件列 (object name RowAttachmentColumn): the list's column whose
  // cells name each row's own files, or （无）. It offers the columns the
  // field source names; a column chosen that the list lacks stays chosen,
  // marked, so that the run refuses to start rather than quietly sending
  // without the files.
  QComboBox* AttachmentColumnBox() const { return attachmentColumn_; }
  // The chosen column's name (UTF-8); empty for none.
  std::string AttachmentColumn() const;
  void SetAttachmentColumn(const std::string& name);
  // Shows a message as Template() would give it back: every field, the
  // unsubscribe setting, the attachments with the names readers see (a file
  // gone since is named) and the column of per-row attachments.
  void ShowTemplate(const MessageTemplate& message);
  // 插入字段 (object name InsertFieldButton) offers 姓名, mail and the
  // list's other columns as the source names them when the menu opens; the
  // one chosen goes into the body at the cursor as "<%name%>".
  using FieldSource = std::function<std::vector<std::string>()>;
  void SetFieldSource(FieldSource source) { fieldSource_ = std::move(source); }
  QToolButton* InsertFieldButton() const { return insertField_; }
  // The names the menu offers now (UTF-8 of the field names).
  QStringList InsertableFields() const;
  void InsertField(const QString& name);
  QLabel* StatusLabel() const { return status_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* ElapsedLabel() const { return elapsed_; }
  QLabel* RemainingLabel() const { return remaining_; }

  static QString AutomaticCharset() { return QStringLiteral("自动"); }

  // A header strip in the look of the panel's own, for the panels beside it.
  static QLabel* NewCaptionStrip(const QString& caption, QWidget* parent);

 public slots:
  void RzBitBtn1Click();  // 导入: the body from a file
  void RzBitBtn2Click();  // 另存: the body to a file
  void RzBitBtn3Click();  // 添加: attachments
  void RzBitBtn4Click();  // 删除: the selected attachments
  void SaveAsTemplate();     // 保存为模板
  void NewFromTemplate();    // 从模板新建
  // Offers the field source's columns anew (the list changed), keeping
  // the choice of 每行附件列.
  void ShowColumnChoices();

 private:
  QWidget* BuildToolbar();
  QWidget* BuildFields();
  QWidget* BuildAttachments();
  QWidget* BuildProgress();
  QLineEdit* NewEdit(const char* name, const QString& label);
  void ShowAttachments();
  // The list as it now is, and the files that could not be added.
  void ShowAdded(const QStringList& refused);
  void FillColumnChoices(const QString& chosen);

  recipients::FileChooser* chooser_;
  QToolButton* sendButton_ = nullptr;
  QToolButton* pauseButton_ = nullptr;
  QToolButton* stopButton_ = nullptr;
  QToolButton* previewButton_ = nullptr;
  QToolButton* testMailButton_ = nullptr;
  QToolButton* exportEmlButton_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QLineEdit* contentType_ = nullptr;
  QLineEdit* charSet_ = nullptr;
  QCheckBox* receipt_ = nullptr;
  QLineEdit* receiptAddress_ = nullptr;
  QPlainTextEdit* body_ = nullptr;
  QToolButton* insertField_ = nullptr;
  FieldSource fieldSource_;
  QListWidget* attachments_ = nullptr;
  QLabel* attachmentTotal_ = nullptr;
  QCheckBox* unsubscribe_ = nullptr;
  QLineEdit* unsubscribeUrl_ = nullptr;
  AttachmentList attachmentFiles_;
  AttachmentChooser chooseAttachments_;
  AttachmentNameAsker askAttachmentName_;
  QComboBox* attachmentColumn_ = nullptr;
  TemplateNameAsker askTemplateName_;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* remaining_ = nullptr;
};

}  // namespace campaign
