// The campaign's MIME message: charsets chosen by content, transfer
// encodings, the HTML alternative, attachments and identifiers, each
// message read back by Python's email package as a mail reader would.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "MimeMessageReader.h"
#include "mail/CharsetChoice.h"
#include "mail/MessageId.h"
#include "mail/MessageWriter.h"
#include "mail/MimeBoundary.h"
#include "mail/MimeContent.h"
#include "mail/MimeWriter.h"

namespace {

using mail::TMessage;
using mail::TMimeContent;

// Reinterprets the char8_t literal's bytes as a std::string, so the result holds UTF-8 without any
// conversion.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// FillMimeMessage turns the content into a TMessage, which is then written in full, body included.
// Take hands back the sink's text.
std::string Written(TMimeContent content) {
  TMessage message;
  mail::FillMimeMessage(message, std::move(content));
  mail::StringSink sink;
  mail::WriteMessage(sink, message, false);
  return sink.Take();
}

// Every line on the wire is 7-bit and within SMTP's 998 bytes, whatever
// the text: nothing depends on a relay passing 8-bit data or long lines.
void ExpectSevenBitShortLines(const std::string& wire) {
  // WireLines also fails the test on a bare CR or LF. The 998-byte limit is checked on each line
  // without its CR LF.
  for (const std::string& line : mailtest::WireLines(wire)) {
    EXPECT_LE(line.size(), 998U);
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << line;
  }
}

// UnstuffWire removes the dot stuffing before parsing, as a receiving server would.
support::MimeView Read(const std::string& wire) {
  return support::ReadMimeMessage(support::UnstuffWire(wire), BULKMAIL_TEST_SUPPORT_DIR);
}

// The plain alternative is the body prefixed with "plain: ", so the tests can tell the two parts
// apart. The charset given here is only a hint; ChosenCharsetIsNamedInTheContentType shows when it
// is overridden.
TMimeContent Content(const std::string& subject, const std::string& name, const std::string& body,
                     const std::string& type) {
  TMimeContent content;
  content.fromName = name;
  content.fromAddress = "zhang@example.com";
  content.recipientAddress = "li@example.org";
  content.subject = subject;
  content.contentType = type;
  content.charset = "gb2312";
  content.body = body;
  content.plainAlternative = "plain: " + body;
  content.messageId = "<20250314092653.1@example.com>";
  return content;
}

class MimeContentTest : public ::testing::Test {
 protected:
  // Resetting in both the constructor and the destructor makes each test start from, and leave
  // behind, fresh boundary strings.
  MimeContentTest() { mail::TMIMEBoundaryStrings::Reset(); }
  ~MimeContentTest() override { mail::TMIMEBoundaryStrings::Reset(); }
  mailtest::ChineseSystemAtNow system;
};

struct TextCase {
  const char* name;
  std::string subject;
  std::string sender;
  std::string body;
  std::string charset;  // of the body and of the encoded words
};

class MimeTextsReadBack : public MimeContentTest, public ::testing::WithParamInterface<TextCase> {};

// Each text in both layouts the content type field gives: a text/plain
// message on its own, and HTML with its plain alternative.
TEST_P(MimeTextsReadBack, SubjectSenderAndBodyDecodeExactly) {
  const TextCase& c = GetParam();
  for (const std::string type : {"text/plain", "text/html"}) {
    SCOPED_TRACE(type);
    const std::string wire = Written(Content(c.subject, c.sender, c.body, type));
    ExpectSevenBitShortLines(wire);
    const support::MimeView view = Read(wire);
    EXPECT_EQ(view.defects, 0);
    EXPECT_EQ(view.subject, c.subject);
    ASSERT_EQ(view.from.size(), 1U);
    EXPECT_EQ(view.from[0], std::make_pair(c.sender, std::string("zhang@example.com")));
    EXPECT_EQ(view.Header("MIME-Version"), "1.0");
    EXPECT_EQ(view.Header("Message-ID"), "<20250314092653.1@example.com>");
    // The expected charset must appear in at least one B-encoded word. On failure the first 400
    // characters of the wire are printed.
    EXPECT_NE(wire.find("=?" + c.charset + "?B?"), std::string::npos) << wire.substr(0, 400);
    // The reader returns each decoded text ending in a newline.
    const std::string body = c.body + "\n";
    if (type == "text/plain") {
      EXPECT_EQ(view.type, "text/plain");
      ASSERT_EQ(view.texts.size(), 1U);
      EXPECT_EQ(view.texts[0].text, body);
    } else {
      EXPECT_EQ(view.type, "multipart/alternative");
      ASSERT_EQ(view.texts.size(), 2U);
      EXPECT_EQ(view.texts[0].contentType, "text/plain");
      EXPECT_EQ(view.texts[0].text, "plain: " + body);
      EXPECT_EQ(view.texts[1].contentType, "text/html");
      EXPECT_EQ(view.texts[1].text, body);
    }
    for (const support::MimeText& text : view.texts) EXPECT_EQ(text.charset, c.charset == "GB2312" ? "gb2312" : c.charset == "GBK" ? "gbk" : "utf-8");
  }
}

// Gb2312Only includes dot-only lines and a 1200-character run to test stuffing and line length.
// The other cases add characters the case names say need GBK or UTF-8, and emoji that make the
// subject long.
INSTANTIATE_TEST_SUITE_P(
    Charsets, MimeTextsReadBack,
    ::testing::Values(
        TextCase{"Gb2312Only", U8(u8"季度报告：新产品发布"), U8(u8"张伟"),
                 U8(u8"尊敬的客户：\n.\n..\n感谢您的支持。") + std::string(1200, 'x'), "GB2312"},
        TextCase{"NeedsGbk", U8(u8"喆的报价 – 优惠"), U8(u8"王喆"), U8(u8"价格：99 – 喆赟\n第二行"), "GBK"},
        TextCase{"EuroSignOutsideGbk", U8(u8"喆的报价 €100"), U8(u8"王喆"), U8(u8"价格：€ 99 – 喆赟\n第二行"), "UTF-8"},
        TextCase{"NeedsUtf8", U8(u8"🎉 新年大促 🎁🎁🎁🎁🎁🎁🎁🎁🎁🎁🎁🎁🎁🎁🎁 限时"), U8(u8"客服😀"),
                 U8(u8"祝您新年快乐 🎉\n😀"), "UTF-8"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(MimeContentTest, AttachmentsGoOutWithTheirNamesAndBytesBesideTheAlternative) {
  TMimeContent content = Content(U8(u8"价格表"), U8(u8"张伟"), U8(u8"<p>请查收附件。</p>"), "text/html");
  // Binary bytes with NUL, 0xFF, and dot lines between CR LF must arrive byte for byte.
  const std::string binary("\x00\x01\xFF\xFE.\r\n.\r\nPK\x03\x04", 14);
  const std::string longName = U8(u8"二〇二六年第四季度产品价格表（含税）最终确认版本_请勿外传_谢谢合作.pdf");
  content.attachments.push_back({U8(u8"价格表.xlsx"), "application/vnd.ms-excel", binary});
  content.attachments.push_back({longName, "application/pdf", std::string(5000, 'A')});
  // An empty content type is expected to arrive as application/octet-stream.
  content.attachments.push_back({"plain name.txt", "", "hello"});
  const std::string wire = Written(std::move(content));
  ExpectSevenBitShortLines(wire);
  const support::MimeView view = Read(wire);
  EXPECT_EQ(view.defects, 0);
  // The HTML's own type stays inside: readers show a mixed message's
  // attachments, and hide those of an HTML one.
  EXPECT_EQ(view.type, "multipart/mixed");
  ASSERT_EQ(view.texts.size(), 2U);
  EXPECT_EQ(view.texts[0].contentType, "text/plain");
  EXPECT_EQ(view.texts[1].contentType, "text/html");
  ASSERT_EQ(view.attachments.size(), 3U);
  EXPECT_EQ(view.attachments[0].fileName, U8(u8"价格表.xlsx"));
  EXPECT_EQ(view.attachments[0].contentType, "application/vnd.ms-excel");
  EXPECT_EQ(view.attachments[0].bytes, binary);
  EXPECT_EQ(view.attachments[1].fileName, longName);
  EXPECT_EQ(view.attachments[1].bytes, std::string(5000, 'A'));
  EXPECT_EQ(view.attachments[2].fileName, "plain name.txt");
  EXPECT_EQ(view.attachments[2].contentType, "application/octet-stream");
  // Both forms of a name that is not plain text: the encoded word older
  // readers take from "name", and RFC 2231's "filename*".
  EXPECT_NE(wire.find("name=\"=?UTF-8?B?"), std::string::npos);
  EXPECT_NE(wire.find("filename*=UTF-8''%E4%BB%B7"), std::string::npos);
  EXPECT_NE(wire.find("filename*0*=UTF-8''"), std::string::npos);
  EXPECT_NE(wire.find("filename=\"plain name.txt\""), std::string::npos);
}

// A plain text body with an attachment still becomes multipart/mixed, with the text as its only
// text part.
TEST_F(MimeContentTest, PlainTextWithAttachmentIsMixedWithTheTextFirst) {
  TMimeContent content = Content("Report", "Zhang Wei", "Hello", "text/plain");
  content.attachments.push_back({"a.bin", "application/octet-stream", "xyz"});
  const support::MimeView view = Read(Written(std::move(content)));
  EXPECT_EQ(view.defects, 0);
  EXPECT_EQ(view.type, "multipart/mixed");
  ASSERT_EQ(view.texts.size(), 1U);
  EXPECT_EQ(view.texts[0].text, "Hello\n");
  ASSERT_EQ(view.attachments.size(), 1U);
  EXPECT_EQ(view.attachments[0].bytes, "xyz");
}

// Names with emoji in the receipt, the recipient's display name and List-Unsubscribe must all
// decode back to the values given.
TEST_F(MimeContentTest, ReceiptUnsubscribeAndRecipientNameReachTheReader) {
  TMimeContent content = Content(U8(u8"通知"), U8(u8"张伟🙂"), "Hi", "text/plain");
  content.recipientName = U8(u8"李娜");
  content.recipientAddress = "li@example.org";
  content.receiptName = U8(u8"张伟🙂");
  content.receiptAddress = "reply@example.com";
  content.listUnsubscribe = "<mailto:zhang@example.com?subject=unsubscribe>";
  const std::string wire = Written(std::move(content));
  const support::MimeView view = Read(wire);
  EXPECT_EQ(view.defects, 0);
  ASSERT_EQ(view.to.size(), 1U);
  EXPECT_EQ(view.to[0], std::make_pair(U8(u8"李娜"), std::string("li@example.org")));
  ASSERT_EQ(view.receipt.size(), 1U);
  EXPECT_EQ(view.receipt[0], std::make_pair(U8(u8"张伟🙂"), std::string("reply@example.com")));
  EXPECT_EQ(view.Header("List-Unsubscribe"), "<mailto:zhang@example.com?subject=unsubscribe>");
  // The message's own identifier is no reply to anything.
  EXPECT_EQ(wire.find("In-Reply-To"), std::string::npos);
}

TEST_F(MimeContentTest, ChosenCharsetIsNamedInTheContentType) {
  struct Case {
    std::string field;
    std::string body;
    std::string expected;
  };
  // A GB2312 hint holds only while the text fits: "喆" moves it to GBK. An empty or unknown hint
  // falls back to GB2312 here. UTF-8 and Big5 hints are kept when the text fits, and Big5 gives
  // way to UTF-8 for emoji. The first case also checks the CR LF and tab folding.
  for (const Case& c : std::vector<Case>{{"gb2312", U8(u8"中文"), "Content-Type: text/plain;\r\n\tcharset=\"GB2312\""},
                                         {"", U8(u8"中文"), "charset=\"GB2312\""},
                                         {"gb2312", U8(u8"喆"), "charset=\"GBK\""},
                                         {"UTF-8", U8(u8"中文"), "charset=\"UTF-8\""},
                                         {"big5", U8(u8"繁體中文"), "charset=\"Big5\""},
                                         {"big5", U8(u8"简体😀"), "charset=\"UTF-8\""},
                                         {"x-unknown", U8(u8"中文"), "charset=\"GB2312\""}}) {
    TMimeContent content = Content("s", "n", c.body, "text/plain");
    content.charset = c.field;
    const std::string wire = Written(std::move(content));
    EXPECT_NE(wire.find(c.expected), std::string::npos) << c.field << "\n" << wire;
    EXPECT_NE(wire.find("MIME-Version: 1.0\r\n"), std::string::npos);
  }
}

TEST(CharsetChoice, NarrowestCharsetThatHoldsTheText) {
  struct Case {
    std::string text;
    std::string charset;
  };
  for (const Case& c : std::vector<Case>{{"plain ascii", "GB2312"},
                                         {U8(u8"中文，全角！·"), "GB2312"},
                                         {U8(u8"ⅰ"), "GBK"},  // a GBK symbol in the rows GB2312 uses
                                         {U8(u8"喆"), "GBK"},
                                         {U8(u8"€"), "UTF-8"},
                                         {U8(u8"–"), "GBK"},
                                         {U8(u8"齄"), "GB2312"},  // the last character of GB2312
                                         {U8(u8"😀"), "UTF-8"},
                                         {U8(u8"Ω한"), "UTF-8"}}) {
    // Expected order: GB2312 when it holds every character, even plain ASCII, then GBK, then
    // UTF-8. For UTF-8 the bytes must be the input unchanged.
    const mail::TEncodedText encoded = mail::EncodeByContent(c.text);
    EXPECT_EQ(encoded.charset, c.charset) << c.text;
    if (c.charset == "UTF-8") {
      EXPECT_EQ(encoded.bytes, c.text);
    }
  }
}

TEST(CharsetChoice, TransferEncodingKeepsLinesWithinTheLimits) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::string chinese = mailtest::Gbk(u8"尊敬的客户");
  for (const Case& c : std::vector<Case>{{"short ascii", "Hello\r\nworld", "7bit"},
                                         {"998 bytes", std::string(998, 'a'), "7bit"},
                                         {"999 bytes", std::string(999, 'a') + "\r\nb", "quoted-printable"},
                                         {"nul byte", std::string("a\0b", 3), "quoted-printable"},
                                         {"mostly ascii", std::string(200, 'a') + chinese, "quoted-printable"},
                                         {"mostly chinese", chinese + chinese + "ab", "base64"}}) {
    // 7bit holds only while every line fits within 998 bytes and has no NUL. Otherwise
    // quoted-printable is expected when most bytes are ASCII, and base64 when most are not.
    EXPECT_EQ(mail::ChooseTransferEncoding(c.bytes), c.expected) << c.name;
  }
}

TEST(ExtendedParameter, LongValuesArePiecesOfWholeCharacters) {
  // A short value is one percent-encoded parameter: the space becomes %20 while ASCII letters and
  // the full stop stay as they are.
  EXPECT_EQ(mail::ExtendedParameterLines("filename", "UTF-8", U8(u8"表 a.pdf")),
            std::vector<std::string>{"filename*=UTF-8''%E8%A1%A8%20a.pdf"});
  // A long value is split into numbered pieces of at most 90 bytes each. Only piece 0 carries the
  // charset prefix, and piece 1 must start with a whole %XX byte.
  const std::vector<std::string> pieces = mail::ExtendedParameterLines("filename", "UTF-8", U8(u8"二〇二六年第四季度产品价格表"));
  ASSERT_GT(pieces.size(), 1U);
  EXPECT_EQ(pieces[0].rfind("filename*0*=UTF-8''%E4%BA%8C", 0), 0U);
  EXPECT_EQ(pieces[1].rfind("filename*1*=%", 0), 0U);
  for (const std::string& piece : pieces) EXPECT_LE(piece.size(), 90U);
}

TEST(MessageIdentifier, UniqueAndInTheSendersDomain) {
  std::set<std::string> ids;
  // 1000 identifiers from one address must all differ. The 18-character suffix is the sender's
  // domain followed by ">".
  for (int i = 0; i < 1000; ++i) ids.insert(mail::NewMessageId("zhang@mail.example.com"));
  EXPECT_EQ(ids.size(), 1000U);
  const std::string id = *ids.begin();
  EXPECT_EQ(id.front(), '<');
  EXPECT_EQ(id.substr(id.size() - 18), "@mail.example.com>");
  struct Case {
    std::string address;
    std::string domain;
  };
  // The domain is taken after the last "@". It is empty when there is no "@", nothing follows it,
  // it has a space, it starts with a full stop or it has non-ASCII characters.
  for (const Case& c : std::vector<Case>{{"a@example.com", "example.com"},
                                         {"a@b@example.org", "example.org"},
                                         {"no-domain", ""},
                                         {"a@", ""},
                                         {"a@exa mple.com", ""},
                                         {"a@.example.com", ""},
                                         {U8(u8"a@例子.中国"), ""}}) {
    EXPECT_EQ(mail::IdentifierDomain(c.address), c.domain) << c.address;
  }
  // With no usable domain the identifier must still contain an "@" and no space.
  const std::string fallback = mail::NewMessageId("");
  EXPECT_EQ(fallback.find(' '), std::string::npos);
  EXPECT_NE(fallback.find('@'), std::string::npos);
}

}  // namespace
