/*
 * Keeps the recipient list and the message panel in two files so the next start can show them
 * again. DraftListBytes and ApplyDraftList turn the list into tab-separated, escaped lines and
 * back again. Draft::Restore loads both files, then connects to the list model and the message
 * widgets so that later edits set a flag for their part and start one DelayedSave. Save writes
 * only the flagged parts; the timer's quiet save swallows errors, which the window's closing save
 * reports.
 */
#include "app/Draft.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <utility>
#include <vector>

#include "app/campaign/ContentPanel.h"
#include "campaign/TemplateFile.h"
#include "platform/FileReplacement.h"
#include "recipients/RecipientItem.h"
#include "recipients/RecipientList.h"

namespace app {

namespace {

// The trailing "1" is part of the format name: any file without this exact first line is refused.
constexpr std::string_view kListHead = "bulkmail-draft-list 1\n";

// Converts the path to the platform's file-name encoding, because the platform file helpers take
// byte paths.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      // Doubling the backslash keeps a literal backslash followed by t in a text apart from an
      // escaped tab.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// The line's fields, split at tabs and unescaped.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields(1);
  // Example: "0", a tab, then A, backslash, t, B gives the two fields "0" and A-tab-B; a backslash
  // before any other character keeps only that character, so backslash-x gives "x".
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A run paints every row it goes through; only ticks and texts are the
// user's.
bool UserChange(const QList<int>& roles) {
  // An empty role list means every role changed. A tick change counts, and so does a change to the
  // display text alone; other role sets, such as the colours a run paints, do not.
  return roles.isEmpty() || roles.contains(Qt::CheckStateRole) || roles == QList<int>{Qt::DisplayRole};
}

}  // namespace

std::string DraftListBytes(const recipients::TRecipientList& list) {
  std::string bytes(kListHead);
  const std::vector<std::string>& names = list.FieldNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) bytes += '\t';
    AppendEscaped(bytes, names[i]);
  }
  bytes += '\n';
  for (int row = 0; row < list.Count(); ++row) {
    bytes += list.Checked(row) ? '1' : '0';
    bytes += '\t';
    AppendEscaped(bytes, list.Name(row));
    bytes += '\t';
    AppendEscaped(bytes, list.Address(row));
    for (const std::string& value : list.Values(row)) {
      bytes += '\t';
      AppendEscaped(bytes, value);
    }
    bytes += '\n';
  }
  return bytes;
}

void ApplyDraftList(std::string_view bytes, recipients::TRecipientList& list) {
  // Checked before anything else, so an unrelated file never reaches the list.
  if (!bytes.starts_with(kListHead)) throw platform::FileError("不是发送列表的草稿");
  bytes.remove_prefix(kListHead.size());
  std::vector<std::string> fieldNames;
  std::vector<recipients::TRecipientItem> rows;
  bool first = true;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    // A last line with no line break is still read; a final line break ends the loop without
    // adding an empty row.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (first) {
      first = false;
      // An empty field-name line leaves the list with no extra field names.
      if (!line.empty()) fieldNames = Fields(line);
      continue;
    }
    std::vector<std::string> fields = Fields(line);
    // A blank line among the rows gives a single field, so it also counts as damage.
    if (fields.size() < 3 || (fields[0] != "0" && fields[0] != "1")) throw platform::FileError("发送列表的草稿已损坏");
    recipients::TRecipientItem item;
    item.checked = fields[0] == "1";
    item.name = std::move(fields[1]);
    item.address = std::move(fields[2]);
    item.values.assign(std::make_move_iterator(fields.begin() + 3), std::make_move_iterator(fields.end()));
    rows.push_back(std::move(item));
  }
  // The list changes only here, after every line has been parsed: a damaged draft throws earlier
  // and leaves the current rows untouched.
  list.ReplaceRows(std::move(rows), std::move(fieldNames));
}

Draft::Draft(QString folder, recipients::TRecipientList* list, campaign::ContentPanel* content, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), list_(list), content_(content) {
  // The timer calls the quiet save, so a failed background write never shows a box.
  save_ = std::make_unique<DelayedSave>(kDelayMs, [this] { SaveQuietly(); }, this);
}

Draft::~Draft() = default;

QString Draft::ListPath() const { return QDir(folder_).filePath(QString::fromLatin1(kListFile)); }

QString Draft::MessagePath() const { return QDir(folder_).filePath(QString::fromLatin1(kMessageFile)); }

QStringList Draft::Restore() {
  QStringList gone;
  if (QFileInfo::exists(ListPath())) {
    try {
      ApplyDraftList(platform::ReadWholeFile(LocalPath(ListPath())), *list_);
    } catch (const std::exception&) {
      // A draft that cannot be read is not worth a box at every start: the
      // next change writes a good one over it.
    }
  }
  if (QFileInfo::exists(MessagePath())) {
    try {
      // Starts from what the panel currently shows, and the file is loaded over it.
      campaign::MessageTemplate message = content_->Template();
      campaign::LoadTemplate(MessagePath(), message);
      // Attachments whose files no longer exist are dropped from the shown message and collected
      // for the caller to report.
      std::erase_if(message.attachments, [&gone](const campaign::AttachmentFile& file) {
        if (QFileInfo::exists(file.path)) return false;
        gone << file.path;
        return true;
      });
      content_->ShowTemplate(message);
    } catch (const std::exception&) {
    }
  }

  const auto listChanged = [this] {
    listChanged_ = true;
    save_->Changed();
  };
  // Connected only after both parts are shown, so restoring the draft does not itself mark a
  // change and rewrite the files.
  connect(list_, &QAbstractItemModel::rowsInserted, this, listChanged);
  connect(list_, &QAbstractItemModel::rowsRemoved, this, listChanged);
  connect(list_, &QAbstractItemModel::modelReset, this, listChanged);
  connect(list_, &QAbstractItemModel::dataChanged, this,
          [listChanged](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            if (UserChange(roles)) listChanged();
          });
  const auto messageChanged = [this] {
    messageChanged_ = true;
    save_->Changed();
  };
  // The parts a template file holds.
  for (QLineEdit* edit : {content_->SubjectEdit(), content_->ContentTypeEdit(), content_->CharSetEdit()}) {
    connect(edit, &QLineEdit::textChanged, this, messageChanged);
  }
  connect(content_->BodyMemo(), &QPlainTextEdit::textChanged, this, messageChanged);
  QAbstractItemModel* attachments = content_->Attachments()->model();
  connect(attachments, &QAbstractItemModel::rowsInserted, this, messageChanged);
  connect(attachments, &QAbstractItemModel::rowsRemoved, this, messageChanged);
  connect(attachments, &QAbstractItemModel::modelReset, this, messageChanged);
  return gone;
}

void Draft::Save() {
  // Stopped first so a pending timer does not write the same parts again just after this call.
  save_->Cancel();
  if (!listChanged_ && !messageChanged_) return;
  platform::MakePrivateFolder(LocalPath(folder_));
  if (listChanged_) {
    platform::WriteFileReplacing(LocalPath(ListPath()), DraftListBytes(*list_));
    // Each flag is cleared only after its write returns; a write that throws leaves its flag set,
    // so the next save tries that part again.
    listChanged_ = false;
  }
  if (messageChanged_) {
    campaign::SaveTemplate(MessagePath(), content_->Template());
    messageChanged_ = false;
  }
}

void Draft::SaveQuietly() {
  try {
    Save();
  } catch (const std::exception&) {
    // Said when the window closes, which saves again: a box a second
    // while the user types would help nobody.
  }
}

}  // namespace app
