// The merge language on its own: what each row's text becomes, which
// texts are refused before a run and with what sentence, and which rows
// would show a field blank.
#include <QtTest>
#include <string>
#include <vector>

#include "TestRegistry.h"
#include "campaign/MergeTemplate.h"

namespace campaign::testing {

namespace {

// Turns UTF-8 literals into QString so the data rows can hold Chinese text.
QString U(const char* text) { return QString::fromUtf8(text); }

// The three column headings the merge texts may name. Note also shows headings being matched in
// another case.
const std::vector<std::string> kColumns = {"公司", "城市", "Note"};

struct Row {
  std::string name;
  std::vector<std::string> values;
};

std::string Merged(const std::string& text, const Row& row, MergeEscape escape = MergeEscape::None) {
  const MergeText parsed(text, kColumns, MergePlace::Body);
  return parsed.For(MergeValues{"wang@x.cn", row.name, &row.values}, escape);
}

}  // namespace

class MergeTemplateTest : public QObject {
  Q_OBJECT

 private slots:
  void RowsGetTheirOwnText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("escape");
    QTest::addColumn<QString>("expected");
    // The escape travels through the test data as an int and is cast back to MergeEscape in the
    // slot.
    const int none = static_cast<int>(MergeEscape::None);
    const int html = static_cast<int>(MergeEscape::Html);
    const int header = static_cast<int>(MergeEscape::Header);
    const QStringList full{U("星海"), U("北京"), U("vip")};
    // Empty and blank-only values, used to trigger the defaults and the false branches.
    const QStringList bare{U(""), U("  "), U("")};
    QTest::newRow("name both ways, address, column") << U("<%姓名%>/<%name%>/<%mail%>/<%公司%>") << U("王芳") << full << none
                                                    << U("王芳/王芳/wang@x.cn/星海");
    QTest::newRow("blanks around the name") << U("<% 公司 %>") << U("") << full << none << U("星海");
    QTest::newRow("heading in another case") << U("<%note%>") << U("") << full << none << U("vip");
    QTest::newRow("default unused") << U("<%公司|贵公司%>") << U("") << full << none << U("星海");
    QTest::newRow("default for empty") << U("<%公司|贵公司%>") << U("") << bare << none << U("贵公司");
    QTest::newRow("default for blanks") << U("<%城市|本地%>") << U("") << bare << none << U("本地");
    // The row has one value only; the missing Note column merges as empty, so the default 无 is
    // shown.
    QTest::newRow("missing column is empty") << U("[<%Note|无%>]") << U("") << QStringList{U("x")} << none << U("[无]");
    QTest::newRow("if shown") << U("a<%如果 公司%>在<%公司%><%否则%>无<%结束%>b") << U("") << full << none << U("a在星海b");
    QTest::newRow("if otherwise") << U("a<%如果 公司%>在<%公司%><%否则%>无<%结束%>b") << U("") << bare << none << U("a无b");
    QTest::newRow("if without otherwise") << U("a<%如果 公司%>X<%结束%>b") << U("") << bare << none << U("ab");
    QTest::newRow("equals") << U("<%如果 城市=北京%>京<%否则%>外<%结束%>") << U("") << full << none << U("京");
    QTest::newRow("equals fails") << U("<%如果 城市=上海%>沪<%否则%>外<%结束%>") << U("") << full << none << U("外");
    QTest::newRow("wide blank and wide equals") << U("<%如果　城市 ＝ 北京%>京<%结束%>") << U("") << full << none << U("京");
    QTest::newRow("english keywords") << U("<%IF Note%>[<%Note%>]<%Else%>-<%END%>") << U("") << full << none << U("[vip]");
    QTest::newRow("nested") << U("<%if 公司%><%if 城市=上海%>1<%else%>2<%end%><%else%>3<%end%>") << U("") << full << none
                            << U("2");
    QTest::newRow("nested outer fails") << U("<%if 公司%><%if 城市%>1<%end%>x<%else%>3<%end%>") << U("") << bare << none
                                        << U("3");
    // A <% with no closing %> stays literal text, while the later complete field still merges.
    QTest::newRow("no closing is text") << U("50<% off <%公司%>") << U("") << full << none << U("50<% off 星海");
    QTest::newRow("stray closing is text") << U("a %> b") << U("") << full << none << U("a %> b");
    // Under Html escaping each of < > & " ' in the value becomes its entity.
    QTest::newRow("html escaped") << U("<p><%姓名%></p>") << U("<script>&\"'") << full << html
                                  << U("<p>&lt;script&gt;&amp;&quot;&#39;</p>");
    // The default is part of the template, so its <b> tags are kept without escaping.
    QTest::newRow("html keeps the template's default") << U("<%公司|<b>贵公司</b>%>") << U("") << bare << html
                                                      << U("<b>贵公司</b>");
    // In a header, \r\n becomes one space, as do \n, \t and \x7f, giving "a b c d ".
    QTest::newRow("header on one line") << U("[<%姓名%>]") << U("a\r\nb\nc\td\x7f") << full << header << U("[a b c d ]");
    QTest::newRow("plain keeps line breaks") << U("<%姓名%>") << U("a\r\nb") << full << none << U("a\r\nb");
    QTest::newRow("emoji") << U("<%姓名%>🎉") << U("😀") << full << header << U("😀🎉");
    // A merged value is not parsed again, so a field inside it stays as written.
    QTest::newRow("value holding a field stays as it is") << U("<%姓名%>") << U("<%公司%>") << full << none << U("<%公司%>");
  }
  void RowsGetTheirOwnText() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QStringList, values);
    QFETCH(int, escape);
    QFETCH(QString, expected);
    // toStdString yields UTF-8, the encoding the merge works in.
    Row row{name.toStdString(), {}};
    for (const QString& value : values) row.values.push_back(value.toStdString());
    QCOMPARE(QString::fromStdString(Merged(text.toStdString(), row, static_cast<MergeEscape>(escape))), expected);
  }

  // Refused when parsed, with the sentence the user reads before the run.
  void UnmergeableTextsAreRefusedWithTheirPlace_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("sentence");
    const int subject = static_cast<int>(MergePlace::Subject);
    const int body = static_cast<int>(MergePlace::Body);
    const int file = static_cast<int>(MergePlace::AttachmentName);
    // The place decides the sentence's opening: 邮件标题 for the subject, 邮件正文 for the body, 附件名 for
    // an attachment name.
    QTest::newRow("unknown field in the subject") << U("您好 <% 部门 %>") << subject
                                                 << U("邮件标题中的字段 <%部门%> 在地址列表中没有对应的列");
    // An unknown column is refused even when a default is given.
    QTest::newRow("unknown field with a default") << U("<%部门|无%>") << body
                                                 << U("邮件正文中的字段 <%部门%> 在地址列表中没有对应的列");
    QTest::newRow("unknown field in a file name") << U("报价_<%部门%>.pdf") << file
                                                 << U("附件名中的字段 <%部门%> 在地址列表中没有对应的列");
    QTest::newRow("unknown field in a condition") << U("<%如果 部门=1%>x<%结束%>") << body
                                                 << U("邮件正文中的字段 <%部门%> 在地址列表中没有对应的列");
    // The branch is never taken for any row, yet its unknown field is still refused at parse time.
    QTest::newRow("unknown field in a branch not taken") << U("<%if 公司%><%部门%><%end%>") << body
                                                         << U("邮件正文中的字段 <%部门%> 在地址列表中没有对应的列");
    QTest::newRow("condition never closed") << U("<%如果 公司%>在<%公司%>") << body
                                            << U("邮件正文中的条件 <%如果 公司%> 缺少对应的 <%结束%>");
    QTest::newRow("inner condition never closed") << U("<%if 公司%><%if 城市%>x<%end%>") << subject
                                                  << U("邮件标题中的条件 <%if 公司%> 缺少对应的 <%结束%>");
    QTest::newRow("end without if") << U("x<%结束%>") << body << U("邮件正文中的 <%结束%> 前面没有对应的 <%如果 …%>");
    QTest::newRow("else without if") << U("x<%else%>y") << body << U("邮件正文中的 <%else%> 前面没有对应的 <%如果 …%>");
    QTest::newRow("two otherwise") << U("<%如果 公司%>a<%否则%>b<%否则%>c<%结束%>") << body
                                   << U("邮件正文中的条件 <%如果 公司%> 有不止一个 <%否则%>");
    QTest::newRow("condition without field") << U("<%如果 =北京%>x<%结束%>") << body
                                             << U("邮件正文中的条件 <%如果 =北京%> 没有写出字段名");
    // An empty tag is reported as a field with no matching column.
    QTest::newRow("empty tag") << U("a<%%>b") << body << U("邮件正文中的字段 <%%> 在地址列表中没有对应的列");
  }
  void UnmergeableTextsAreRefusedWithTheirPlace() {
    QFETCH(QString, text);
    QFETCH(int, place);
    QFETCH(QString, sentence);
    try {
      // The constructor is expected to throw EMergeText; reaching QFAIL means the text was
      // accepted.
      MergeText(text.toStdString(), kColumns, static_cast<MergePlace>(place));
      QFAIL("accepted");
    } catch (const EMergeText& error) {
      QCOMPARE(QString::fromUtf8(error.what()), sentence);
    }
  }

  // Only a field the row would really show blank counts: not one with a
  // default, not one in a branch the row does not take.
  void EmptyFieldsAreThoseShownBlank() {
    // 姓名 has no default, 公司 appears only in its own if-branch, 城市 has a default, Note appears
    // twice, and mail is the row's address.
    const MergeText text("<%姓名%>，<%如果 公司%><%公司%><%结束%><%城市|本地%><%Note%><%Note%><%mail%>", kColumns,
                         MergePlace::Body);
    const std::vector<std::string> none = {"", "", ""};
    std::vector<std::string> names;
    // With a blank name and empty values, 公司's branch is skipped and 城市 falls back to 本地. That
    // leaves 姓名 and Note, and Note is listed once although it appears twice.
    text.EmptyFields(MergeValues{"a@x.cn", " ", &none}, names);
    QCOMPARE(names, (std::vector<std::string>{"<%姓名%>", "<%Note%>"}));
    const std::vector<std::string> all = {"c", "", "n"};
    names.clear();
    // A name and a Note value are present, and the empty 城市 has its default, so no field shows
    // blank.
    text.EmptyFields(MergeValues{"a@x.cn", "王", &all}, names);
    QVERIFY(names.empty());
  }
};

namespace {
const RegisterTest<MergeTemplateTest> registered;
}

}  // namespace campaign::testing

#include "MergeTemplateTest.moc"
