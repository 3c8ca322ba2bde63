// Files made to cost memory out of proportion to their size: each is read
// or refused in a child process whose address space the test bounds, so a
// reader that sizes anything by what the file claims dies of it there.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/System.h"
#include "recipients/AddressFiles.h"
#include "recipients/DelimitedText.h"
#include "recipients/FileImport.h"
#include "recipients/RecipientList.h"
#include "recipients/XlsWorkbook.h"
#include "recipients/XlsxWorkbook.h"

#if defined(__SANITIZE_ADDRESS__)
// Set when the build uses the address sanitizer, whether the compiler reports it through
// __SANITIZE_ADDRESS__ or through __has_feature; SetUp below then skips every memory-bounded test.
#define BULKMAIL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BULKMAIL_ADDRESS_SANITIZER 1
#endif
#endif

namespace recipients {
namespace {

constexpr size_t kMb = 1024 * 1024;

// What the child says of its work.
enum Outcome : int { kDone = 0, kWrong = 1, kOutOfMemory = 2, kOtherError = 3, kKilled = 4 };

// Reads a line such as "VmSize:   182340 kB": std::stoull skips the blanks after the
// seven-character key and stops at " kB", giving 182340, which times 1024 is bytes. With no such
// line it returns 0, and the limit set from it is then the room alone.
size_t AddressSpaceNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Runs `work` in a child allowed `room` bytes of address space beyond
// what the process holds now.
int WithinMemory(size_t room, const std::function<bool()>& work) {
  // Flushes every stdio stream before fork, so text still buffered in the parent is not written a
  // second time by the child.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Soft and hard limits are equal, so the child cannot raise it again. The base is measured in
    // the child after fork, so data the test built beforehand (64 MB texts, a million rows) is
    // already counted, and `room` bounds only what the work adds.
    const rlimit limit{AddressSpaceNow() + room, AddressSpaceNow() + room};
    setrlimit(RLIMIT_AS, &limit);
    int outcome = kDone;
    // Maps how the work ends onto an Outcome: true gives kDone and false kWrong. std::bad_alloc
    // gives kOutOfMemory, and any other std::exception gives kOtherError after its message is
    // printed. An exception of another type ends the child by abort, which the parent reads as
    // kKilled.
    try {
      outcome = work() ? kDone : kWrong;
    } catch (const std::bad_alloc&) {
      outcome = kOutOfMemory;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      outcome = kOtherError;
    }
    std::fflush(nullptr);
    // _exit skips exit handlers and static destructors, so the child runs none of the parent's
    // test teardown; stdio is flushed just before because _exit does not flush it.
    _exit(outcome);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal, such as an abort or a segmentation fault, has no exit status and is
  // reported as kKilled; the other Outcome values come back as the exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
}

// Builds `kind`.xlsx in `dir` by running make_workbook.py with the kind, the path and the row
// count. A failing script is recorded as a test failure, but the path is still returned, so the
// read that follows reports its own error as well.
std::string MakeWorkbook(const QTemporaryDir& dir, const std::string& kind, int rows = 0) {
  const std::string path = dir.filePath(QString::fromStdString(kind + ".xlsx")).toStdString();
  const std::string command = "/usr/bin/python3 " BULKMAIL_TEST_SOURCE_DIR "/make_workbook.py " + kind + " " + path +
                              " " + std::to_string(rows);
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  return path;
}

class BoundedReadTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp skips the test body too, so no child is forked under the sanitizer.
  void SetUp() override {
#ifdef BULKMAIL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit the test could set";
#endif
  }
  // Holds ScopedSystem::SimplifiedChinese() for the fixture's lifetime; the tests below look for
  // Chinese messages.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  // QTemporaryDir removes itself, and the workbooks in it, when the fixture is destroyed.
  QTemporaryDir dir_;
};

// 20,000 rows with a cell in the last column: sized to their furthest
// cell they would take ten gigabytes.
TEST_F(BoundedReadTest, SparseRowsOfAWorkbookCostTheirCellsOnly) {
  const std::string path = MakeWorkbook(dir_, "sparse", 20000);
  // 256 MB beyond the current size is far less than sizing each row to its furthest cell would
  // take, so a reader doing that ends in kOutOfMemory or kKilled instead of kDone.
  const int outcome = WithinMemory(256 * kMb, [&] {
    const std::vector<TableRow> rows = XlsxWorkbook::Open(path).ReadSheet(0);
    TRecipientList list;
    ColumnMapping mapping;
    // Column 0 is the address and there is no header row, so all 20,000 rows are taken as
    // addresses and each must import as valid.
    mapping.emailColumn = 0;
    mapping.headerRow = false;
    const ImportSummary summary = RunTableImport(rows, mapping, list);
    // Index 16383 is the last of the 16,384 columns an .xlsx sheet allows, so the first row must
    // keep its cell there.
    return rows.size() == 20000 && rows[0].Field(16383) == "x" && list.Count() == 20000 && summary.invalid == 0;
  });
  EXPECT_EQ(outcome, kDone);
}

TEST_F(BoundedReadTest, ZipBombIsRefusedNamingTheFile) {
  const std::string path = MakeWorkbook(dir_, "bomb");
  // Only a FileError whose text holds both the Chinese refusal and the file's path counts.
  // Finishing the read without one returns false (kWrong), and running out of memory before
  // refusing gives kOutOfMemory.
  const int outcome = WithinMemory(128 * kMb, [&] {
    try {
      XlsxWorkbook::Open(path).ReadSheet(0);
    } catch (const FileError& error) {
      const std::string text = error.what();
      return text.find("解压后过大，可能已损坏或是恶意文件") != std::string::npos && text.find(path) != std::string::npos;
    }
    return false;
  });
  EXPECT_EQ(outcome, kDone);
}

// One line of 64 MB: refused and counted, its text not copied whole into
// the summary, the other rows imported.
TEST_F(BoundedReadTest, OverlongLineIsRefusedAndCounted) {
  std::string text = "姓名,邮箱\n张三,zhangsan@example.com\n";
  // The long line comes third, after the header and the first address, so the refused line must be
  // numbered 3. The address after it must still be imported, giving a count of 2.
  text += std::string(64 * kMb, 'x') + ",long@example.com\n";
  text += "李四,lisi@example.com\n";
  // The 64 MB text is built before the fork and so is already in the base; the room lets the
  // import take three times that much again, plus 128 MB.
  const int outcome = WithinMemory(64 * kMb * 3 + 128 * kMb, [&] {
    TRecipientList list;
    // Moving the text inside the child leaves the parent's text as it was, since the child works
    // in its own address space.
    const ImportSummary summary = ImportAddressText(list, std::move(text));
    return list.Count() == 2 && summary.invalid == 1 && summary.refused.size() == 1 && summary.refused[0].line == 3 &&
           summary.refusedText.size() <= 1024 && std::string(summary.refused[0].reason).find("太长") != std::string::npos;
  });
  EXPECT_EQ(outcome, kDone);
}

// Memory runs out in the middle of an import: the reader says so in
// Chinese, naming the file, and no std::bad_alloc reaches either face.
TEST_F(BoundedReadTest, RunningOutOfMemoryIsASentenceNamingTheFile) {
  // The file name is Chinese, so the message must carry a non-ASCII path as it was given.
  const std::string path = dir_.filePath(QStringLiteral("名单.txt")).toStdString();
  const auto says = [&path](const FileError& error) {
    const std::string text = error.what();
    return text.find(path) != std::string::npos && text.find("内存不足") != std::string::npos;
  };
  std::string lines;
  std::string csv = "姓名,邮箱\n";
  // Stops at the first address that takes the plain list to 48 MB or more. The table text gets the
  // same addresses behind a name and a header line, so it ends somewhat larger.
  for (int i = 0; lines.size() < 48 * kMb; ++i) {
    const std::string address = "user" + std::to_string(i) + "@example.com";
    lines += address + "\n";
    csv += "张三," + address + "\n";
  }
  // A million rows, each with one address in column 0 and with line numbers counting from 1, go
  // straight to RunTableImport with no file behind them; `path` is passed only for the message.
  std::vector<TableRow> rows(1000000);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].line = i + 1;
    rows[i].Set(0, "user" + std::to_string(i) + "@example.com");
  }
  // Written before any fork, so every child finds the file.
  std::ofstream(path, std::ios::binary) << lines;
  // Each room is well below the data its case must take in: 16 MB to read a file of at least 48
  // MB, 32 MB to import texts of 48 MB or more, and 16 MB for a million rows. Every case must
  // therefore end in a FileError.
  struct Case {
    const char* what;
    size_t room;
    std::function<void()> import;
  };
  // Each runs in a child of its own: the texts are moved there, not copied.
  const Case cases[] = {
      {"reading the file", 16 * kMb, [&] { platform::ReadWholeFile(path); }},
      {"address lines", 32 * kMb,
       [&] {
         TRecipientList list;
         const TextImportPlan plan = PlanTextImport(std::move(lines), path);
         RunTextImport(plan, plan.guess.mapping, list);
       }},
      {"a table", 32 * kMb,
       [&] {
         TRecipientList list;
         const TextImportPlan plan = PlanTextImport(std::move(csv), path);
         RunTextImport(plan, plan.guess.mapping, list);
       }},
      {"a workbook's rows", 16 * kMb,
       [&] {
         TRecipientList list;
         ColumnMapping mapping;
         mapping.emailColumn = 0;
         mapping.headerRow = false;
         RunTableImport(rows, mapping, list, path);
       }},
  };
  for (const Case& c : cases) {
    // Finishing without an error, or with a FileError lacking the path or the Chinese text,
    // returns false and fails the case with kWrong. A std::bad_alloc that escapes the import gives
    // kOutOfMemory.
    const int outcome = WithinMemory(c.room, [&] {
      try {
        c.import();
      } catch (const FileError& error) {
        return says(error);
      }
      return false;
    });
    EXPECT_EQ(outcome, kDone) << c.what;
  }
}

// --- without a memory limit ---------------------------------------------

class LongLineTest : public ::testing::Test {
 protected:
  // Same ScopedSystem as above, for the Chinese reason text, but with no child process and no
  // limit.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
};

TEST_F(LongLineTest, LinesAndFieldsPastTheirBoundAreRefusedAndTheRestImported) {
  // One byte past each bound: the smallest text that must be refused.
  const std::string longField(delimited::kMaxFieldBytes + 1, 'n');
  const std::string longLine(delimited::kMaxRecordBytes + 1, 'a');
  struct Case {
    const char* what;
    std::string text;
    size_t refusedLine;
  };
  const Case cases[] = {
      {"field past 64 KB", "name,email\n" + longField + ",a@example.com\nb,b@example.com\n", 2},
      {"quoted field past 64 KB", "name,email\n\"" + longField + "\",a@example.com\nb,b@example.com\n", 2},
      {"quoted field never closed", "name,email\nb,b@example.com\n\"" + longLine + "\n", 3},
      {"many empty fields", "name,email\nb,b@example.com\n" + std::string(delimited::kMaxRecordBytes + 1, ',') + "\n", 3},
      {"address line past 1 MB", "b@example.com\n" + longLine + "@example.com\n", 2},
  };
  for (const Case& c : cases) {
    TRecipientList list;
    const ImportSummary summary = ImportAddressText(list, c.text);
    EXPECT_EQ(summary.added, 1u) << c.what;
    // When the count is wrong, the ASSERT ends the whole test, not just this case, so refused[0]
    // is never read from an empty list.
    ASSERT_EQ(summary.refused.size(), 1u) << c.what;
    EXPECT_EQ(summary.refused[0].line, c.refusedLine) << c.what;
    EXPECT_NE(std::string(summary.refused[0].reason).find("太长"), std::string::npos) << c.what;
    EXPECT_LE(summary.refusedText.size(), 1024u) << c.what;
  }
}

// --- workbooks ------------------------------------------------------------

TEST(XlsxBounds, ColumnLettersBeyondTheLastColumnLeaveTheCellOut) {
  // The "letters" workbook gives one row. Fields() holds exactly its two cells within the sheet's
  // columns; the cell whose column letters go past the last column adds nothing.
  QTemporaryDir dir;
  const std::vector<TableRow> rows = XlsxWorkbook::Open(MakeWorkbook(dir, "letters")).ReadSheet(0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Fields(), (std::vector<std::string>{"a@example.com", "b"}));
}

// An .xlsx with a password to open is an OLE compound file holding an
// "EncryptedPackage" stream: a header sector, then a directory sector.
TEST(XlsBounds, PasswordProtectedWorkbookSaysSo) {
  // Three zeroed 512-byte sectors; only the first eight header bytes are set, and the rest of the
  // header stays zero.
  std::string file(512 * 3, '\0');
  file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // Writes a directory entry at byte `at`. The name goes in as UTF-16LE with only the low bytes
  // set, since the names are ASCII. At offset 64 goes its length in bytes with the terminating
  // zero: "Root Entry" has 10 characters, giving (10 + 1) * 2 = 22.
  const auto entry = [&](size_t at, std::u16string_view name) {
    for (size_t i = 0; i < name.size(); ++i) file[at + 2 * i] = static_cast<char>(name[i]);
    const size_t length = (name.size() + 1) * 2;
    file[at + 64] = static_cast<char>(length);
  };
  // The three entries sit 128 bytes apart in the sector after the header.
  entry(512, u"Root Entry");
  entry(512 + 128, u"EncryptedInfo");
  entry(512 + 256, u"EncryptedPackage");
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("加密.xlsx")).toStdString();
  std::ofstream(path, std::ios::binary) << file;
  try {
    // Opened through XlsWorkbook although the name ends in .xlsx. Returning normally is a failure,
    // and an exception other than FileError escapes and fails the test.
    XlsWorkbook::Open(path);
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("工作簿有密码保护，请先取消密码"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace recipients
