// Merges the campaign's message with one row after another as a run does:
// an HTML body with three fields and a condition, its plain alternative,
// the subject and the To name merged, a new Message-ID, written to bytes.
// The rows are those merge_message_peer.py makes.
//
//   merge_message_bench N     merges N rows and prints the time it took
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "campaign/CampaignRun.h"
#include "campaign/MessageComposer.h"
#include "mail/MessageWriter.h"
#include "platform/CodePage.h"
#include "platform/System.h"

namespace {

const char* U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

campaign::MessageTemplate Template() {
  campaign::MessageTemplate message;
  message.fromName = U(u8"张伟");
  message.fromAddress = "zhang@example.com";
  message.subject = U(u8"<%姓名%>，您好：<%公司%> 的季度报告");
  message.contentType = "text/html";
  message.charSet = "utf-8";
  message.listUnsubscribe = false;
  message.fieldNames = {U(u8"公司"), U(u8"城市")};
  std::string body = U(u8"<html><body>\r\n<p>尊敬的 <%姓名%>：</p>\r\n"
                       u8"<p><%如果 城市=北京%>欢迎来北京总部参观。<%否则%>欢迎光临<%城市%>分公司。<%结束%></p>\r\n");
  for (int i = 0; i < 12; ++i) {
    body += U(u8"<p>感谢 <%公司%> 长期以来对我们产品的信任与支持，本季度我们推出了新的服务。</p>\r\n");
  }
  message.body = body + "</body></html>\r\n";
  message.plainAlternative = campaign::PlainTextOfHtml(message.body);
  return message;
}

campaign::RunRow Row(int i) {
  const std::string name = U(u8"客户") + std::to_string(i);
  return campaign::RunRow{i, platform::System::AnsiCodePage().FromUtf8(name),
                          "user" + std::to_string(i) + "@example.org",
                          {U(u8"公司") + std::to_string(i % 97), i % 3 == 0 ? U(u8"北京") : U(u8"上海")}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s N\n", argv[0]);
    return 2;
  }
  const long count = std::atol(argv[1]);
  QCoreApplication app(argc, argv);
  platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese());
  const campaign::MessageTemplate message = Template();
  std::vector<campaign::RunRow> rows;
  for (long i = 0; i < count; ++i) rows.push_back(Row(static_cast<int>(i)));
  mail::StringSink sink;
  std::size_t bytes = 0;
  for (int warm = 0; warm < 50; ++warm) {
    mail::WriteMessage(sink, *campaign::ComposeRowMessage(message, rows[static_cast<std::size_t>(warm) % rows.size()]),
                       false);
    sink.Take();
  }
  const auto start = std::chrono::steady_clock::now();
  for (const campaign::RunRow& row : rows) {
    mail::WriteMessage(sink, *campaign::ComposeRowMessage(message, row), false);
    bytes += sink.Take().size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ours %ld messages %.6f s (%.2f us each, %zu bytes written)\n", count, seconds,
              seconds * 1e6 / static_cast<double>(count), bytes);
  std::printf("ours_seconds %.9f\n", seconds);
  return 0;
}
