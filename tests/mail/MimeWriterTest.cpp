/*
 * Exercises the MIME writer end to end. A fixture builds a TMessage from text and attachment
 * parts, writes it through WriteMessage into a sink that also records status reports, and compares
 * the output lines with expected ones. Boundaries come from a scripted random source, so the
 * expected top-level boundary is kBoundary and the first nested one is kBoundary plus "z". The
 * boundary generator is reset before and after each test so its draws start fresh. Further tests
 * call ComposeHeaders alone to check content types and transfer encodings, call WriteTextPart and
 * WriteMimeAttachment on single parts, and check how parts go into a plain-text message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "mail/BodyEncoders.h"
#include "mail/MessageWriter.h"
#include "mail/MimeBoundary.h"
#include "mail/MimeWriter.h"

namespace {

using mail::TAttachment;
using mail::TMessage;
using mail::TMessageEncoding;
using mail::TText;
using mailtest::Concat;
using mailtest::Gbk;
using mailtest::kDateLine;
using mailtest::Lines;
using mailtest::ScriptedRandom;
using mailtest::WireLines;

// Keeps each status string the writer reports, in order, beside the text collected by the base
// sink; the tests expect one "Encoding ..." entry per written part.
class StatusSink : public mail::StringSink {
 public:
  void ReportStatus(std::string_view status) override { statuses.emplace_back(status); }
  Lines statuses;
};

// 34 draws of 0.5 give "V", the position draw puts "=_" at 17; the next
// draw (for a nested level) gives "z".
std::vector<double> BoundaryDraws() {
  std::vector<double> draws(35, 0.5);
  draws.push_back(0.995);
  return draws;
}

// Sixteen "V" on each side of "=_", 34 characters in all; the nested boundaries expected below
// append "z" to this value.
const std::string kBoundary = std::string(16, 'V') + "=_" + std::string(16, 'V');

class MimeTest : public ::testing::Test {
 protected:
  // Boundary strings come from shared state; resetting here and again in the destructor makes each
  // test draw kBoundary first, whatever ran before it.
  MimeTest() { mail::TMIMEBoundaryStrings::Reset(); }
  ~MimeTest() override { mail::TMIMEBoundaryStrings::Reset(); }

  // Writes with the third argument false, stores the reported statuses in the fixture and returns
  // the output split by WireLines; it may be called again on the same message, and each call
  // replaces statuses.
  Lines Write() {
    StatusSink sink;
    mail::WriteMessage(sink, message, false);
    statuses = sink.statuses;
    return WireLines(sink.Text());
  }

  // Appends a text part; parent -1 puts it at the top level, and a parent naming an open multipart
  // part, such as index 0 below, writes it inside that level.
  TText& AddText(std::vector<std::string> body, int parent = -1) {
    TText& text = message.Parts().Add<TText>();
    text.Body() = std::move(body);
    text.SetParentPart(parent);
    return text;
  }
  TAttachment& AddAttachment(std::string name, std::string data, int parent = -1) {
    TAttachment& attachment = message.Parts().Add<TAttachment>();
    attachment.SetFileName(std::move(name));
    attachment.SetData(std::move(data));
    attachment.SetParentPart(parent);
    return attachment;
  }

  static Lines AttachmentLines(const std::string& name, const Lines& data) {
    return Concat({{"Content-Type: application/octet-stream;", "        name=\"" + name + "\"",
                    "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
                    "        filename=\"" + name + "\"", ""},
                   data});
  }

  // Declared before chinese, which is given its address: members are built in declaration order,
  // so the scripted draws exist before the system object uses them.
  ScriptedRandom random{BoundaryDraws()};
  mailtest::ChineseSystemAtNow chinese{&random};
  TMessage message;
  Lines statuses;
};

// Top-level headers for a multipart/mixed message: Content-Type with the boundary leads, unlike
// the single-part layout where MIME-Version comes first.
const Lines kMixedHeader = {"Content-Type: multipart/mixed; boundary=\"" + kBoundary + "\"", "MIME-Version: 1.0",
                            kDateLine};

// ---- layouts of a MIME body

TEST_F(MimeTest, OneTextPartAndNoBodyIsASinglePartMessage) {
  message.SetEncoding(TMessageEncoding::meMIME);
  AddText({"hello", ".dot"});
  // The one text part supplies the message's Content-Type and transfer headers, so no boundary
  // appears; quoted-printable writes the leading "." as "=2E" instead of doubling it.
  EXPECT_EQ(Write(), (Lines{"MIME-Version: 1.0", kDateLine, "Content-Type: text/plain",
                            "Content-Transfer-Encoding: quoted-printable", "", "hello", "=2Edot", ""}));
  EXPECT_TRUE(message.SinglePartMime());
}

TEST_F(MimeTest, MimeMessageWithoutPartsWritesItsBodyAsIs) {
  message.SetEncoding(TMessageEncoding::meMIME);
  message.Body() = {"hello", ".x"};
  // Without parts no transfer header is written and the body is dot-stuffed on the wire: ".x"
  // becomes "..x".
  EXPECT_EQ(Write(), (Lines{"Content-Type: text/plain", "MIME-Version: 1.0", kDateLine, "", "hello", "..x", ""}));
  EXPECT_FALSE(message.SinglePartMime());
}

TEST_F(MimeTest, BodyBesideATextPartIsThePreamble) {
  // CR LF splits the body into lines; with a text part already present the whole body goes before
  // the first boundary, still dot-stuffed.
  message.SetBodyText("preamble\r\n.stuffed");
  AddText({"text"});
  AddAttachment("a.bin", "abc");
  EXPECT_EQ(Write(), Concat({kMixedHeader,
                             {"", "preamble", "..stuffed", "", "--" + kBoundary, "Content-Type: text/plain",
                              "Content-Transfer-Encoding: quoted-printable", "", "text", "", "--" + kBoundary},
                             AttachmentLines("a.bin", {"YWJj"}),
                             {"", "--" + kBoundary + "--", ""}}));
  // Only the two parts report status; the preamble adds none.
  EXPECT_EQ(statuses, (Lines{"Encoding text", "Encoding attachment"}));
  // The boundary stack is empty again once the write returns, so every level opened during it was
  // closed.
  EXPECT_EQ(message.BoundaryStack().Count(), 0);
}

TEST_F(MimeTest, BodyBesideOnlyAttachmentsBecomesTheFirstTextPart) {
  // No text part exists, so the body becomes a new text part sent as 8bit, its trailing "."
  // stuffed to "..", and the fixed line "This is a multi-part message in MIME format" takes the
  // preamble's place.
  message.SetBodyText("Hi " + Gbk(u8"朋友") + "\r\n.");
  AddAttachment("a.bin", "abc");
  const Lines bodyPart = {"--" + kBoundary, "Content-Type: text/plain", "Content-Transfer-Encoding: 8bit", "",
                          "Hi " + Gbk(u8"朋友"), "..", ""};
  EXPECT_EQ(Write(), Concat({kMixedHeader,
                             {"", "This is a multi-part message in MIME format", ""},
                             bodyPart,
                             {"--" + kBoundary},
                             AttachmentLines("a.bin", {"YWJj"}),
                             {"", "--" + kBoundary + "--", ""}}));
  ASSERT_EQ(message.Parts().Count(), 2);
  // Item(1) is the part made from the body, beside the attachment; its 8bit choice is stored on
  // the part.
  EXPECT_EQ(message.Parts().Item(1).ContentTransfer(), "8bit");

  // The made part stays: the next send finds a text part and writes the
  // body as the preamble.
  const Lines again = Write();
  // Indices 0 to 2 are kMixedHeader and 3 the blank line after it, so 4 and 5 are the first two
  // preamble lines.
  EXPECT_EQ(again[4], "Hi " + Gbk(u8"朋友"));
  EXPECT_EQ(again[5], "..");
}

TEST_F(MimeTest, WithoutConvertPreambleTheBodyStaysThePreamble) {
  // With conversion off the body is written as the preamble and no text part is added, leaving the
  // attachment as the only part.
  message.SetConvertPreamble(false);
  message.SetBodyText("plain");
  AddAttachment("a.bin", "abc");
  EXPECT_EQ(Write(), Concat({kMixedHeader,
                             {"", "plain", "", "--" + kBoundary},
                             AttachmentLines("a.bin", {"YWJj"}),
                             {"", "--" + kBoundary + "--", ""}}));
  EXPECT_EQ(message.Parts().Count(), 1);
}

TEST_F(MimeTest, NestedLevelIsClosedBeforeAnOuterPart) {
  // A text part typed multipart/alternative opens a nested level; the two parts with parent 0 go
  // inside it under kBoundary plus "z", the next scripted draw.
  TText& alternative = AddText({});
  alternative.SetContentType("multipart/alternative");
  AddText({"plain"}, 0);
  AddText({"<p>html</p>"}, 0).SetContentType("text/html");
  // The top-level attachment makes the writer close the nested level with its "--" terminator
  // before the outer boundary line.
  AddAttachment("a.bin", "abc", -1);
  const std::string inner = kBoundary + "z";
  EXPECT_EQ(Write(), Concat({kMixedHeader,
                             {"", "This is a multi-part message in MIME format", "", "--" + kBoundary,
                              "Content-Type: multipart/alternative;", "        boundary=\"" + inner + "\"", "",
                              "--" + inner, "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable",
                              "", "plain", "", "--" + inner, "Content-Type: text/html",
                              "Content-Transfer-Encoding: quoted-printable", "", "<p>html</p>", "", "--" + inner + "--",
                              "", "--" + kBoundary},
                             AttachmentLines("a.bin", {"YWJj"}),
                             {"", "--" + kBoundary + "--", ""}}));
}

TEST_F(MimeTest, OpenNestedLevelsAreClosedAtTheEnd) {
  AddText({}).SetContentType("multipart/alternative");
  AddText({"plain"}, 0);
  const std::string inner = kBoundary + "z";
  const Lines lines = Write();
  // The last four lines are the nested terminator, a blank line, the outer terminator and the
  // empty final entry.
  EXPECT_EQ(Lines(lines.end() - 4, lines.end()), (Lines{"--" + inner + "--", "", "--" + kBoundary + "--", ""}));
}

TEST_F(MimeTest, ParentPartNamingNoOpenLevelEndsAtTheTopLevel) {
  AddText({"one"});
  // Parent 7 names no open level, so the part is written at the top level under kBoundary; tail
  // covers its eight closing lines.
  AddText({"two"}, 7);
  const Lines lines = Write();
  const Lines tail(lines.end() - 8, lines.end());
  EXPECT_EQ(tail, (Lines{"--" + kBoundary, "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "",
                         "two", "", "--" + kBoundary + "--", ""}));
}

// ---- header composition of MIME messages

TEST_F(MimeTest, ContentTypeChosenFromThePartKinds) {
  // In these rows one text part keeps text/plain, texts alone give multipart/alternative, and any
  // attachment gives multipart/mixed.
  const struct {
    const char* name;
    int texts;
    int attachments;
    const char* type;
  } cases[] = {
      {"one attachment", 0, 1, "multipart/mixed"},
      {"one text", 1, 0, "text/plain"},
      {"two texts", 2, 0, "multipart/alternative"},
      {"two texts and an attachment", 2, 1, "multipart/mixed"},
  };
  for (const auto& c : cases) {
    // A fresh message per row, so parts from earlier rows do not carry over.
    TMessage m;
    for (int i = 0; i < c.texts; ++i) m.Parts().Add<TText>();
    for (int i = 0; i < c.attachments; ++i) m.Parts().Add<TAttachment>();
    m.ComposeHeaders();
    EXPECT_EQ(m.ContentType(), c.type) << c.name;
  }
}

TEST_F(MimeTest, PartTransferEncodingsAreNormalised) {
  // In MIME the unknown "x-gzip" becomes base64, known names keep their spelling and case, and
  // empty stays empty; in plain text "base64" becomes "UUE" while uu and xx names are kept as
  // given.
  const struct {
    TMessageEncoding encoding;
    const char* given;
    const char* normalised;
  } cases[] = {
      {TMessageEncoding::meMIME, "x-gzip", "base64"},      {TMessageEncoding::meMIME, "Quoted-Printable", "Quoted-Printable"},
      {TMessageEncoding::meMIME, "binhex40", "binhex40"},  {TMessageEncoding::meMIME, "", ""},
      {TMessageEncoding::mePlainText, "base64", "UUE"},    {TMessageEncoding::mePlainText, "xxe", "xxe"},
      {TMessageEncoding::mePlainText, "UUE", "UUE"},
  };
  for (const auto& c : cases) {
    TMessage m;
    m.SetEncoding(c.encoding);
    m.Parts().Add<TAttachment>().SetContentTransfer(c.given);
    m.ComposeHeaders();
    EXPECT_EQ(m.Parts().Item(0).ContentTransfer(), c.normalised) << c.given;
  }
}

TEST_F(MimeTest, WholeBodyEncodingIsDroppedWhenThereAreParts) {
  // With parts present, base64 and quoted-printable as whole-message encodings are cleared, while
  // the 8bit, 7bit and binary rows keep their value, case included.
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {{"base64", ""}, {"quoted-printable", ""}, {"8bit", "8bit"}, {"7BIT", "7BIT"}, {"binary", "binary"}};
  for (const auto& c : cases) {
    TMessage m;
    m.Parts().Add<TText>();
    m.Parts().Add<TText>();
    m.SetContentTransferEncoding(c.given);
    m.ComposeHeaders();
    EXPECT_EQ(m.ContentTransferEncoding(), c.kept) << c.given;
  }
}

// The boundary parameter is added to the unfolded value and the line is
// folded again; the fold never falls inside double quotes, so a line whose
// quoted boundary runs to its end stays whole.
TEST_F(MimeTest, BoundaryParameterJoinsTheUnfoldedContentType) {
  message.SetContentType("multipart/related; type=\"text/html\"");
  message.SetCharSet("utf-8");
  AddText({"x"});
  AddText({"y"});
  message.ComposeHeaders();
  // The charset from SetCharSet is added, quoted, after the existing parameters and before the
  // boundary.
  EXPECT_EQ(message.LastGeneratedHeaders().Lines(),
            (Lines{"Content-Type: multipart/related; type=\"text/html\"; charset=\"utf-8\"; boundary=\"" + kBoundary +
                       "\"",
                   "MIME-Version: 1.0", kDateLine}));
}

// ---- text parts

TEST_F(MimeTest, TextPartTransferAndCharset) {
  // Each row sets up one text part, writes it with WriteTextPart passing TTransfer::bit8, and
  // compares the written lines.
  const struct {
    const char* name;
    std::function<void(TText&)> setUp;
    Lines expected;
  } cases[] = {
      {"defaults: quoted-printable text/plain",
       [](TText& t) { t.Body() = {"a=b", "."}; },
       {"Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "", "a=3Db", "=2E"}},
      {"7bit with GB2312 bytes goes out as 8bit, stuffed",
       [](TText& t) {
         // 7bit is asked for but the body holds GBK bytes, so the expected header says 8bit and
         // the leading "." is doubled, not encoded.
         t.SetContentTransfer("7bit");
         t.Body() = {Gbk(u8"中文"), ".x"};
       },
       {"Content-Type: text/plain", "Content-Transfer-Encoding: 8bit", "", Gbk(u8"中文"), "..x"}},
      {"7bit ASCII stays 7bit",
       [](TText& t) {
         t.SetContentTransfer("7bit");
         t.Body() = {"ascii"};
       },
       {"Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", "", "ascii"}},
      {"old charset parameter replaced",
       [](TText& t) {
         // The old charset=us-ascii parameter is removed and the quoted gb2312 one appended after
         // " ; ", which explains the space in the expected header.
         t.SetContentType("text/plain; charset=us-ascii");
         t.SetCharSet("gb2312");
         // base64 covers the lines joined with CR LF, including a final one: "ab\r\n" encodes to
         // "YWINCg==".
         t.SetContentTransfer("base64");
         t.Body() = {"ab"};
       },
       {"Content-Type: text/plain ; charset=\"gb2312\"", "Content-Transfer-Encoding: base64", "", "YWINCg=="}},
      {"content id and extra headers",
       [](TText& t) {
         // With no body only the headers and their blank separator line are written.
         t.SetContentID("<id@host>");
         t.ExtraHeaders().Add("X-Part: 1");
         t.SetContentTransfer("8bit");
       },
       {"Content-Type: text/plain", "Content-Transfer-Encoding: 8bit", "Content-ID: <id@host>", "X-Part: 1", ""}},
  };
  for (const auto& c : cases) {
    TText part;
    c.setUp(part);
    mail::StringSink sink;
    mail::WriteTextPart(sink, part, mail::TTransfer::bit8);
    EXPECT_EQ(WireLines(sink.Text()), c.expected) << c.name;
  }
}

// Parameter names match regardless of case, quoted and bare values are both removed, other
// parameters stay, and the spacing left behind is exactly as these results show.
TEST(RemoveCharsetParameterTest, Cases) {
  const struct {
    const char* given;
    const char* result;
  } cases[] = {
      {"text/plain", "text/plain"},
      {"text/plain; charset=us-ascii", "text/plain"},
      {"text/plain; CHARSET=\"x\"", "text/plain"},
      {"text/plain; charset=x; format=flowed", "text/plain;  format=flowed"},
      {"charset=x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mail::RemoveCharsetParameter(c.given), c.result) << c.given;
}

// ---- attachments in a MIME body

TEST_F(MimeTest, AttachmentHeadersAndData) {
  // Each row names the attachment f.txt, sets it up and compares what WriteMimeAttachment writes;
  // the name goes into folded name= and filename= parameters.
  const struct {
    const char* name;
    std::function<void(TAttachment&)> setUp;
    Lines expected;
  } cases[] = {
      {"quoted-printable text, charset replaced",
       [](TAttachment& a) {
         // The 74-character first line is cut after 70 "a"s with a soft-break "=", and ".end" and
         // ".x", now starting lines, are written as "=2Eend" and "=2Ex".
         a.SetContentTransfer("quoted-printable");
         a.SetContentType("text/csv; charset=latin1");
         a.SetCharSet("gb2312");
         a.SetData(std::string(70, 'a') + ".end\r\n.x");
       },
       {"Content-Type: text/csv; charset=\"gb2312\";", "        name=\"f.txt\"",
        "Content-Transfer-Encoding: quoted-printable", "Content-Disposition: attachment;",
        "        filename=\"f.txt\"", "", std::string(70, 'a') + "=", "=2Eend", "=2Ex"}},
      {"other encodings: the data's own lines, stuffed",
       [](TAttachment& a) {
         // Here the data is split on CR LF and dot-stuffed, so ".two" becomes "..two", ".."
         // becomes "..." and the empty line stays empty; the type comes out as text/plain.
         a.SetContentTransfer("7bit");
         a.SetContentDisposition("inline");
         a.SetData("one\r\n.two\r\n\r\n..");
       },
       {"Content-Type: text/plain;", "        name=\"f.txt\"", "Content-Transfer-Encoding: 7bit",
        "Content-Disposition: inline;", "        filename=\"f.txt\"", "", "one", "..two", "", "..."}},
      {"content id and extra headers",
       [](TAttachment& a) {
         // With no transfer or type set the row expects base64 and application/octet-stream, "abc"
         // encoding to "YWJj".
         a.SetContentID("<img@host>");
         a.ExtraHeaders().Add("X-Part: 2");
         a.SetData("abc");
       },
       {"Content-Type: application/octet-stream;", "        name=\"f.txt\"", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment;", "        filename=\"f.txt\"", "Content-ID: <img@host>", "X-Part: 2", "",
        "YWJj"}},
  };
  for (const auto& c : cases) {
    TAttachment part;
    part.SetFileName("f.txt");
    c.setUp(part);
    mail::StringSink sink;
    mail::WriteMimeAttachment(sink, part);
    EXPECT_EQ(WireLines(sink.Text()), c.expected) << c.name;
  }
}

TEST_F(MimeTest, BinHexAttachment) {
  // binhex40 rewrites the part's Content-Type to application/mac-binhex40, and the expected output
  // has neither transfer nor disposition headers; its data lines come from EncodeBinHex40Lines.
  TAttachment part;
  part.SetFileName("x.sit");
  part.SetContentTransfer("binhex40");
  part.SetCharSet("us-ascii");
  part.SetData("data");
  mail::StringSink sink;
  mail::WriteMimeAttachment(sink, part);
  const Lines expected = Concat({{"Content-Type: application/mac-binhex40; charset=\"us-ascii\";", "        name=\"x.sit\"", ""},
                                 mail::EncodeBinHex40Lines("x.sit", "data")});
  EXPECT_EQ(WireLines(sink.Text()), expected);
  EXPECT_EQ(part.ContentType(), "application/mac-binhex40");
}

TEST_F(MimeTest, MissingAttachmentFileStopsTheWriter) {
  // A file attachment whose path does not exist makes WriteMessage throw
  // std::filesystem::filesystem_error.
  message.Parts().Add<mail::TAttachmentFile>("/nonexistent/bulkmail/attachment.bin");
  mail::StringSink sink;
  EXPECT_THROW(mail::WriteMessage(sink, message, false), std::filesystem::filesystem_error);
}

// ---- parts of a plain-text message

TEST_F(MimeTest, PlainTextMessageWithATextPart) {
  // In a plain-text message the body comes first, then the text part between fixed start and end
  // marker lines, keeping its own headers and quoted-printable body.
  message.SetEncoding(TMessageEncoding::mePlainText);
  message.Body() = {"body"};
  AddText({".part"});
  EXPECT_EQ(Write(), (Lines{kDateLine, "", "body", "", "", "------- Start of text attachment -------",
                            "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "", "=2Epart",
                            "------- End of text attachment -------", ""}));
}

TEST_F(MimeTest, PlainTextAttachmentsAreUuOrXxEncodedAndStuffed) {
  // The message's attachment encoding applies when it is exactly "UUE" or "XXE", lower-case "xxe"
  // falls back to uu, and a transfer set on the part takes precedence.
  const struct {
    const char* name;
    const char* attachmentEncoding;
    const char* partTransfer;
    mail::TLineCodec codec;
  } cases[] = {
      {"UUE by default", "UUE", "", mail::TLineCodec::uue},
      {"XXE from the message", "XXE", "", mail::TLineCodec::xxe},
      {"lower-case xxe is not taken from the message", "xxe", "", mail::TLineCodec::uue},
      {"the part's own choice", "UUE", "XXE", mail::TLineCodec::xxe},
  };
  const std::string data(14, '\0');  // a uu line of 14 bytes starts with "."
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a reset message and sets the encodings again.
    message.ResetAll();
    message.SetEncoding(TMessageEncoding::mePlainText);
    message.SetAttachmentEncoding(c.attachmentEncoding);
    AddAttachment("zeros.bin", data).SetContentTransfer(c.partTransfer);
    Lines coded = mail::EncodeUuXxLines(c.codec, "zeros.bin", data);
    // The writer must dot-stuff the encoded line that begins with "."; the expectation adds that
    // extra "." itself.
    if (coded[1].front() == '.') coded[1].insert(0, ".");
    EXPECT_EQ(Write(), Concat({{kDateLine, "", ""}, coded, {""}}));
    EXPECT_EQ(statuses, (Lines{"Encoding text", "Encoding attachment"}));
  }
  // Confirms the premise: a uu line of 14 bytes starts with its length character, 32 + 14 = 46,
  // which is ".".
  EXPECT_EQ(mail::EncodeUuXxLines(mail::TLineCodec::uue, "z", data)[1].front(), '.');
}

}  // namespace
