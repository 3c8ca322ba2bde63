/*
 * Builds one row's message exactly as a run would, then merges the same cached texts with the same
 * row values to fill in what a reader sees. It renames the common attachments whose names hold
 * fields, appends the row's own files with their current sizes, and measures the composed
 * message's bytes on the wire. Composing comes first, so a row that cannot be sent throws before
 * anything is described.
 */
#include "campaign/MessagePreview.h"

#include <QFileInfo>

#include "campaign/EmlExport.h"
#include "campaign/MergedMessage.h"

namespace campaign {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Mailbox(const std::string& name, const std::string& address) {
  // Without a name the address stands alone; otherwise it reads "name <address>".
  if (name.empty()) return FromUtf8(address);
  return FromUtf8(name) + QStringLiteral(" <") + FromUtf8(address) + QLatin1Char('>');
}

}  // namespace

MessagePreview PreviewRow(const MessageTemplate& message, const RunRow& row) {
  const std::unique_ptr<mail::TMessage> composed = ComposeRowMessage(message, row);
  // The texts merged with the row as its message merged them: the same
  // parsed texts, the same values.
  const std::shared_ptr<const MergedTexts> texts =
      (message.mergeCache != nullptr ? message.mergeCache : NewMergeCache())->For(message);
  std::string name;
  std::string address;
  MergeValues values = ValuesOf(row, name, address);
  const std::string link = UnsubscribeLink(message, row.address);
  // The body's <%unsubscribe%> token takes this row's own link, as it does in the sent message.
  values.unsubscribe = link;
  MessagePreview preview;
  preview.from = Mailbox(message.fromName, message.fromAddress);
  preview.to = FromUtf8(address);
  preview.subject = FromUtf8(texts->subject.For(values, MergeEscape::Header));
  if (texts->html) {
    preview.html = FromUtf8(texts->body.For(values, MergeEscape::Html));
    preview.plainText = FromUtf8(texts->plain.For(values, MergeEscape::None));
  } else {
    preview.plainText = FromUtf8(texts->body.For(values, MergeEscape::None));
  }
  preview.attachments = message.attachments;
  // Only names that hold a field are merged again, and the loop stops at the shorter of the two
  // lists.
  for (std::size_t i = 0; i < preview.attachments.size() && i < texts->attachmentNames.size(); ++i) {
    const MergeText& fileName = texts->attachmentNames[i];
    if (!fileName.Fixed()) preview.attachments[i].fileName = FromUtf8(fileName.For(values, MergeEscape::Header));
  }
  for (AttachmentFile file : RowAttachmentFiles(message, row)) {
    file.size = QFileInfo(file.path).size();
    preview.attachments.push_back(std::move(file));
  }
  preview.wireSize = static_cast<std::int64_t>(WireBytes(*composed).size());
  return preview;
}

}  // namespace campaign
