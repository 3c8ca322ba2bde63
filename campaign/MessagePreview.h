#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "campaign/AttachmentList.h"
#include "campaign/CampaignRun.h"
#include "campaign/MessageComposer.h"

namespace campaign {

// One row's message as its reader will see it: the texts of the header as
// a reader shows them once decoded, the HTML and the plain-text
// alternative, all merged with the row's fields, the attached files under
// the names the row's reader sees (the row's own files after the common
// ones), and how many bytes the whole goes on the wire with.
struct MessagePreview {
  QString from;     // "name <address>", or the address alone
  QString to;
  QString subject;
  QString html;       // empty when the message is plain text
  QString plainText;  // the text a reader without HTML shows
  std::vector<AttachmentFile> attachments;
  std::int64_t wireSize = 0;
};

// Builds the row's message as a run would (so a row that cannot be sent
// throws here as it would fail there) and describes it.
MessagePreview PreviewRow(const MessageTemplate& message, const RunRow& row);

}  // namespace campaign
