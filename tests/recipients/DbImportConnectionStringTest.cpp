/*
 * Checks how connection strings are read and written back. ConnectionString::Parse splits text
 * into key and value parts, from which Value, Provider and OdbcString answer. WithoutPassword and
 * PasswordParts split a string into what may be shown and its password parts, and
 * WithPasswordParts joins them again. IsChangedConnectionString, the quoting helpers and the field
 * form's two conversions are checked in both directions. Data link files are written into the
 * ScratchFolder's data link folder, which DataLinkFolder follows, and read through
 * ReadDataLinkFile and ResolveConnectionString. Parse and ResolveConnectionString refuse bad input
 * with ConnectionStringError, while the password helpers give an unreadable string back unchanged.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "DbImportTestSupport.h"
#include "platform/System.h"
#include "app/recipients/ConnectionEditor.h"
#include "recipients/ConnectionString.h"
#include "app/recipients/DataLinkBuilder.h"

namespace recipients {
namespace {

using testing::Gbk;
using testing::ScratchFolder;

// The label names the instantiated test through the name generator and PrintTo. keyValues lists
// the parts in the order they are read, duplicates included.
struct ParseCase {
  const char* label;
  const char* text;
  std::vector<std::pair<std::string, std::string>> keyValues;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }
};

class ConnectionStringParseTest : public ::testing::TestWithParam<ParseCase> {};

// Compares Parts() in order, so each case checks both what is kept and that empty pieces between
// separators make no part.
TEST_P(ConnectionStringParseTest, ReadsKeysAndValues) {
  const ConnectionString parsed = ConnectionString::Parse(GetParam().text);
  std::vector<std::pair<std::string, std::string>> got;
  for (const ConnectionStringPart& part : parsed.Parts()) got.emplace_back(part.key, part.value);
  EXPECT_EQ(got, GetParam().keyValues);
}

// The generator uses each label as the test name, so labels must be unique and made of letters,
// digits and underscores. Per these cases, only the first '=' splits a part, and blanks around
// keys and values go unless quoted. A doubled double quote inside double quotes becomes one, while
// ODBC braces stay in the value as typed, "}}" included.
INSTANTIATE_TEST_SUITE_P(
    Parsing, ConnectionStringParseTest,
    ::testing::Values(
        ParseCase{"Empty", "", {}},
        ParseCase{"OnlySeparators", " ; ;", {}},
        ParseCase{"Simple", "Provider=SQLite;Data Source=/tmp/a.db",
                  {{"Provider", "SQLite"}, {"Data Source", "/tmp/a.db"}}},
        ParseCase{"BlanksAroundAreDropped", "  Host = db.local ; Port=5432 ;", {{"Host", "db.local"}, {"Port", "5432"}}},
        ParseCase{"EmptyValue", "Password=;User=x", {{"Password", ""}, {"User", "x"}}},
        ParseCase{"DoubleQuotedValueHoldsSemicolon", "Password=\"a;b\"\"c\";X=1", {{"Password", "a;b\"c"}, {"X", "1"}}},
        ParseCase{"SingleQuotedValueKeepsBlanks", "Data Source=' /x y.db '", {{"Data Source", " /x y.db "}}},
        ParseCase{"OdbcBracesKeptAsTyped", "Driver={SQLite3};PWD={a;}}b}", {{"Driver", "{SQLite3}"}, {"PWD", "{a;}}b}"}}},
        ParseCase{"EqualsSignInsideValue", "Options=-c search_path=x", {{"Options", "-c search_path=x"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Each is refused: a piece with no '=' (first and last), an empty key, a double quote never
// closed, and text after a closing quote.
TEST(ConnectionStringTest, BadStringsAreRefusedWithAMessage) {
  for (const char* text : {"Data Source", "=x", "Password=\"open", "Password=\"a\"b", "A=1;B"}) {
    EXPECT_THROW(ConnectionString::Parse(text), ConnectionStringError) << text;
  }
}

// Value matches keys regardless of case and returns the last one given; an absent key is
// std::nullopt, not an empty string.
TEST(ConnectionStringTest, KeysIgnoreCaseAndTheLastOneCounts) {
  const ConnectionString parsed = ConnectionString::Parse("data source=a;DATA SOURCE=b");
  EXPECT_EQ(parsed.Value("Data Source"), "b");
  EXPECT_EQ(parsed.Value("Host"), std::nullopt);
}

// A string with no Provider key is taken as SQLite. Provider names match regardless of case, with
// several names for each client, and an unknown one ends in ConnectionStringError.
TEST(ConnectionStringTest, ProviderPicksTheClient) {
  const std::vector<std::pair<const char*, DbProvider>> cases = {
      {"Data Source=x.db", DbProvider::Sqlite},     {"Provider=sqlite;Data Source=x", DbProvider::Sqlite},
      {"Provider=QSQLITE", DbProvider::Sqlite},     {"Provider=PostgreSQL", DbProvider::PostgreSql},
      {"Provider=qpsql", DbProvider::PostgreSql},   {"Provider=ODBC;DSN=x", DbProvider::Odbc},
      {"Provider=MSDASQL.1;DSN=x", DbProvider::Odbc},
  };
  for (const auto& [text, provider] : cases) EXPECT_EQ(ConnectionString::Parse(text).Provider(), provider) << text;
  EXPECT_THROW(ConnectionString::Parse("Provider=Microsoft.Jet.OLEDB.4.0").Provider(), ConnectionStringError);
}

// Provider and Persist Security Info are dropped. The rest keep their order, their typed key case
// and their braces, with the blanks around parts removed and ';' between them.
TEST(ConnectionStringTest, OdbcGetsEverythingButOurOwnKeysAsTyped) {
  const ConnectionString parsed = ConnectionString::Parse(
      "Provider=ODBC; DRIVER={SQLite3} ;Persist Security Info=False;Database=/x/y.db;PWD={a;b}");
  EXPECT_EQ(parsed.OdbcString(), "DRIVER={SQLite3};Database=/x/y.db;PWD={a;b}");
}

// withoutPassword is what may be shown. passwordParts is every Password or PWD part exactly as
// typed, quotes and key case kept, joined by ';'.
struct PasswordCase {
  const char* label;
  const char* text;
  const char* withoutPassword;
  const char* passwordParts;
  friend void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.label; }
};

class PasswordRedactionTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordRedactionTest, ThePasswordIsLeftOutAndEverythingElseKept) {
  EXPECT_EQ(WithoutPassword(GetParam().text), GetParam().withoutPassword);
  EXPECT_EQ(PasswordParts(GetParam().text), GetParam().passwordParts);
}

// A string with no password comes back byte for byte, outer blanks included. One that cannot be
// read comes back unchanged, with no password parts.
INSTANTIATE_TEST_SUITE_P(
    Redaction, PasswordRedactionTest,
    ::testing::Values(
        PasswordCase{"NoPasswordUnchanged", " Provider=SQLite;Data Source=a.db ", " Provider=SQLite;Data Source=a.db ",
                     ""},
        PasswordCase{"PasswordInTheMiddle", "Provider=PostgreSQL;Password=s3cret;User ID=u",
                     "Provider=PostgreSQL;User ID=u", "Password=s3cret"},
        PasswordCase{"QuotedPasswordWithSemicolon", "Host=h;password=\"x;Password=y\";Port=1", "Host=h;Port=1",
                     "password=\"x;Password=y\""},
        PasswordCase{"OdbcPwdInBraces", "Provider=ODBC;DSN=d;PWD={p;w}", "Provider=ODBC;DSN=d", "PWD={p;w}"},
        PasswordCase{"TwoPasswords", "Pwd=a;X=1;Password=b", "X=1", "Pwd=a;Password=b"},
        PasswordCase{"UnreadableStringIsGivenBack", "Password=\"open", "Password=\"open", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The parts go after a ';' that is added only where the string does not already end with one. They
// are not added at all when the string has a password of its own, as the PWD case shows. An empty
// string becomes the parts alone.
TEST(PasswordRedactionTest, PasswordIsPutBackOnlyWhenTheStringHasNone) {
  EXPECT_EQ(WithPasswordParts("Host=h;", "Password=p"), "Host=h;Password=p");
  EXPECT_EQ(WithPasswordParts("Host=h", ""), "Host=h");
  EXPECT_EQ(WithPasswordParts("Host=h;PWD=mine", "Password=p"), "Host=h;PWD=mine");
  EXPECT_EQ(WithPasswordParts("", "Password=p"), "Password=p");
}

// Comparison is by text, so a trailing blank or another key case counts as a change. Moving the
// password part elsewhere does not count, but a changed or dropped password does.
TEST(ConnectionEditorChangeTest, OnlyAnotherStringIsAChange) {
  struct Case {
    const char* before;
    const char* after;
    bool changed;
  };
  const Case cases[] = {
      {"", "", false},
      {"Data Source=a.db", "Data Source=a.db", false},
      {"Data Source=a.db", "Data Source=b.db", true},
      {"Data Source=a.db", "Data Source=a.db ", true},
      {"Data Source=a.db", "data source=a.db", true},
      {"Host=h;Password=p;User=u", "Host=h;User=u;Password=p", false},
      {"Host=h;Password=p", "Host=h;Password=q", true},
      {"Host=h;Password=p", "Host=h", true},
      {"FILE NAME=/x/a.udl", "FILE NAME=/x/a.udl", false},
      {"FILE NAME=/x/a.udl", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsChangedConnectionString(c.before, c.after), c.changed) << c.before << " -> " << c.after;
  }
}

// Each value is quoted into a string followed by ";Z=1", so a quote that failed to end before the
// ';' would change what Value("K") reads. A value needing no quotes is left as it is, and
// QuoteOdbcValue wraps in braces and doubles each '}'.
TEST(ConnectionValueQuotingTest, QuotedValuesReadBackTheSame) {
  for (const std::string value : {"plain", "a;b", "say \"x\"", " lead", "trail ", "{brace", "it's"}) {
    const std::string text = "K=" + QuoteConnectionValue(value) + ";Z=1";
    EXPECT_EQ(ConnectionString::Parse(text).Value("K"), value) << text;
  }
  EXPECT_EQ(QuoteConnectionValue("plain"), "plain");
  EXPECT_EQ(QuoteOdbcValue("a;}b"), "{a;}}b}");
}

class DataLinkFileTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE in a void helper returns only from the helper, so the test goes on and fails later
  // on the missing file.
  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(scratch_.DataLinks() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  std::string LinkPath(const char* name) { return (scratch_.DataLinks() + QLatin1Char('/')).toStdString() + name; }

  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  ScratchFolder scratch_;
};

// A bare name is placed in the data link folder; an absolute path is kept as given.
TEST_F(DataLinkFileTest, TheFolderFollowsTheConfigurationFolder) {
  EXPECT_EQ(DataLinkFolder(), scratch_.DataLinks().toStdString());
  EXPECT_EQ(DataLinkPath("a.udl"), LinkPath("a.udl"));
  EXPECT_EQ(DataLinkPath("/elsewhere/a.udl"), "/elsewhere/a.udl");
}

// The same string in three encodings: GBK bytes with a newline; UTF-8 after a byte-order mark; and
// UTF-16 after FF FE, with the [oledb] header and comment line. Each must read back as the GBK
// bytes, with no line end or header.
TEST_F(DataLinkFileTest, ReadsTheStringInEveryFormAFileMayHave) {
  const std::string gbkPath = "Data Source=/d/" + Gbk("通讯录") + ".db";
  Write(QStringLiteral("plain.udl"), QByteArray::fromStdString(gbkPath + "\n"));
  Write(QStringLiteral("utf8.udl"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Data Source=/d/通讯录.db").toUtf8());
  QByteArray utf16("\xFF\xFE", 2);
  const QString udl = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                     "Data Source=/d/通讯录.db\r\n");
  // The QString's UTF-16 code units are copied as raw bytes, two per unit.
  utf16.append(reinterpret_cast<const char*>(udl.utf16()), udl.size() * 2);
  Write(QStringLiteral("utf16.udl"), utf16);
  for (const char* name : {"plain.udl", "utf8.udl", "utf16.udl"}) {
    EXPECT_EQ(ReadDataLinkFile(LinkPath(name)), gbkPath) << name;
  }
}

// A relative FILE NAME is looked up in the data link folder and its CRLF dropped. Parts written
// after FILE NAME are added after the file's string, and a string without FILE NAME comes back
// unchanged.
TEST_F(DataLinkFileTest, FileNameStringsResolveToTheFileAndKeepTheirOwnParts) {
  Write(QStringLiteral("a.udl"), "Provider=PostgreSQL;Host=h;Password=p\r\n");
  EXPECT_EQ(ResolveConnectionString("FILE NAME=a.udl"), "Provider=PostgreSQL;Host=h;Password=p");
  EXPECT_EQ(ResolveConnectionString("FILE NAME=" + LinkPath("a.udl") + ";Port=6000"),
            "Provider=PostgreSQL;Host=h;Password=p;Port=6000");
  EXPECT_EQ(ResolveConnectionString("Data Source=x.db"), "Data Source=x.db");
}

// A file holding only the header, a comment and blank lines counts as empty and is refused like a
// missing one.
TEST_F(DataLinkFileTest, MissingOrEmptyFilesAreErrors) {
  Write(QStringLiteral("empty.udl"), "[oledb]\r\n; nothing here\r\n\r\n");
  EXPECT_THROW(ResolveConnectionString("FILE NAME=missing.udl"), ConnectionStringError);
  EXPECT_THROW(ResolveConnectionString("FILE NAME=empty.udl"), ConnectionStringError);
}

// Fields are read under other key names too (Server, Initial Catalog, User, PWD) but rebuilt under
// one name each. An unknown part such as sslmode is kept as typed and written last, and SQLite
// gains Provider=SQLite. The ODBC driver and password lose their braces and "}}" in the fields,
// then get them back when the string is rebuilt.
TEST(DataLinkBuilderFieldsTest, FieldsAndStringsGoBothWays) {
  struct Case {
    const char* text;
    DataLinkFields fields;
    const char* rebuilt;
  };
  const Case cases[] = {
      {"Data Source=/d/a.db", {DbProvider::Sqlite, "", "/d/a.db", "", "", "", "", {}}, "Provider=SQLite;Data Source=/d/a.db"},
      {"Provider=PostgreSQL;Server=h;Port=5433;Initial Catalog=db;User=u;PWD=p;sslmode=disable",
       {DbProvider::PostgreSql, "", "h", "5433", "db", "u", "p", {"sslmode=disable"}},
       "Provider=PostgreSQL;Host=h;Port=5433;Database=db;User ID=u;Password=p;sslmode=disable"},
      {"Provider=PostgreSQL;Host=h;Password=\"a;b\"",
       {DbProvider::PostgreSql, "", "h", "", "", "", "a;b", {}},
       "Provider=PostgreSQL;Host=h;Password=\"a;b\""},
      {"Provider=ODBC;Driver={SQLite3};Database=/d/a.db;PWD={x;}}y}",
       {DbProvider::Odbc, "SQLite3", "", "", "/d/a.db", "", "x;}y", {}},
       "Provider=ODBC;Driver={SQLite3};Database=/d/a.db;PWD={x;}}y}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldsFromConnectionString(c.text), c.fields) << c.text;
    EXPECT_EQ(ConnectionStringFromFields(c.fields), c.rebuilt) << c.text;
  }
}

}  // namespace
}  // namespace recipients
