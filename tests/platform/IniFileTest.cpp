/*
 * Tests IniFile::ReadString and WriteString against a real file in a temporary folder. It checks
 * section and key lookup, writes that change one key while keeping every other byte, the file's
 * line-ending style, a byte order mark, permissions, symbolic links, failures, and the refusal of
 * text that could add lines. Put and Get use binary mode so "\r\n" compares exactly. The table
 * tests reuse one path: read cases overwrite it, and write cases remove it first.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::IniFile;
using platform::IniFileError;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // path_ is set only after the assertion has confirmed the temporary folder exists.
    path_ = (dir_ / "Setup.ini").string();
  }

  void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Declared before dir_, which is initialised from it.
  platformtest::TempFolder temp_{"inifile"};
  const fs::path dir_ = temp_.Path();
  std::string path_;
};

struct ReadCase {
  const char* what;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

TEST_F(IniFileTest, ReadsValuesAsThePrivateProfileFunctionsDo) {
  // Names and values are trimmed at both ends, but inner blanks stay, as in "a b". A value is
  // split at the first '=' only, so "a=b==" is kept whole. Of two equal keys, the first wins. A
  // line starting with ';' is not a key.
  const ReadCase cases[] = {
      {"plain", "[SETUP]\r\nSMTP=mail.example.org\r\n", "SETUP", "SMTP", "mail.example.org"},
      {"section case ignored", "[setup]\r\nSMTP=a\r\n", "SETUP", "SMTP", "a"},
      {"key case ignored", "[SETUP]\r\nsmtp=a\r\n", "SETUP", "SMTP", "a"},
      {"blanks around name and value", "[ SETUP ]\r\n  SMTP  =  a b  \r\n", "SETUP", "SMTP", "a b"},
      {"LF only lines", "[SETUP]\nSMTP=a\n", "SETUP", "SMTP", "a"},
      {"no final break", "[SETUP]\r\nSMTP=a", "SETUP", "SMTP", "a"},
      {"empty value", "[SETUP]\r\nSMTP=\r\n", "SETUP", "SMTP", ""},
      {"value holding =", "[SETUP]\r\nUSRPWD=a=b==\r\n", "SETUP", "USRPWD", "a=b=="},
      {"first of two equal keys", "[SETUP]\r\nSMTP=a\r\nSMTP=b\r\n", "SETUP", "SMTP", "a"},
      {"key of another section", "[OTHER]\r\nSMTP=x\r\n[SETUP]\r\nSMTP=a\r\n", "SETUP", "SMTP", "a"},
      {"missing key", "[SETUP]\r\nEMAIL=a\r\n", "SETUP", "SMTP", "<default>"},
      {"missing section", "[OTHER]\r\nSMTP=a\r\n", "SETUP", "SMTP", "<default>"},
      {"key only in another section", "[SETUP]\r\n[OTHER]\r\nSMTP=a\r\n", "SETUP", "SMTP", "<default>"},
      {"commented key", "[SETUP]\r\n;SMTP=a\r\n", "SETUP", "SMTP", "<default>"},
      {"GBK bytes kept", "[SETUP]\r\nSENDER=\xd5\xc5\xc8\xfd\r\n", "SETUP", "SENDER", "\xd5\xc5\xc8\xfd"},
  };
  for (const ReadCase& c : cases) {
    Put(c.file);
    EXPECT_EQ(IniFile::ReadString(path_, c.section, c.key, "<default>"), c.expected) << c.what;
  }
}

TEST_F(IniFileTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(IniFile::ReadString(path_, "SETUP", "SMTP", ""), "");
  EXPECT_EQ(IniFile::ReadString(path_, "SETUP", "SMTP", "d"), "d");
  // Reading a missing file must not create it.
  EXPECT_FALSE(fs::exists(path_));
}

struct WriteCase {
  const char* what;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};

TEST_F(IniFileTest, WritesOneKeyAndKeepsEverythingElse) {
  // A replaced key is written in the caller's spelling with no blanks around '=', while the
  // section header keeps its own case. A new key goes after the section's last key and before a
  // blank line. A new section is added at the end, after the last line has been terminated, using
  // the file's own line break.
  const WriteCase cases[] = {
      {"new file", nullptr, "SMTP", "h", "[SETUP]\r\nSMTP=h\r\n"},
      {"empty value", nullptr, "SMTP", "", "[SETUP]\r\nSMTP=\r\n"},
      {"replaces in place", "[SETUP]\r\nSMTP=old\r\nEMAIL=e\r\n", "SMTP", "new", "[SETUP]\r\nSMTP=new\r\nEMAIL=e\r\n"},
      {"replaces a key spelt otherwise", "[Setup]\r\nsmtp = old\r\n", "SMTP", "new", "[Setup]\r\nSMTP=new\r\n"},
      {"appends to its section, before the blank", "[SETUP]\r\nSMTP=h\r\n\r\n[OTHER]\r\nx=1\r\n", "EMAIL", "e",
       "[SETUP]\r\nSMTP=h\r\nEMAIL=e\r\n\r\n[OTHER]\r\nx=1\r\n"},
      {"adds the section after others", "[OTHER]\r\nx=1\r\n", "SMTP", "h", "[OTHER]\r\nx=1\r\n[SETUP]\r\nSMTP=h\r\n"},
      {"ends an unterminated last line first", "[OTHER]\r\nx=1", "SMTP", "h",
       "[OTHER]\r\nx=1\r\n[SETUP]\r\nSMTP=h\r\n"},
      {"follows the file's LF style", "[OTHER]\nx=1\n", "SMTP", "h", "[OTHER]\nx=1\n[SETUP]\nSMTP=h\n"},
      {"keeps comments and odd lines", "; mine\r\n[SETUP]\r\njunk\r\nSMTP=a\r\n", "SMTP", "b",
       "; mine\r\n[SETUP]\r\njunk\r\nSMTP=b\r\n"},
      {"same key in another section untouched", "[OTHER]\r\nSMTP=x\r\n[SETUP]\r\nSMTP=a\r\n", "SMTP", "b",
       "[OTHER]\r\nSMTP=x\r\n[SETUP]\r\nSMTP=b\r\n"},
      {"GBK value as bytes", "[SETUP]\r\n", "SENDER", "\xd5\xc5\xc8\xfd", "[SETUP]\r\nSENDER=\xd5\xc5\xc8\xfd\r\n"},
  };
  for (const WriteCase& c : cases) {
    // Removed so that a case with no "before" text starts without a file.
    fs::remove(path_);
    if (c.before != nullptr) Put(c.before);
    IniFile::WriteString(path_, "SETUP", c.key, c.value);
    EXPECT_EQ(Get(), c.after) << c.what;
    // Each written value must also read back unchanged.
    EXPECT_EQ(IniFile::ReadString(path_, "SETUP", c.key, "<default>"), c.value) << c.what;
  }
}

// A file a Windows editor saved as UTF-8 starts with a byte order mark:
// its first section is found, and a rewrite keeps the mark in front. The
// same bytes at the start of a later name are that name's own.
TEST_F(IniFileTest, ByteOrderMarkBelongsToTheFileNotToItsFirstName) {
  Put("\xEF\xBB\xBF[SETUP]\r\nSMTP=smtp.x.cn\r\n\xEF\xBB\xBFKEY=marked\r\n");
  EXPECT_EQ(IniFile::ReadString(path_, "SETUP", "SMTP", ""), "smtp.x.cn");
  // With the mark stripped from the file's start only, the marked "KEY" is found only under its
  // full bytes.
  EXPECT_EQ(IniFile::ReadString(path_, "SETUP", "KEY", "none"), "none");
  EXPECT_EQ(IniFile::ReadString(path_, "SETUP", "\xEF\xBB\xBFKEY", ""), "marked");
  IniFile::WriteString(path_, "SETUP", "PORT", "465");
  EXPECT_EQ(Get(), "\xEF\xBB\xBF[SETUP]\r\nSMTP=smtp.x.cn\r\n\xEF\xBB\xBFKEY=marked\r\nPORT=465\r\n");
}

TEST_F(IniFileTest, KeepsTheFilePermissionsAndLeavesNoTemporaryFile) {
  Put("[SETUP]\r\n");
  // 0640 must survive the rewrite, and afterwards the folder holds only Setup.ini, so no extra
  // file is left behind.
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  IniFile::WriteString(path_, "SETUP", "SMTP", "h");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, WritesThroughASymbolicLink) {
  const fs::path real = dir_ / "real.ini";
  std::ofstream(real, std::ios::binary) << "[OTHER]\r\nx=1\r\n";
  // path_ is a link to real.ini; after the write it must still be a link, and the target must hold
  // both the old and the new keys.
  fs::create_symlink(real, path_);
  IniFile::WriteString(path_, "SETUP", "SMTP", "h");
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(IniFile::ReadString(real.string(), "OTHER", "x", ""), "1");
  EXPECT_EQ(IniFile::ReadString(real.string(), "SETUP", "SMTP", ""), "h");
}

TEST_F(IniFileTest, FailureNamesTheFileAndLeavesTheOldOneWhole) {
  const std::string missingFolder = (dir_ / "gone" / "Setup.ini").string();
  try {
    IniFile::WriteString(missingFolder, "SETUP", "SMTP", "h");
    FAIL() << "no exception";
  } catch (const IniFileError& e) {
    // The message must hold the path in double quotes.
    EXPECT_NE(std::string(e.what()).find("\"" + missingFolder + "\""), std::string::npos) << e.what();
  }
  // A folder in the file's place cannot be read, so it is not replaced.
  fs::create_directory(dir_ / "dir.ini");
  EXPECT_THROW(IniFile::WriteString((dir_ / "dir.ini").string(), "SETUP", "SMTP", "h"), IniFileError);
  EXPECT_TRUE(fs::is_directory(dir_ / "dir.ini"));
}

TEST_F(IniFileTest, RefusesTextsThatWouldRewriteOtherLines) {
  Put("[SETUP]\r\nSMTP=a\r\n");
  // Any CR or LF in a value is refused, as are '=' in a key, ']' in a section and an empty key,
  // and the file stays unchanged.
  const char* const values[] = {"x\r\n[EVIL]\r\ny=1", "x\ny", "x\ry"};
  for (const char* value : values) {
    EXPECT_THROW(IniFile::WriteString(path_, "SETUP", "SMTP", value), IniFileError) << value;
  }
  EXPECT_THROW(IniFile::WriteString(path_, "SETUP", "A=B", "v"), IniFileError);
  EXPECT_THROW(IniFile::WriteString(path_, "SET]UP", "A", "v"), IniFileError);
  EXPECT_THROW(IniFile::WriteString(path_, "SETUP", "", "v"), IniFileError);
  EXPECT_EQ(Get(), "[SETUP]\r\nSMTP=a\r\n");
}

}  // namespace
