// What the writer produces, read back by an independent parser: Python's
// standard email package, run as a separate process.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mail/MessageWriter.h"
#include "mail/MimeBoundary.h"
#include "platform/CodePage.h"
#include "platform/System.h"

namespace {

using mail::TMessage;

// GBK page from the platform layer; Gbk turns UTF-8 literals into the bytes given to the writer,
// while Utf8 gives the UTF-8 form the parsed fields are compared with.
const platform::CodePage& GbkPage() { return platform::CodePage::Get(platform::CodePage::Kind::Gbk); }

std::string Gbk(const char8_t* utf8) { return GbkPage().FromUtf8(reinterpret_cast<const char*>(utf8)); }

std::string Utf8(const char8_t* utf8) { return reinterpret_cast<const char*>(utf8); }

// Decodes pairs of hex digits, "6869" to "hi"; a lone "-" stands for an empty value, which a
// whitespace-separated token cannot carry, and an odd last digit is ignored.
std::string FromHex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// What the SMTP server hands on: each line with its stuffing "." removed.
std::string Unstuff(const std::string& wire) {
  // Walks the text one CR LF-terminated line at a time; each line keeps its CR LF and loses one
  // leading ".".
  std::string out;
  std::size_t start = 0;
  while (start < wire.size()) {
    const std::size_t lineEnd = wire.find("\r\n", start);
    if (lineEnd == std::string::npos) {
      ADD_FAILURE() << "text does not end with CR LF";
      break;
    }
    const std::size_t end = lineEnd + 2;
    const bool stuffed = wire[start] == '.';
    // end - start == 3 is a line of just ".\r\n", which the server would take as the end of data.
    EXPECT_FALSE(stuffed && (end - start == 3)) << "a lone \".\" would end the message";
    out.append(wire, start + (stuffed ? 1 : 0), end - start - (stuffed ? 1 : 0));
    start = end;
  }
  return out;
}

// Filled from the script's output; defects starts at -1 so a missing defects line fails the tests'
// check for 0.
struct Parsed {
  std::string subject;
  std::vector<std::pair<std::string, std::string>> from;
  std::vector<std::pair<std::string, std::string>> to;
  std::string body;
  std::vector<std::pair<std::string, std::string>> attachments;
  int defects = -1;
};

Parsed ParseWithPython(const std::string& wire) {
  // The name joins the random seed and test name, keeping files of separate runs and tests apart;
  // binary mode keeps CR LF as written.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("bulkmail-python-check-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".eml");
  std::ofstream(file, std::ios::binary) << Unstuff(wire);
  // BULKMAIL_TEST_SUPPORT_DIR is defined by the build; the script's standard output is read whole
  // through the pipe.
  const std::string command =
      std::string("/usr/bin/python3 ") + BULKMAIL_TEST_SUPPORT_DIR + "/parse_with_python_email.py " + file.string();
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    // A nonzero exit status fails the test and prints what the script wrote.
    EXPECT_EQ(pclose(pipe), 0) << output;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  std::filesystem::remove(file);

  Parsed parsed;
  std::istringstream lines(output);
  std::string key;
  // Output is whitespace-separated tokens: a key, then one hex value for subject and body, two for
  // from, to and attachment entries, or an integer for defects.
  while (lines >> key) {
    std::string a;
    std::string b;
    if (key == "subject") {
      lines >> a;
      parsed.subject = FromHex(a);
    } else if (key == "from" || key == "to" || key == "attachment") {
      lines >> a >> b;
      auto& list = key == "from" ? parsed.from : key == "to" ? parsed.to : parsed.attachments;
      list.emplace_back(FromHex(a), FromHex(b));
    } else if (key == "body") {
      lines >> a;
      parsed.body = FromHex(a);
    } else if (key == "defects") {
      lines >> parsed.defects;
    }
  }
  return parsed;
}

// Writes with the third argument false, as the MIME tests do, and takes the sink's text.
std::string Written(TMessage& message) {
  mail::StringSink sink;
  mail::WriteMessage(sink, message, false);
  return sink.Take();
}

class PythonEmailCheckTest : public ::testing::Test {
 protected:
  PythonEmailCheckTest() { mail::TMIMEBoundaryStrings::Reset(); }
  ~PythonEmailCheckTest() override { mail::TMIMEBoundaryStrings::Reset(); }

  // A fixed clock and a Simplified Chinese system for the test's lifetime; clock is declared first
  // because system is given its address.
  platform::FixedClock clock{{2025, 3, 14, 5, 9, 26, 53}, 480};
  platform::ScopedSystem system{platform::ScopedSystem::SimplifiedChinese(), &clock};
  TMessage message;
};

TEST_F(PythonEmailCheckTest, PlainMessageAsTheCampaignSendsIt) {
  message.SetAttachmentEncoding("UUE");
  message.FromList().Add();
  message.From().SetName(Gbk(u8"张伟"));
  message.From().SetAddress("zhang@example.com");
  message.SetSubject(Gbk(u8"关于二零二五年第一季度销售业绩与市场总结报告书"));
  message.SetContentType("text/html");
  message.SetCharSet("gb2312");
  message.Recipients().SetAddressListText("li@example.org");
  // Lines ".", ".." and ".hidden" check that dot stuffing survives the round trip, and the
  // 300-character line checks a long line.
  const std::string body = "<p>" + Gbk(u8"尊敬的客户：") + "</p>\n.\n..\n.hidden\nend.\n" + std::string(300, 'x');
  message.SetBodyText(body);

  const Parsed parsed = ParseWithPython(Written(message));
  EXPECT_EQ(parsed.subject, Utf8(u8"关于二零二五年第一季度销售业绩与市场总结报告书"));
  ASSERT_EQ(parsed.from.size(), 1U);
  EXPECT_EQ(parsed.from[0].first, Utf8(u8"张伟"));
  EXPECT_EQ(parsed.from[0].second, "zhang@example.com");
  ASSERT_EQ(parsed.to.size(), 1U);
  EXPECT_EQ(parsed.to[0], std::make_pair(std::string(), std::string("li@example.org")));
  EXPECT_EQ(parsed.body, body);
  EXPECT_TRUE(parsed.attachments.empty());
  EXPECT_EQ(parsed.defects, 0);
}

TEST_F(PythonEmailCheckTest, MimeMessageWithATextPartAndAnAttachment) {
  message.SetFrom(mail::TEMailAddressItem("sales@example.com", "Sales Team"));
  message.SetSubject(Gbk(u8"附件：报价单"));
  message.Recipients().SetAddressListText(Gbk(u8"李娜") + " <li@example.org>, bob@example.net");
  mail::TText& text = message.Parts().Add<mail::TText>();
  text.SetCharSet("gb2312");
  const std::vector<std::string> textLines = {Gbk(u8"您好，"), ".", std::string(70, 'a') + ".b.c", "tail ",
                                              "=?x?=", Gbk(u8"这是一行很长的中文内容，用来检查软换行是否会把汉字的两个字节分开。")};
  text.Body() = textLines;
  std::string data;
  // As 7 and 256 share no factor, the first 256 values already cover every byte value; the
  // "\r\n.\r\n" tail checks that attachment data cannot end the message early.
  for (int i = 0; i < 600; ++i) data.push_back(static_cast<char>((i * 7) % 256));
  data += "\r\n.\r\n";
  mail::TAttachment& attachment = message.Parts().Add<mail::TAttachment>();
  attachment.SetFileName("quote.bin");
  attachment.SetData(data);

  const Parsed parsed = ParseWithPython(Written(message));
  EXPECT_EQ(parsed.subject, Utf8(u8"附件：报价单"));
  ASSERT_EQ(parsed.from.size(), 1U);
  EXPECT_EQ(parsed.from[0], std::make_pair(std::string("Sales Team"), std::string("sales@example.com")));
  ASSERT_EQ(parsed.to.size(), 2U);
  EXPECT_EQ(parsed.to[0], std::make_pair(Utf8(u8"李娜"), std::string("li@example.org")));
  EXPECT_EQ(parsed.to[1], std::make_pair(std::string(), std::string("bob@example.net")));
  std::string expectedBody;
  // The expectation joins the text lines with "\n", the form the parsed body is compared in.
  for (const std::string& line : textLines) expectedBody += (expectedBody.empty() ? "" : "\n") + line;
  EXPECT_EQ(parsed.body, expectedBody);
  ASSERT_EQ(parsed.attachments.size(), 1U);
  EXPECT_EQ(parsed.attachments[0].first, "quote.bin");
  EXPECT_EQ(parsed.attachments[0].second, data);
  EXPECT_EQ(parsed.defects, 0);
}

}  // namespace
