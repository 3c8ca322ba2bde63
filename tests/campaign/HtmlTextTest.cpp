// The text/plain part made from an HTML body, as a reader who sees no HTML
// would want it: bodies written by hand, saved by Word and Outlook, copied
// from web pages, and broken ones.
#include "campaign/HtmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace campaign {
namespace {

// Checks PlainTextOfHtml against a table of cases. Each HtmlCase pairs a name, an HTML body and
// the exact plain text expected, and the name also serves as the gtest instance name. One
// parameterized test runs every case through the conversion and compares the whole string, so
// spacing, tabs and the lack of a trailing newline all count. UTF-8 literals pass through U so
// that char8_t text can fill std::string fields. A separate test feeds long repeated inputs to
// show that the conversion reads once through and does not nest per element.
struct HtmlCase {
  const char* what;
  std::string html;
  std::string text;
};

// Printing only the case name keeps gtest's output for a failing instance short, instead of
// writing out the whole HTML body.
std::ostream& operator<<(std::ostream& out, const HtmlCase& c) { return out << c.what; }

// Since C++20, u8 literals are char8_t arrays, which std::string cannot take directly. The cast
// reads the same bytes as char, so the UTF-8 encoding is unchanged. The argument must end in NUL.
std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A letter as Word saves it ("filtered" HTML): its head full of styles and
// XML in conditional comments, <o:p> in every paragraph, an empty paragraph
// of a non-breaking space, a list bullet of its own between <![if]> and
// <![endif]>, a table whose cells hold paragraphs.
const char8_t kWordLetter[] =
    u8"<html xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">\r\n"
    u8"<head>\r\n"
    u8"<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
    u8"<meta name=Generator content=\"Microsoft Word 15 (filtered medium)\">\r\n"
    u8"<!--[if !mso]><style>v\\:* {behavior:url(#default#VML);}\r\n"
    u8"o\\:* {behavior:url(#default#VML);}\r\n"
    u8"</style><![endif]-->\r\n"
    u8"<style><!--\r\n"
    u8"/* Font Definitions */\r\n"
    u8"@font-face\r\n\t{font-family:等线;\r\n\tpanose-1:2 1 6 0 3 1 1 1 1 1;}\r\n"
    u8"p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{margin:0cm;\r\n\tfont-size:10.5pt;\r\n"
    u8"\tmso-fareast-language:ZH-CN;}\r\n"
    u8"--></style><!--[if gte mso 9]><xml>\r\n"
    u8"<o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" />\r\n"
    u8"</xml><![endif]--><!--[if gte mso 9]><xml>\r\n"
    u8"<o:shapelayout v:ext=\"edit\">\r\n<o:idmap v:ext=\"edit\" data=\"1\" />\r\n</o:shapelayout></xml><![endif]-->\r\n"
    u8"</head>\r\n"
    u8"<body lang=ZH-CN link=\"#0563C1\" vlink=\"#954F72\" style='word-wrap:break-word;text-justify-trim:punctuation'>\r\n"
    u8"<div class=WordSection1>\r\n"
    u8"<p class=MsoNormal>尊敬的<span lang=EN-US> <%姓名%></span>：<span lang=EN-US><o:p></o:p></span></p>\r\n"
    u8"<p class=MsoNormal><span lang=EN-US><o:p>&nbsp;</o:p></span></p>\r\n"
    u8"<p class=MsoNormal style='mso-margin-top-alt:auto;mso-margin-bottom-alt:auto'>本周特惠：<b>全场<span "
    u8"lang=EN-US> 8 </span>折</b>，\r\n"
    u8"活动截止<span lang=EN-US>12</span>月<span lang=EN-US>31</span>日。<span lang=EN-US><o:p></o:p></span></p>\r\n"
    u8"<p class=MsoListParagraph style='margin-left:18.0pt;text-indent:-18.0pt;mso-list:l0 level1 lfo1'>"
    u8"<![if !supportLists]><span lang=EN-US style='font-family:Symbol'><span style='mso-list:Ignore'>·"
    u8"<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; </span></span></span>"
    u8"<![endif]>免运费<span lang=EN-US><o:p></o:p></span></p>\r\n"
    u8"<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0 "
    u8"style='border-collapse:collapse;mso-yfti-tbllook:1184'>\r\n"
    u8"<tr style='mso-yfti-irow:0'><td width=138 valign=top style='width:103.7pt'><p class=MsoNormal>商品<span "
    u8"lang=EN-US><o:p></o:p></span></p></td><td width=138 valign=top><p class=MsoNormal>价格<o:p></o:p></p></td></tr>\r\n"
    u8"</table>\r\n"
    u8"<p class=MsoNormal><span lang=EN-US>&nbsp;<o:p></o:p></span></p>\r\n"
    u8"<p class=MsoNormal>此致<span lang=EN-US><br></span>客服部<span lang=EN-US><o:p></o:p></span></p>\r\n"
    u8"</div>\r\n</body>\r\n</html>\r\n";

// Expected text of kWordLetter. Head, styles, conditional-comment XML and <o:p> leave nothing. The
// paragraph holding only &nbsp; becomes an empty line, not a line with one space. The CRLF inside
// the third paragraph collapses to one space before 活动截止. The bullet gives its dot, five &nbsp;
// and one plain space, that is six spaces. The two table cells join with a tab. The <br> splits
// the closing into two lines.
const char8_t kWordLetterText[] =
    u8"尊敬的 <%姓名%>：\n"
    u8"\n"
    u8"本周特惠：全场 8 折， 活动截止12月31日。\n"
    u8"·      免运费\n"
    u8"商品\t价格\n"
    u8"\n"
    u8"此致\n"
    u8"客服部";

// Stateless parameterized fixture; each HtmlCase in the suite below becomes one test instance.
class HtmlTextTest : public ::testing::TestWithParam<HtmlCase> {};

// Compares the complete converted string, so a kept leading blank or an extra final newline fails
// the case just as a wrong word does.
TEST_P(HtmlTextTest, ReadsAsTheBrowserShowsIt) { EXPECT_EQ(PlainTextOfHtml(GetParam().html), GetParam().text); }

// The last argument names each instance after HtmlCase::what, so those names must be unique and
// use only letters, digits and underscores. Worked case from the list: in numeric_references,
// &#150; yields the dash shown in the expected text, while each of the last four references
// becomes one U+FFFD. In unclosed_elements, the <b> opened inside the second paragraph joins "two"
// and "bold" on one line, and only the <div> starts a new one.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HtmlTextTest,
    ::testing::Values(
        // What the head, styles, scripts and comments hold never shows.
        HtmlCase{"head_style_script",
                 "<!DOCTYPE html><html><head><title>Title</title><meta charset=\"utf-8\">"
                 "<style>p { color: red }</style></head><body><script>var p = \"<p>x</p>\";</script>"
                 "<p>Hi</p></body></html>",
                 "Hi"},
        HtmlCase{"head_never_closed", "<head><title>t</title><link rel=stylesheet href=a.css><p>Hi", "Hi"},
        HtmlCase{"comment_cdata_declarations",
                 "<?xml version=\"1.0\"?>a<!-- hidden <p>x</p> -->b<![CDATA[ gone ]]>c<!---->d<!-->e", "abcde"},
        HtmlCase{"outlook_conditional_comments",
                 "<!--[if mso]><p>Outlook only</p><![endif]--><!--[if !mso]><!--><p>Others</p><!--<![endif]-->",
                 "Others"},
        HtmlCase{"word_letter", U(kWordLetter), U(kWordLetterText)},

        // Blanks: collapsed and trimmed outside <pre>, kept inside it.
        HtmlCase{"blanks_collapse", "<p>  one\n\t two  </p>\n\n<p>\nthree </p>", "one two\nthree"},
        HtmlCase{"blanks_across_inline_tags", "a <b>bold</b> c<i> d</i><span>e</span>", "a bold c de"},
        HtmlCase{"pre_keeps_its_lines", "<p>x</p><pre>\n  line 1\r\n\n    line 3\n</pre><p>y</p>",
                 "x\n  line 1\n\n    line 3\ny"},

        // Lines: one per block, no empty line between blocks, <br> ends a line.
        HtmlCase{"paragraphs_and_entities", "<html><body><p>a &amp; b</p><p>c<br>d</p></body></html>",
                 "a & b\nc\nd"},
        HtmlCase{"blocks",
                 "<h1>Title</h1><ul><li>one</li><li>two</li></ul><blockquote>quote</blockquote>"
                 "<div>a<div>b</div>c</div><hr>end<center>mid</center>",
                 "Title\none\ntwo\nquote\na\nb\nc\nend\nmid"},
        HtmlCase{"line_breaks", "a<br><br>b<p>c<br></p><p>d</p><br><p>e</p>f<br/>g</br>h",
                 "a\n\nb\nc\nd\n\ne\nf\ng\nh"},
        HtmlCase{"table_cells_by_tab",
                 "<table><tr><th>商品</th><th>价格</th></tr><tr><td>茶叶 礼盒</td><td></td><td>¥199</td></tr></table>"
                 "<p>after</p>",
                 "商品\t价格\n茶叶 礼盒\t¥199\nafter"},
        HtmlCase{"layout_tables",
                 "<table width=600><tr><td></td><td><table><tr><td>Hello</td></tr></table></td><td>&nbsp;</td><td>World</td></tr>"
                 "<tr><td><p>one</p><p>two</p></td></tr></table>",
                 "Hello\tWorld\none\ntwo"},

        // Character references.
        HtmlCase{"named_references",
                 "&lt;b&gt; &quot;q&quot; &apos;s&apos; &copy;&reg;&trade; &hellip;&mdash;&ndash; "
                 "&lsquo;&rsquo;&ldquo;&rdquo; &middot;&bull; &yen;&euro;&pound; &laquo;&raquo; &times;&divide;&deg; "
                 "&eacute;&Eacute;&uuml;&szlig;&ntilde;",
                 U(u8"<b> \"q\" 's' ©®™ …—– ‘’“” ·• ¥€£ «» ×÷° éÉüßñ")},
        HtmlCase{"numeric_references", "&#20320;&#x597D;&#X597d;&#150;&#0;&#x110000;&#55296;&#99999999999;",
                 U(u8"你好好–\uFFFD\uFFFD\uFFFD\uFFFD")},
        HtmlCase{"references_that_stay_as_typed", "AT&T &foo; &amp &#; &#x; &#12a; a&b 5 & 6 &; &#xZ;",
                 "AT&T &foo; &amp &#; &#x; &#12a; a&b 5 & 6 &; &#xZ;"},
        HtmlCase{"non_breaking_spaces", "<p>a&nbsp;&nbsp;b</p><p>&nbsp;</p><p>c\xC2\xA0" "d&#160;e</p>",
                 "a  b\n\nc d e"},

        // Images speak through their alt text; one without says nothing.
        HtmlCase{"image_alt_text",
                 U(u8"<p><img src=\"banner.png\" alt=\"双十一 &amp; 大促\">全场五折<img src=spacer.gif alt=\"\">"
                   u8"<IMG SRC=x.png><img alt=Logo src=l.png></p>"),
                 U(u8"双十一 & 大促全场五折Logo")},

        // Merge fields survive wherever they stand.
        HtmlCase{"fields_between_paragraphs", "<p>to <%mail%>:</p><p><%mail%></p>", "to <%mail%>:\n<%mail%>"},
        HtmlCase{"fields_and_conditions",
                 U(u8"<b><%姓名%></b>，您好<%如果 城市=北京%><i>北京</i><%结束%><%name|客户%>"),
                 U(u8"<%姓名%>，您好<%如果 城市=北京%>北京<%结束%><%name|客户%>")},
        HtmlCase{"fields_inside_attributes", "<a href=\"https://x.cn/?u=<%mail%>\">退订</a> <a href=<%url%>>link</a>",
                 U(u8"退订 link")},
        HtmlCase{"field_never_closed", "<p>50 <% off</p>", "50 <% off"},

        // Bodies that are not what HTML should be.
        HtmlCase{"less_than_in_text", "a < b and c > d, x<3 y, 1 <= 2, </ z", "a < b and c > d, x<3 y, 1 <= 2, </ z"},
        HtmlCase{"greater_than_in_quoted_values", "<p title=\"a > b\" data-x='<c>'>text</p><p>more</p>", "text\nmore"},
        HtmlCase{"quote_never_closed", "<p class=\"x>Hello</p><p>World</p>", "Hello\nWorld"},
        HtmlCase{"upper_case_tags",
                 "<P>One<BR>Two</P><TABLE><TR><TD>x</TD><TD>y</TD></TR></TABLE><SCRIPT>bad()</SCRIPT><Style>p{}</STYLE>",
                 "One\nTwo\nx\ty"},
        HtmlCase{"unclosed_elements", "<p>one<p>two<b>bold<div>three", "one\ntwobold\nthree"},
        HtmlCase{"tag_without_end", "<p>unfinished <a href=\"x\"", "unfinished <a href=\"x\""},
        HtmlCase{"no_tags_at_all", "Hello,\r\n  world &amp; all", "Hello, world & all"},
        HtmlCase{"empty", "", ""},
        HtmlCase{"invalid_utf8", "<p>a\xFF\xFE" "b</p><p>\xE4\xBD</p>", U(u8"a\uFFFD\uFFFDb\n\uFFFD\uFFFD")},
        HtmlCase{"style_never_closed", "<p>kept</p><style>p { color: red }", "kept"}),
    [](const ::testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.what); });

// Inputs that would take a reader that searches ahead once per tag, or
// recurses per element, minutes or its stack; ctest's time limit is what
// fails such a reader here.
TEST(HtmlTextPathologicalTest, IsReadInOnePass) {
  // 200000 repeats make large inputs. The deep string is 200000 × 26 bytes, about 5.2 MB, and
  // opens 1,000,000 elements that never close.
  constexpr int kRepeats = 200000;
  std::string deep;
  for (int i = 0; i < kRepeats; ++i) deep += "<div><span><table><tr><td>";
  // None of the million elements is closed, and none holds text; the result is exactly "deep",
  // with no tab or line break from the many table cells and blocks before it.
  EXPECT_EQ(PlainTextOfHtml(deep + "deep"), "deep");

  std::string openFields;
  // Each "<%a" opens a merge field that never closes, so the input must come back unchanged. A
  // reader that looked for "%>" from every opening would scan the rest of the input 200000 times.
  for (int i = 0; i < kRepeats; ++i) openFields += "<%a";
  EXPECT_EQ(PlainTextOfHtml(openFields), openFields);

  std::string openTags;
  // Each tag opens a quoted attribute that never closes; as in tag_without_end, the unfinished tag
  // is kept as typed text, so the whole input comes back.
  for (int i = 0; i < kRepeats; ++i) openTags += "<a x=\"";
  EXPECT_EQ(PlainTextOfHtml(openTags), openTags);

  std::string islands;
  // Each repeat must yield its one "i": neither <xml> nor the mismatched </xm> hides the text
  // after it, and the 200000 openings must still be read in a single pass.
  for (int i = 0; i < kRepeats; ++i) islands += "<xml>i</xm>";
  EXPECT_EQ(PlainTextOfHtml(islands), std::string(kRepeats, 'i'));
}

}  // namespace
}  // namespace campaign
