// Composes and writes the campaign's message as the campaign does for each
// recipient: a fresh message filled from Unicode texts (Chinese sender and
// subject, a bare recipient, an HTML body of 10 KB with its plain
// alternative, a read receipt, List-Unsubscribe, a new Message-ID), the
// charsets chosen by content, written into a memory sink.
//
//   write_message_bench body DIR       writes body.html and body.txt for the peer
//   write_message_bench time DIR N     composes and writes the message N times
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "mail/MessageId.h"
#include "mail/MessageWriter.h"
#include "mail/MimeContent.h"
#include "platform/System.h"

namespace {

const std::string kSentence = reinterpret_cast<const char*>(u8"尊敬的客户，感谢您长期以来对我们产品的信任与支持。");

// About 10 KB of HTML lines, a few of them starting with ".".
std::string MakeHtml() {
  std::string body = "<html><body>\r\n";
  for (int i = 0; body.size() < 10 * 1024; ++i) {
    body += i % 40 == 39 ? ".\r\n" : "<p>" + kSentence + " No. " + std::to_string(i) + "</p>\r\n";
  }
  return body + "</body></html>\r\n";
}

// The text a reader without HTML shows of the same body.
std::string MakePlain() {
  std::string plain;
  for (int i = 0; plain.size() < 9 * 1024; ++i) plain += kSentence + " No. " + std::to_string(i) + "\r\n";
  return plain;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

mail::TMimeContent Content(const std::string& html, const std::string& plain) {
  mail::TMimeContent content;
  content.fromName = reinterpret_cast<const char*>(u8"张伟");
  content.fromAddress = "zhang@example.com";
  content.recipientAddress = "li@example.org";
  content.subject = reinterpret_cast<const char*>(u8"季度报告：新产品发布");
  content.contentType = "text/html";
  content.charset = "gb2312";
  content.body = html;
  content.plainAlternative = plain;
  content.receiptName = content.fromName;
  content.receiptAddress = "reply@example.com";
  content.listUnsubscribe = "<mailto:zhang@example.com?subject=unsubscribe>";
  return content;
}

std::size_t WriteOne(const mail::TMimeContent& content, mail::StringSink& sink) {
  mail::TMessage message;
  mail::TMimeContent row = content;
  row.messageId = mail::NewMessageId(row.fromAddress);
  mail::FillMimeMessage(message, std::move(row));
  mail::WriteMessage(sink, message, false);
  return sink.Take().size();
}

int Time(const std::string& dir, long iterations) {
  platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese());
  const mail::TMimeContent content = Content(ReadFile(dir + "/body.html"), ReadFile(dir + "/body.txt"));
  mail::StringSink sink;
  std::size_t bytes = 0;
  for (int warm = 0; warm < 50; ++warm) bytes = WriteOne(content, sink);
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < iterations; ++i) bytes += WriteOne(content, sink);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ours %ld messages %.6f s (%.2f us each, %zu bytes written)\n", iterations, seconds,
              seconds * 1e6 / static_cast<double>(iterations), bytes);
  std::printf("ours_seconds %.9f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "body" && argc == 3) {
    std::ofstream(std::string(argv[2]) + "/body.html", std::ios::binary) << MakeHtml();
    std::ofstream(std::string(argv[2]) + "/body.txt", std::ios::binary) << MakePlain();
    return 0;
  }
  if (mode == "time" && argc == 4) return Time(argv[2], std::atol(argv[3]));
  std::fprintf(stderr, "usage: %s body DIR | time DIR N\n", argv[0]);
  return 2;
}
