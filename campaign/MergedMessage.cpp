/*
 * Turns a message template into texts parsed once and shared, and applies them to rows.
 * MergedTexts parses every merged text of a template; MergeCache rebuilds it only when the
 * template's texts change, under a mutex, so threads share one copy. ValuesOf converts a row's
 * name and address to UTF-8 for merging, and the checks before a run reuse the same parsing: which
 * texts cannot merge, which rows leave fields blank, and which per-row attachment files cannot be
 * read.
 */
#include "campaign/MergedMessage.h"

#include <QDir>
#include <QFileInfo>

#include "campaign/CampaignRun.h"
#include "mail/MimeContent.h"
#include "platform/AsciiText.h"
#include "platform/System.h"

namespace campaign {

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

int AttachmentFieldOf(const MessageTemplate& message) {
  if (platform::ascii::Trim(message.attachmentField).empty()) return kNoField;
  const int field = FieldIndexOf(message.attachmentField, message.fieldNames);
  // The reserved fields are negative too, so "mail", "name" or "unsubscribe" as the attachment
  // column is refused like an unknown one.
  if (field < 0) {
    throw EMergeText("附件列 " + message.attachmentField + " 在地址列表中没有对应的列");
  }
  return field;
}

// The cell's names one by one: "a.pdf; b.pdf；c.pdf".
std::vector<std::string_view> CellNames(std::string_view cell) {
  constexpr std::string_view kWideSemicolon = "\xEF\xBC\x9B";
  std::vector<std::string_view> names;
  while (!cell.empty()) {
    // Splits at whichever of ';' and the full-width semicolon comes first; empty pieces are
    // dropped, so "a.pdf; ;b.pdf" gives two names. The views point into the cell.
    std::size_t end = cell.find(';');
    std::size_t skip = 1;
    if (const std::size_t wide = cell.find(kWideSemicolon); wide < end) {
      end = wide;
      skip = kWideSemicolon.size();
    }
    const std::string_view name = platform::ascii::Trim(cell.substr(0, end));
    if (!name.empty()) names.push_back(name);
    if (end == std::string_view::npos) break;
    cell.remove_prefix(end + skip);
  }
  return names;
}

}  // namespace

MergedTexts::MergedTexts(const MessageTemplate& message)
    : subject(message.subject, message.fieldNames, MergePlace::Subject),
      body(message.body, message.fieldNames, MergePlace::Body),
      html(mail::IsHtmlContentType(message.contentType)) {
  // The plain alternative keeps the fields of the HTML body, so it is parsed like the body; a text
  // given with the template is used instead of one derived from the body.
  if (html) {
    plain = MergeText(message.plainAlternative.empty() ? PlainTextOfHtml(message.body) : message.plainAlternative,
                      message.fieldNames, MergePlace::Body);
  }
  // Names stay in the order of the attachments, so name i belongs to attachment i when the message
  // is composed.
  attachmentNames.reserve(message.attachments.size());
  for (const AttachmentFile& file : message.attachments) {
    attachmentNames.emplace_back(Utf8(file.fileName), message.fieldNames, MergePlace::AttachmentName);
  }
  attachmentField = AttachmentFieldOf(message);
}

// Every input of MergedTexts is in the key, so a change to any of them makes For build new texts.
MergeCache::Key MergeCache::KeyOf(const MessageTemplate& message) {
  Key key{message.subject,         message.body,       message.plainAlternative, message.contentType,
          message.attachmentField, message.fieldNames, {}};
  for (const AttachmentFile& file : message.attachments) key.attachmentNames.push_back(file.fileName);
  return key;
}

std::shared_ptr<const MergedTexts> MergeCache::For(const MessageTemplate& message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Comparing the texts costs far less than a row's message; a template
  // changed in a copy is never merged with the texts of the old one.
  Key key = KeyOf(message);
  // A constructor that throws leaves the old key and texts in place. Threads still holding the old
  // texts keep them alive through their shared pointers.
  if (texts_ == nullptr || !(key == key_)) {
    texts_ = std::make_shared<const MergedTexts>(message);
    key_ = std::move(key);
  }
  return texts_;
}

MergeValues ValuesOf(const RunRow& row, std::string& name, std::string& address) {
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  name = codePage.ToUtf8Lenient(platform::ascii::Trim(row.name));
  address = codePage.ToUtf8Lenient(platform::ascii::Trim(row.address));
  // The views point into `name` and `address`, so they hold only until the next call that reuses
  // these strings.
  return MergeValues{address, name, &row.values};
}

std::vector<std::string> MergeProblems(const MessageTemplate& message) {
  std::vector<std::string> problems;
  const auto check = [&](const std::string& text, MergePlace place) {
    try {
      // Each text is parsed and the result dropped: every problem is collected, not just the
      // first.
      MergeText(text, message.fieldNames, place);
    } catch (const EMergeText& error) {
      problems.emplace_back(error.what());
    }
  };
  check(message.subject, MergePlace::Subject);
  check(message.body, MergePlace::Body);
  for (const AttachmentFile& file : message.attachments) check(Utf8(file.fileName), MergePlace::AttachmentName);
  try {
    AttachmentFieldOf(message);
  } catch (const EMergeText& error) {
    problems.emplace_back(error.what());
  }
  return problems;
}

std::vector<RowWithEmptyFields> RowsWithEmptyFields(const MessageTemplate& message, const std::vector<RunRow>& rows) {
  // Needs a template whose mergeCache is set: it is used without a null check.
  const std::shared_ptr<const MergedTexts> texts = message.mergeCache->For(message);
  std::vector<RowWithEmptyFields> found;
  std::string name;
  std::string address;
  for (const RunRow& row : rows) {
    const MergeValues values = ValuesOf(row, name, address);
    RowWithEmptyFields gaps{row.index, {}};
    texts->subject.EmptyFields(values, gaps.fields);
    texts->body.EmptyFields(values, gaps.fields);
    for (const MergeText& fileName : texts->attachmentNames) fileName.EmptyFields(values, gaps.fields);
    if (!gaps.fields.empty()) found.push_back(std::move(gaps));
  }
  return found;
}

std::vector<AttachmentFile> RowAttachmentFiles(const MessageTemplate& message, const RunRow& row) {
  const int field = AttachmentFieldOf(message);
  // A row with fewer cells than the column's index has no attachments of its own.
  if (field < 0 || static_cast<std::size_t>(field) >= row.values.size()) return {};
  const QDir folder(QString::fromStdString(message.listFolder));
  std::vector<AttachmentFile> files;
  for (const std::string_view name : CellNames(row.values[static_cast<std::size_t>(field)])) {
    const QString written = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Relative names resolve against the list's folder; cleanPath folds "." and "..". Content type
    // and size are left empty here.
    const QString path = QDir::cleanPath(folder.absoluteFilePath(written));
    files.push_back(AttachmentFile{path, QFileInfo(path).fileName(), {}, 0});
  }
  return files;
}

std::vector<MissingRowAttachment> MissingRowAttachments(const MessageTemplate& message,
                                                        const std::vector<RunRow>& rows) {
  std::vector<MissingRowAttachment> missing;
  // Without an attachment column there is nothing to check. With one that is not in the list,
  // RowAttachmentFiles throws EMergeText.
  if (platform::ascii::Trim(message.attachmentField).empty()) return missing;
  for (const RunRow& row : rows) {
    for (const AttachmentFile& file : RowAttachmentFiles(message, row)) {
      const QFileInfo info(file.path);
      // Checked now: a file may still change or go before the row is sent.
      if (!info.isFile() || !info.isReadable()) missing.push_back(MissingRowAttachment{row.index, file.path});
    }
  }
  return missing;
}

}  // namespace campaign
