#pragma once
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "campaign/MergeTemplate.h"
#include "campaign/MessageComposer.h"

namespace campaign {

struct RunRow;

// A template's texts parsed once for every row of a run: the subject, the
// body, the plain alternative of an HTML body, the attachments' names and
// the column of per-row attachments.
struct MergedTexts {
  // Throws EMergeText for the first text that cannot be merged.
  explicit MergedTexts(const MessageTemplate& message);

  MergeText subject;
  MergeText body;
  MergeText plain;  // of an HTML body
  bool html = false;
  std::vector<MergeText> attachmentNames;
  int attachmentField = kNoField;
};

// Where the parsed texts of a template are kept: copies of a template share
// it, so a run parses its texts once, and again only when they change
// (the window pushes a new template during a run).
class MergeCache {
 public:
  std::shared_ptr<const MergedTexts> For(const MessageTemplate& message);

 private:
  struct Key {
    std::string subject, body, plain, contentType, attachmentField;
    std::vector<std::string> fieldNames;
    std::vector<QString> attachmentNames;
    bool operator==(const Key&) const = default;
  };
  static Key KeyOf(const MessageTemplate& message);

  std::mutex mutex_;
  Key key_;
  std::shared_ptr<const MergedTexts> texts_;
};

// The row's values as the texts see them; `name` and `address` hold the
// UTF-8 the values point to.
MergeValues ValuesOf(const RunRow& row, std::string& name, std::string& address);

// Every sentence (Chinese) saying why a text of the template cannot be
// merged with the list: a field the list has no column for, a condition
// that does not close, a per-row attachment column that is not in the list.
// Empty: the run may start.
std::vector<std::string> MergeProblems(const MessageTemplate& message);

// A row that would show a field blank: the value is empty and the text
// gives it no default.
struct RowWithEmptyFields {
  int index = 0;  // in the list
  std::vector<std::string> fields;  // "<%公司%>", as the texts write them
};
std::vector<RowWithEmptyFields> RowsWithEmptyFields(const MessageTemplate& message, const std::vector<RunRow>& rows);

// The files a row's attachment cell names: paths relative to the list
// file's folder or absolute, several separated by ";" (or "；"). Throws
// EMergeText when the column is not in the list.
std::vector<AttachmentFile> RowAttachmentFiles(const MessageTemplate& message, const RunRow& row);

// A file a row's attachment cell names that cannot be read now.
struct MissingRowAttachment {
  int index = 0;  // in the list
  QString path;
};
std::vector<MissingRowAttachment> MissingRowAttachments(const MessageTemplate& message,
                                                        const std::vector<RunRow>& rows);

}  // namespace campaign
