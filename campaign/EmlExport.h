#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/MessageComposer.h"

namespace mail {
class TMessage;
}

namespace campaign {

// The message as a server stores it: the bytes the client sends between
// an accepted DATA and the closing ".", with the dot-stuffing undone.
std::string WireBytes(mail::TMessage& message);

// Removes the "." the writer put in front of every line that began with
// one, so the text reads as the author wrote it.
std::string UndoDotStuffing(std::string_view stuffed);

// "00042-name_at_host.eml"-like name for a row (0-based index): the row's
// number, then the address made safe as one file name. The address is
// outside input: path separators, control bytes and ".." never survive.
std::string EmlFileName(int rowIndex, std::string_view address);

struct EmlExportResult {
  std::vector<std::string> written;  // paths, in row order
  // Rows whose message could not be made (an address that cannot be a
  // recipient, an attachment that has gone): the row and why, in Chinese.
  std::vector<std::pair<RunRow, std::string>> failed;
};

// Writes one .eml file per row (0600) into the folder, made private (0700)
// when it does not exist, replacing files of the same name. A file or folder
// that cannot be written throws platform::FileError.
EmlExportResult ExportEml(const std::vector<RunRow>& rows, const MessageTemplate& message, const std::string& folder);

}  // namespace campaign
