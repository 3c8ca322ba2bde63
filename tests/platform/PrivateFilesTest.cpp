#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileReplacement.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/private-files-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    // A permissive umask is where a forgotten mode shows.
    savedMask_ = ::umask(0);
  }
  void TearDown() override {
    ::umask(savedMask_);
    fs::remove_all(dir_);
  }

  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  std::string dir_;
  mode_t savedMask_ = 0;
};

// Logs, lists, CSVs and messages the program writes name people: a new
// file is the user's alone, whatever the umask says.
TEST_F(PrivateFilesTest, NewFilesAndFoldersAreTheOwnersAlone) {
  const std::string written = dir_ + "/reasons.csv";
  WriteFileReplacing(written, "a,b\r\n");
  EXPECT_EQ(ModeOf(written), 0600u);

  const std::string pieces = dir_ + "/sent.txt";
  int left = 2;
  WriteFileReplacing(pieces, [&left](std::string& piece) {
    piece = "x<|>y@x.test\r\n";
    return left-- > 0;
  });
  EXPECT_EQ(ModeOf(pieces), 0600u);

  const std::string database = dir_ + "/journal.sqlite";
  CreatePrivateFile(database);
  EXPECT_EQ(ModeOf(database), 0600u);

  const std::string folder = dir_ + "/eml/run one";
  MakePrivateFolder(folder);
  EXPECT_EQ(ModeOf(dir_ + "/eml"), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);
  MakePrivateFolder(folder + "/");  // there already, trailing slash: no failure
}

// What the user set on a file or folder that was there stays: the program
// only decides for what it creates.
TEST_F(PrivateFilesTest, ExistingFilesAndFoldersKeepTheirModes) {
  const std::string shared = dir_ + "/shared.txt";
  WriteFileReplacing(shared, "old");
  ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
  WriteFileReplacing(shared, "new");
  EXPECT_EQ(ModeOf(shared), 0644u);

  CreatePrivateFile(shared);
  EXPECT_EQ(ModeOf(shared), 0644u);
  EXPECT_EQ(ReadWholeFile(shared), "new");

  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  MakePrivateFolder(dir_);
  EXPECT_EQ(ModeOf(dir_), 0755u);
}

TEST_F(PrivateFilesTest, AFolderThatCannotBeMadeIsNamed) {
  const std::string file = dir_ + "/plain";
  WriteFileReplacing(file, "x");
  try {
    MakePrivateFolder(file + "/sub");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
  }
  EXPECT_THROW(MakePrivateFolder(file), FileError);
}

}  // namespace
}  // namespace platform
