/*
 * Tests how AppDataLocation picks where a settings file is read from and written to, and how
 * FileLocation::PrepareWrite gets the write path ready. The rule cases pass a made-up Environment
 * whose isWritable and exists callbacks answer from the case, so only the program folder, the
 * fixed config folder and those answers decide the result. The config-folder cases set HOME, the
 * test hook and XDG_CONFIG_HOME through ScopedEnv, so each case sees only its own variables. The
 * PrepareWrite tests work in a temporary folder on disk and check copying, folder creation,
 * permissions and the error text.
 */
#include "platform/AppDataLocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::AppDataLocation;
using platform::FileLocation;

// The rule over a made-up machine: which folders the user may write and
// which files exist. Root may write everywhere, so nothing here asks the
// real file system.
struct LocationCase {
  // Serves as the gtest parameter name through the name generator below, so it must be letters,
  // digits or underscores and unique among the cases.
  const char* name;
  const char* executableFolder;
  // Returned for every folder asked about, because the isWritable lambda ignores its argument.
  bool folderWritable;
  // Full paths that exists() reports as present; every other path counts as absent.
  std::set<std::string> existing;
  // Expected paths are the folder and the file name joined with a single slash.
  const char* readPath;
  const char* writePath;
  friend void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsLocationRule : public testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationRule, ChoosesWhereTheFileIsReadAndWritten) {
  const LocationCase& c = GetParam();
  // The lambdas capture the case by reference; this is sound because GetParam's object outlives
  // the location built here.
  const AppDataLocation location(AppDataLocation::Environment{
      .executableFolder = c.executableFolder,
      .configFolder = "/home/li/.config/bulkmail",
      .isWritable = [&c](const std::string&) { return c.folderWritable; },
      .exists = [&c](const std::string& path) { return c.existing.count(path) > 0; },
  });
  const FileLocation file = location.File("Setup.ini");
  EXPECT_EQ(file.readPath, c.readPath);
  EXPECT_EQ(file.writePath, c.writePath);
}

// Taken together, the cases show that a file beside the program is read whenever it exists. Writes
// go to the config folder once the program folder is unusable. "/usr/bin" and "/opt/..." count as
// unusable even when isWritable says true, but "/usr2/li" does not, so the match is on whole path
// components and not on a text prefix. Once a config-folder copy exists, it is used for both
// reading and writing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLocationRule,
    testing::Values(
        LocationCase{"WritableFolderKeepsItBesideTheProgram", "/home/li/mail", true, {},
                     "/home/li/mail/Setup.ini", "/home/li/mail/Setup.ini"},
        LocationCase{"WritableFolderIgnoresAConfigFolderCopy", "/home/li/mail", true,
                     {"/home/li/.config/bulkmail/Setup.ini"}, "/home/li/mail/Setup.ini", "/home/li/mail/Setup.ini"},
        LocationCase{"ReadOnlyFolderUsesTheConfigFolder", "/srv/tools", false, {},
                     "/home/li/.config/bulkmail/Setup.ini", "/home/li/.config/bulkmail/Setup.ini"},
        LocationCase{"FileBesideAReadOnlyProgramIsReadAndChangesGoToTheConfigFolder", "/srv/tools", false,
                     {"/srv/tools/Setup.ini"}, "/srv/tools/Setup.ini", "/home/li/.config/bulkmail/Setup.ini"},
        LocationCase{"OnceCopiedTheConfigFolderFileWins", "/srv/tools", false,
                     {"/srv/tools/Setup.ini", "/home/li/.config/bulkmail/Setup.ini"},
                     "/home/li/.config/bulkmail/Setup.ini", "/home/li/.config/bulkmail/Setup.ini"},
        LocationCase{"SystemProgramFolderCountsAsReadOnlyEvenForRoot", "/usr/bin", true, {},
                     "/home/li/.config/bulkmail/Setup.ini", "/home/li/.config/bulkmail/Setup.ini"},
        LocationCase{"OptIsASystemFolderToo", "/opt/bulkmail/bin", true, {"/opt/bulkmail/bin/Setup.ini"},
                     "/opt/bulkmail/bin/Setup.ini", "/home/li/.config/bulkmail/Setup.ini"},
        LocationCase{"AFolderMerelyNamedLikeUsrIsTheUsers", "/usr2/li", true, {}, "/usr2/li/Setup.ini",
                     "/usr2/li/Setup.ini"}),
    [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

// Sets an environment variable for the test, or removes it, and restores it.
class ScopedEnv {
 public:
  // The old value is saved before it is changed, so the destructor can put it back; a null value
  // removes the variable instead of setting it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that had no value before is removed again, not left set to an empty string.
  ~ScopedEnv() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Holds the pointer it was given, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> saved_;
};

struct ConfigFolderCase {
  const char* name;
  // Null leaves BULKMAIL_CONFIG_DIR unset for the case.
  const char* testHook;
  const char* xdgConfigHome;
  const char* expected;
  friend void PrintTo(const ConfigFolderCase& c, std::ostream* os) { *os << c.name; }
};

class UserConfigFolder : public testing::TestWithParam<ConfigFolderCase> {};

TEST_P(UserConfigFolder, FollowsTheBaseDirectoryVariables) {
  const ConfigFolderCase& c = GetParam();
  // HOME is fixed so that the fallback path is known; the three ScopedEnv objects restore the
  // variables in reverse order when the test ends.
  ScopedEnv home("HOME", "/home/li");
  ScopedEnv hook("BULKMAIL_CONFIG_DIR", c.testHook);
  ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
  EXPECT_EQ(AppDataLocation::UserConfigFolder(), c.expected);
}

// With XDG_CONFIG_HOME "/cfg", the result is "/cfg/bulkmail". A relative "cfg" is ignored in
// favour of HOME/.config/bulkmail. The hook "/tmp/keys" is used exactly as given, with nothing
// appended, and it outranks XDG_CONFIG_HOME.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserConfigFolder,
    testing::Values(ConfigFolderCase{"XdgConfigHome", nullptr, "/cfg", "/cfg/bulkmail"},
                    ConfigFolderCase{"UnsetFallsBackToDotConfig", nullptr, nullptr, "/home/li/.config/bulkmail"},
                    ConfigFolderCase{"RelativeIsIgnored", nullptr, "cfg", "/home/li/.config/bulkmail"},
                    ConfigFolderCase{"TestHookWins", "/tmp/keys", "/cfg", "/tmp/keys"}),
    [](const testing::TestParamInfo<ConfigFolderCase>& info) { return std::string(info.param.name); });

std::string ReadFile(const fs::path& path) {
  // Opens the file in binary mode so "\r\n" comes back byte for byte for the comparisons.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PrepareWriteTest : public testing::Test {
 protected:
  // Stops the test before any path under an empty root is used.
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  // Must stay declared first: root_, beside_ and configured_ are initialised in declaration order
  // from temp_.
  platformtest::TempFolder temp_{"location"};
  const fs::path root_ = temp_.Path();
  const fs::path beside_ = root_ / "program" / "Setup.ini";
  const fs::path configured_ = root_ / "config" / "bulkmail" / "Setup.ini";
};

TEST_F(PrepareWriteTest, CopiesTheFileBesideTheProgramIntoANewPrivateFolder) {
  fs::create_directories(beside_.parent_path());
  WriteFile(beside_, "[Window]\r\nLeft=10\r\n[SETUP]\r\nSMTP=old\r\n");
  FileLocation{beside_.string(), configured_.string()}.PrepareWrite();
  EXPECT_EQ(ReadFile(configured_), ReadFile(beside_));
  // The new folder, masked to its permission bits, must be exactly owner read, write and execute
  // (0700).
  EXPECT_EQ(fs::status(configured_.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PrepareWriteTest, NeverOverwritesTheConfigFolderCopy) {
  fs::create_directories(beside_.parent_path());
  fs::create_directories(configured_.parent_path());
  WriteFile(beside_, "[SETUP]\r\nSMTP=old\r\n");
  WriteFile(configured_, "[SETUP]\r\nSMTP=new\r\n");
  FileLocation{beside_.string(), configured_.string()}.PrepareWrite();
  // An existing config-folder file keeps its own bytes, even though the file beside the program
  // differs.
  EXPECT_EQ(ReadFile(configured_), "[SETUP]\r\nSMTP=new\r\n");
}

TEST_F(PrepareWriteTest, MakesOnlyTheFolderWhenThereIsNothingToCopy) {
  // Read and write paths are the same, so there is nothing to copy: only the folder appears, and
  // the file does not.
  FileLocation{configured_.string(), configured_.string()}.PrepareWrite();
  EXPECT_TRUE(fs::is_directory(configured_.parent_path()));
  EXPECT_FALSE(fs::exists(configured_));
}

TEST_F(PrepareWriteTest, AFolderThatCannotBeMadeIsNamedInTheError) {
  // A plain file named "config" stops config/bulkmail from being made, and the error message must
  // contain that folder's path.
  WriteFile(root_ / "config", "a file where a folder should be");
  try {
    FileLocation{configured_.string(), configured_.string()}.PrepareWrite();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((root_ / "config" / "bulkmail").string()), std::string::npos) << e.what();
  }
}

}  // namespace
