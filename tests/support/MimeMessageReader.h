#pragma once
// A written message as a mail reader sees it: read back by Python's email
// package (read_mime_message.py, run by Debian's interpreter). Needs no test
// framework, so that the core tests and the window tests share it; a
// failure to run the reader throws.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct MimeText {
  std::string contentType;
  std::string charset;
  std::string text;  // UTF-8, LF line ends
};

struct MimeAttachment {
  std::string fileName;  // UTF-8
  std::string contentType;
  std::string bytes;
  std::string charset;  // of a text attachment, as the reader sees it
};

struct MimeView {
  std::string type;
  std::string subject;
  std::vector<std::pair<std::string, std::string>> from, to, receipt;  // name, address
  std::vector<std::pair<std::string, std::string>> headers;          // name, value
  std::vector<MimeText> texts;
  std::vector<MimeAttachment> attachments;
  int defects = -1;

  std::string Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return {};
  }
};

inline std::string FromHex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// What a server hands on: the wire text with each line's stuffing "."
// removed.
inline std::string UnstuffWire(const std::string& wire) {
  std::string out;
  std::size_t start = 0;
  while (start < wire.size()) {
    std::size_t end = wire.find("\r\n", start);
    end = end == std::string::npos ? wire.size() : end + 2;
    const bool stuffed = wire[start] == '.';
    out.append(wire, start + (stuffed ? 1 : 0), end - start - (stuffed ? 1 : 0));
    start = end;
  }
  return out;
}

inline MimeView ParseMimeView(const std::string& output) {
  MimeView view;
  std::istringstream lines(output);
  std::string key;
  while (lines >> key) {
    std::string a, b, c;
    if (key == "type" || key == "subject") {
      lines >> a;
      (key == "type" ? view.type : view.subject) = FromHex(a);
    } else if (key == "from" || key == "to" || key == "disposition-notification-to" || key == "header") {
      lines >> a >> b;
      auto& list = key == "from" ? view.from : key == "to" ? view.to : key == "header" ? view.headers : view.receipt;
      list.emplace_back(FromHex(a), FromHex(b));
    } else if (key == "text") {
      lines >> a >> b >> c;
      view.texts.push_back({FromHex(a), FromHex(b), FromHex(c)});
    } else if (key == "attachment") {
      std::string d;
      lines >> a >> b >> c >> d;
      view.attachments.push_back({FromHex(a), FromHex(b), FromHex(c), FromHex(d)});
    } else if (key == "defects") {
      lines >> view.defects;
    }
  }
  return view;
}

// Reads a message as it arrives (already unstuffed).
inline MimeView ReadMimeMessage(const std::string& message, const std::string& supportDir) {
  static int serial = 0;
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("bulkmail-mime-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(++serial) + ".eml");
  std::ofstream(file, std::ios::binary) << message;
  const std::string command = "/usr/bin/python3 " + supportDir + "/read_mime_message.py " + file.string();
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  std::filesystem::remove(file);
  if (status != 0) throw std::runtime_error("the reader failed: " + output);
  return ParseMimeView(output);
}

}  // namespace support
