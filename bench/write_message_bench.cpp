// Composes and writes the campaign's message (Chinese sender and subject,
// a bare recipient, an HTML body of 10 KB, a read-receipt line) into a
// memory sink, as the SMTP client would for each recipient.
//
//   write_message_bench body FILE      writes the body the peer also uses
//   write_message_bench time FILE N    fills and writes the message N times
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "mail/MessageWriter.h"
#include "platform/CodePage.h"
#include "platform/System.h"

namespace {

std::string Gbk(const char8_t* utf8) {
  return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(reinterpret_cast<const char*>(utf8));
}

// About 10 KB of HTML lines in GBK, a few of them starting with ".".
std::string MakeBody() {
  const std::string sentence = Gbk(u8"尊敬的客户，感谢您长期以来对我们产品的信任与支持。");
  std::string body = "<html><body>\r\n";
  for (int i = 0; body.size() < 10 * 1024; ++i) {
    if (i % 40 == 39) {
      body += ".\r\n";
      continue;
    }
    body += "<p>" + sentence + " No. " + std::to_string(i) + "</p>\r\n";
  }
  body += "</body></html>\r\n";
  return body;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Fields {
  std::string name = Gbk(u8"张伟");
  std::string subject = Gbk(u8"季度报告：新产品发布");
  std::string receipt;
  std::string body;
};

void Fill(mail::TMessage& message, const Fields& f) {
  message.From().SetName(f.name);
  message.From().SetAddress("zhang@example.com");
  message.SetContentType("text/html");
  message.SetCharSet("gb2312");
  message.SetSubject(f.subject);
  message.SetBodyText(f.body);
  message.Recipients().SetAddressListText("li@example.org");
}

int Time(const char* bodyFile, long iterations) {
  platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese());
  Fields fields;
  fields.body = ReadFile(bodyFile);
  fields.receipt = "Disposition-Notification-To: \"" + fields.name + "\" <reply@example.com>";
  mail::TMessage message;
  message.SetAttachmentEncoding("UUE");
  message.FromList().Add();
  message.ExtraHeaders().Add(fields.receipt);
  mail::StringSink sink;
  std::size_t bytes = 0;
  for (int warm = 0; warm < 50; ++warm) {
    Fill(message, fields);
    mail::WriteMessage(sink, message, false);
    bytes = sink.Take().size();
  }
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < iterations; ++i) {
    Fill(message, fields);
    mail::WriteMessage(sink, message, false);
    bytes += sink.Take().size();
  }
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
    std::ofstream(argv[2], std::ios::binary) << MakeBody();
    return 0;
  }
  if (mode == "time" && argc == 4) return Time(argv[2], std::atol(argv[3]));
  std::fprintf(stderr, "usage: %s body FILE | time FILE N\n", argv[0]);
  return 2;
}
