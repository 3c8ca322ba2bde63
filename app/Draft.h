#pragma once
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "app/DelayedSave.h"

namespace recipients {
class TRecipientList;
}
namespace campaign {
class ContentPanel;
}

namespace app {

// The list (its rows, ticks and other columns) and the message (subject,
// body, content type with the HTML choice, charset, attachments) as the
// user left them, kept in two private files of the data folder and shown
// again at the next start: a crash, a killed session or a closed window
// loses neither an import nor a text typed. Each part is written a moment
// after it changes and when the window closes; a run's pictures and
// results are not the user's work and do not count as changes.
class Draft : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDelayMs = 1000;
  static constexpr const char* kListFile = "draft-list.txt";
  static constexpr const char* kMessageFile = "draft-message.json";

  // `folder`: where the two files live (made 0700 when missing).
  Draft(QString folder, recipients::TRecipientList* list, campaign::ContentPanel* content, QObject* parent = nullptr);
  ~Draft() override;

  // Shows the draft kept last time, each part that there is. Attachments
  // gone since are left out and returned by name; a part that cannot be
  // read is left out. Changes from here on are kept.
  QStringList Restore();
  // Writes the parts changed since their last write, now. Throws
  // platform::FileError or campaign::ETemplateFile naming the file.
  void Save();

  QString ListPath() const;
  QString MessagePath() const;

 private:
  void SaveQuietly();

  QString folder_;
  recipients::TRecipientList* list_;
  campaign::ContentPanel* content_;
  bool listChanged_ = false;
  bool messageChanged_ = false;
  std::unique_ptr<DelayedSave> save_;
};

// The list as the draft keeps it, every byte as the list holds it: a first
// line naming the format, a line of the field names, then a line a row:
// "1" or "0" for its tick, name, address and values, split by tabs; a tab,
// line break or backslash within a text is written \t, \n, \r or \\.
std::string DraftListBytes(const recipients::TRecipientList& list);
// Replaces the rows with those of the bytes. Throws platform::FileError
// when the bytes are not a draft list.
void ApplyDraftList(std::string_view bytes, recipients::TRecipientList& list);

}  // namespace app
