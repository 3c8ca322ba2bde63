/*
 * These tests cover the text formats of list and log files, where each line is "name<|>address"
 * ended by CRLF, and loading a log into a TRecipientList. Loading replaces the list's rows, and
 * every new row starts unchecked with status image 0. They also cover ReadWholeFile and
 * WriteFileReplacing on real files in a temporary folder. Reads must return every byte whatever
 * the file's size. A failed write must name the path and the system's reason, and must leave the
 * earlier file whole with no extra entry in the folder.
 */
#include "recipients/AddressFiles.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "recipients/RecipientList.h"
#include "RowPairs.h"

namespace recipients {
namespace {

using namespace std::string_literals;

using testing::Pair;
using testing::Pairs;
using platform::ReadWholeFile;
using platform::WriteFileReplacing;

// Every row of a list that a file or a log filled is new: unchecked, not sent.
void ExpectFreshRows(const TRecipientList& list) {
  for (const TRecipientItem& row : list.Rows()) {
    EXPECT_FALSE(row.checked) << row.address;
    EXPECT_EQ(row.statusImage, 0) << row.address;
  }
}

// A list with rows whose marks an import must not keep.
void FillWithMarkedRows(TRecipientList& list) {
  // Row 0 is checked and row 1 has status image 2. After a load, Pairs shows these rows are gone
  // and ExpectFreshRows shows none of the new rows kept such marks.
  list.Append("old", "old@example.org");
  list.Append("older", "older@example.org");
  list.SetChecked(0, true);
  list.SetStatusImage(1, 2);
}

// --- list file -----------------------------------------------------------

TEST(ListFileText, AddressLinesEachEndedByCrLf) {
  TRecipientList list;
  // An empty list gives "". The check mark and status image never appear in the text, the name
  // keeps its blanks, and the last line also ends with CRLF.
  EXPECT_EQ(ListFileText(list), "");
  list.Append("", "a@x");
  list.Append(" bob ", "b@y");
  list.SetChecked(1, true);
  list.SetStatusImage(1, 2);
  EXPECT_EQ(ListFileText(list), "<|>a@x\r\n bob <|>b@y\r\n");
  EXPECT_EQ(AddressLine(list.Row(1)), " bob <|>b@y");
}

// --- logs ----------------------------------------------------------------

TEST(LogFileText, LinesEachEndedByCrLf) {
  EXPECT_EQ(LogFileText({}), "");
  // An empty entry still becomes a CRLF-ended empty line.
  EXPECT_EQ(LogFileText({"a<|>b", "", "<|>c"}), "a<|>b\r\n\r\n<|>c\r\n");
}

struct LogCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<Pair> rows;
};

TEST(LoadLogIntoList, SplitsAtTheFirstSeparator) {
  // Only the first "<|>" splits a line. A line with no complete separator, such as "<|", is
  // skipped, and duplicates stay in log order.
  const LogCase cases[] = {
      {"later separator stays in the address", {"a<|>b@example.org<|>c"}, {{"a", "b@example.org<|>c"}}},
      {"separator first", {"<|>x@y"}, {{"", "x@y"}}},
      {"separator last", {"n<|>"}, {{"n", ""}}},
      {"nothing trimmed", {" a <|> b "}, {{" a ", " b "}}},
      {"lines without separator skipped", {"plain@x", "", "k<|>v", "<|"}, {{"k", "v"}}},
      {"empty log", {}, {}},
      {"order kept, duplicates kept", {"b<|>2", "a<|>1", "b<|>2"}, {{"b", "2"}, {"a", "1"}, {"b", "2"}}},
  };
  for (const LogCase& c : cases) {
    TRecipientList list;
    FillWithMarkedRows(list);
    LoadLogIntoList(list, c.lines);
    EXPECT_EQ(Pairs(list), c.rows) << c.what;
    ExpectFreshRows(list);
  }
}

// --- files ---------------------------------------------------------------

std::string Path(const QTemporaryDir& dir, const char* name) { return QDir(dir.path()).filePath(QString::fromUtf8(name)).toStdString(); }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Hidden entries are listed too, so a left-over temporary file, even one whose name starts with a
// dot, would show in the comparisons.
QStringList Entries(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(Files, ReadGivesEveryByte) {
  QTemporaryDir dir;
  const std::string path = Path(dir, "in.txt");
  // The s suffix keeps the embedded NUL, which would otherwise end the literal. The bytes also
  // hold CR, LF and 0xff.
  const std::string bytes = "a\r\n\0b\rc\xff"s;
  Put(path, bytes);
  EXPECT_EQ(ReadWholeFile(path), bytes);
}

// Sizes around the piece a read asks for, and a file that grows past the
// size it had when it was opened.
TEST(Files, ReadGivesEveryByteOfAnySize) {
  // piece is 65536. The sizes are 0, one below, at and one above a piece, three pieces plus 5, and
  // 5 MiB + 7. The pattern repeats every 23 bytes, which does not divide 65536, so a piece placed
  // at the wrong offset shows up as a mismatch.
  const size_t piece = size_t(1) << 16;
  const size_t sizes[] = {0, 1, piece - 1, piece, piece + 1, 3 * piece + 5, (size_t(5) << 20) + 7};
  QTemporaryDir dir;
  const std::string path = Path(dir, "in.txt");
  for (size_t size : sizes) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    Put(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes) << size;
  }
}

// A file whose size says nothing of its contents.
TEST(Files, ReadGivesTheBytesOfAFileThatReportsNoSize) {
  // Files under /proc report a size of 0, so only reading until end of file yields these fields.
  const std::string status = ReadWholeFile("/proc/self/status");
  EXPECT_NE(status.find("Name:"), std::string::npos);
  EXPECT_NE(status.find("VmRSS:"), std::string::npos);
}

TEST(Files, ReadFailureNamesTheFileAndTheReason) {
  QTemporaryDir dir;
  const std::string path = Path(dir, "missing.txt");
  try {
    ReadWholeFile(path);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    // The reason is the system's text for the error code, here ENOENT's.
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
}

TEST(Files, WriteReplacesTheWholeFileAndLeavesNothingElse) {
  QTemporaryDir dir;
  const std::string path = Path(dir, "list");
  WriteFileReplacing(path, "first, longer content\r\n");
  // The second content is shorter, so a write that did not truncate would leave the first
  // content's tail after it.
  WriteFileReplacing(path, "a<|>b\r\n");
  EXPECT_EQ(Slurp(path), "a<|>b\r\n");
  EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("list")});
}

TEST(Files, WriteKeepsPermissionsAndLinks) {
  QTemporaryDir dir;
  const std::string real = Path(dir, "real.ydb");
  const std::string link = Path(dir, "link.ydb");
  Put(real, "old");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

  // Writing through the link must leave the link a link and put the bytes into its target.
  WriteFileReplacing(link, "new");

  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(real), "new");
}

struct FailingWrite {
  const char* what;
  std::string path;
  const char* reason;
};

TEST(Files, FailedWriteNamesTheFileAndChangesNothing) {
  QTemporaryDir dir;
  const std::string file = Path(dir, "plain");
  const std::string folder = Path(dir, "folder");
  Put(file, "keep me");
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
  const FailingWrite cases[] = {
      {"folder gone", Path(dir, "gone/list.ydb"), "No such file or directory"},
      {"parent is a file", file + "/list.ydb", "Not a directory"},
      {"target is a folder", folder, "Is a directory"},
  };
  for (const FailingWrite& c : cases) {
    try {
      WriteFileReplacing(c.path, "bytes");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_EQ(Slurp(file), "keep me");
  // Neither the untouched file nor the folder list may gain a partial or temporary file from the
  // three failures.
  EXPECT_EQ(Entries(dir), (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
}

// The file system refuses the bytes half way (as a full disk would): the
// earlier file must survive whole.
TEST(Files, WriteCutOffHalfWayKeepsTheEarlierFile) {
  QTemporaryDir dir;
  const std::string path = Path(dir, "list.ydb");
  Put(path, "earlier list\r\n");

  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with EFBIG ("File too large") instead.
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  // A 100-byte limit lets the write start and then cuts it off well before the 10000 bytes are
  // written.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    WriteFileReplacing(path, std::string(10000, 'x'));
  } catch (const FileError& e) {
    message = e.what();
  }
  // The limit and the signal action are restored before any expectation runs, so later tests are
  // not affected.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  // The earlier file must survive unchanged, and no partial file may remain beside it.
  EXPECT_EQ(Slurp(path), "earlier list\r\n");
  EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("list.ydb")});
}

}  // namespace
}  // namespace recipients
