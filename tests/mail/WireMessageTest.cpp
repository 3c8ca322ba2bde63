// A message written ahead of its envelope and sent from the pieces it
// keeps: the bytes that leave are those the writer writes into a string,
// its attachments given as their bytes; the size counted is their number;
// they leave in pieces no larger than the connection's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "MessageTestSupport.h"
#include "mail/Base64.h"
#include "mail/MessageWriter.h"
#include "mail/MimeBoundary.h"
#include "mail/MimeContent.h"
#include "mail/WireMessage.h"

namespace {

using mail::TMessage;
using mail::TMimeContent;
using mail::WireMessage;

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// How an attachment reaches the message: as its bytes, encoded as the
// message is written (the writer's own path), or as the base64 a run
// encodes once and shares.
enum class Carry { Bytes, SharedBase64 };

// Bytes of every value in an order that repeats only after the size.
std::string BinaryFile(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

mail::TMimeAttachment File(std::string name, std::string type, const std::string& bytes, Carry carry) {
  if (carry == Carry::Bytes) return {std::move(name), std::move(type), bytes, nullptr};
  return {std::move(name), std::move(type), {}, std::make_shared<const std::string>(mail::EncodeBase64(bytes))};
}

TMimeContent Campaign(std::string type, std::string body) {
  TMimeContent content;
  content.fromName = U8(u8"张伟");
  content.fromAddress = "zhang@example.com";
  content.recipientAddress = "li@example.org";
  content.subject = U8(u8"季度报价");
  content.contentType = std::move(type);
  content.body = std::move(body);
  content.messageId = "<20250314092653.1@example.com>";
  return content;
}

void Plain(TMessage& message, std::string_view body) {
  message.From().SetAddress("me@example.com");
  message.Recipients().SetAddressListText("you@example.org");
  message.SetSubject("Hello");
  message.SetContentType("text/plain");
  message.SetBodyText(body);
}

struct WireCase {
  const char* name;
  void (*fill)(TMessage& message, Carry carry);
};

void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

const WireCase kCases[] = {
    {"PlainTextWithDotsAndNoFinalLineEnd",
     [](TMessage& m, Carry) { Plain(m, ".starts with a dot\r\n..two\r\n.\r\nmiddle\r\n.last without line end"); }},
    {"EightBitBody",
     [](TMessage& m, Carry) { Plain(m, "\xD6\xD0\xCE\xC4 GBK\r\n" + U8(u8"中文 UTF-8 ✓") + "\r\n.\xE4\xB8\xAD"); }},
    {"BodyLongerThanAChunk",
     [](TMessage& m, Carry) {
       std::string body;
       for (int i = 0; i < 3000; ++i) {
         body += (i % 7 == 0 ? "." : "") + std::string(60, static_cast<char>('a' + i % 26)) + "\r\n";
       }
       Plain(m, body);
     }},
    {"HtmlWithAlternative",
     [](TMessage& m, Carry) {
       TMimeContent c = Campaign("text/html", U8(u8"<p>您好，</p>\r\n.<b>价格</b>\r\n<p>末行</p>"));
       c.plainAlternative = U8(u8"您好，\r\n.价格\r\n末行");
       mail::FillMimeMessage(m, std::move(c));
     }},
    {"AttachmentsBesideTheAlternative",
     [](TMessage& m, Carry carry) {
       TMimeContent c = Campaign("text/html", "<p>see the files</p>");
       c.plainAlternative = "see the files";
       // Several chunks with a short last line; one byte; a text file whose
       // last line has no line end.
       c.attachments.push_back(File(U8(u8"价格表.pdf"), "application/pdf", BinaryFile(200001), carry));
       c.attachments.push_back(File("one.bin", "", "\xFF", carry));
       c.attachments.push_back(File("notes.txt", "text/plain", "line\r\n.dot\r\nno end", carry));
       mail::FillMimeMessage(m, std::move(c));
     }},
    {"AttachmentOfWholeChunks",
     [](TMessage& m, Carry carry) {
       // 840 lines of 57 bytes fill a chunk to its last whole line.
       TMimeContent c = Campaign("text/plain", "body");
       c.attachments.push_back(File("exact.bin", "", BinaryFile(840 * 57 * 2), carry));
       mail::FillMimeMessage(m, std::move(c));
     }},
    {"EightBitTextPartBesideAnAttachment",
     [](TMessage& m, Carry carry) {
       TMimeContent c = Campaign("text/plain", "");
       c.attachments.push_back(File("a.bin", "", BinaryFile(5000), carry));
       mail::FillMimeMessage(m, std::move(c));
       mail::TText& text = m.Parts().Add<mail::TText>();
       text.SetContentType("text/plain");
       text.SetCharSet("UTF-8");
       text.SetContentTransfer("8bit");
       text.Body() = {U8(u8"第一行"), ".dot " + U8(u8"行"), U8(u8"末行没有换行")};
     }},
};

// Where two texts part, in few words: megabytes are no failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (g == got.end() && w == want.end()) return {};
  const std::size_t at = static_cast<std::size_t>(g - got.begin());
  return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + "/" + std::to_string(want.size()) +
         ": \"" + got.substr(at, 40) + "\" instead of \"" + want.substr(at, 40) + "\"";
}

class ChunkRecorder : public mail::LineSink {
 public:
  void WriteText(std::string_view bytes) override {
    text.append(bytes);
    largest = std::max(largest, bytes.size());
  }
  std::string text;
  std::size_t largest = 0;
};

class WireMessageTest : public testing::TestWithParam<WireCase> {
 protected:
  WireMessageTest() { mail::TMIMEBoundaryStrings::Reset(); }
  ~WireMessageTest() override { mail::TMIMEBoundaryStrings::Reset(); }

  // Every draw alike: the nested boundaries are the same in every writing.
  mailtest::ScriptedRandom random_{{0.37}};
  mailtest::ChineseSystemAtNow system_{&random_};
};

TEST_P(WireMessageTest, SendsWhatTheWriterWritesAndCountsIt) {
  TMessage written;
  GetParam().fill(written, Carry::Bytes);
  mail::StringSink sink;
  mail::WriteMessage(sink, written, false);
  const std::string& want = sink.Text();

  TMessage message;
  GetParam().fill(message, Carry::SharedBase64);
  WireMessage wire;
  mail::WriteMessage(wire, message, false);
  ChunkRecorder sent;
  wire.SendTo(sent);

  EXPECT_EQ(FirstDifference(sent.text, want), "");
  EXPECT_EQ(wire.Size(), want.size());
  EXPECT_EQ(wire.HasEightBitBytes(),
            std::any_of(want.begin(), want.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
  EXPECT_LE(sent.largest, WireMessage::kChunkBytes);
}

INSTANTIATE_TEST_SUITE_P(Messages, WireMessageTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

}  // namespace
