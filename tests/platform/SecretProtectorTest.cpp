/*
 * Checks that SecretProtector seals passwords into texts starting with "ENC1:" that only the
 * current key file opens again, and that it keeps that key private to the user. Each test points
 * BULKMAIL_CONFIG_DIR at a folder inside a fresh temporary folder that the fixture does not
 * create, so the key, and the folder Protect makes for it, land there. Unprotect answers
 * std::nullopt for anything it cannot open, while a damaged key makes Protect throw.
 */
#include "platform/SecretProtector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::SecretKeyError;
using platform::SecretProtector;

class SecretProtectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed mkdtemp leaves Path() empty, and folder_ would then be the relative path
    // config/bulkmail.
    ASSERT_FALSE(root_.empty());
    folder_ = root_ / "config" / "bulkmail";
    ::setenv("BULKMAIL_CONFIG_DIR", folder_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("BULKMAIL_CONFIG_DIR"); }

  // temp_ is declared before root_, so it is built first and root_ copies a path that already
  // exists.
  platformtest::TempFolder temp_{"secret"};
  const fs::path root_ = temp_.Path();
  fs::path folder_;
};

TEST_F(SecretProtectorTest, RoundTripsEveryKindOfPassword) {
  // A text that already starts with the sealed prefix must still be sealed, since Unprotect gives
  // it back whole.
  const std::string passwords[] = {"", "secret", "\xc3\xdc\xc2\xeb", std::string("a\0b", 3), std::string(500, 'x'),
                                   "ENC1:not really"};
  for (const std::string& plain : passwords) {
    const std::string sealed = SecretProtector::Protect(plain);
    EXPECT_TRUE(sealed.starts_with("ENC1:")) << sealed;
    EXPECT_EQ(sealed.find(plain.empty() ? std::string("\x01") : plain), std::string::npos);
    EXPECT_TRUE(SecretProtector::IsProtected(sealed));
    EXPECT_EQ(SecretProtector::Unprotect(sealed), plain);
  }
}

TEST_F(SecretProtectorTest, SealingTwiceGivesDifferentTexts) {
  const std::string a = SecretProtector::Protect("pw");
  const std::string b = SecretProtector::Protect("pw");
  EXPECT_NE(a, b);
  EXPECT_EQ(SecretProtector::Unprotect(a), "pw");
  EXPECT_EQ(SecretProtector::Unprotect(b), "pw");
}

TEST_F(SecretProtectorTest, TellsTypedPasswordsFromSealedOnes) {
  const std::string sealed = SecretProtector::Protect("pw");
  // Each text must fail both calls: the bare prefix, short bodies, a real body under a lower-case
  // prefix, a real sealed text with one extra character, and a long body.
  const std::string typed[] = {"", "pw", "ENC1:", "ENC1:abc", "ENC1:AAAA", "enc1:" + sealed.substr(5),
                               sealed + "!", "ENC1:" + std::string(60, '*')};
  for (const std::string& text : typed) {
    EXPECT_FALSE(SecretProtector::IsProtected(text)) << text;
    EXPECT_EQ(SecretProtector::Unprotect(text), std::nullopt) << text;
  }
}

TEST_F(SecretProtectorTest, KeyIsPrivateToTheUser) {
  SecretProtector::Protect("pw");
  const std::string key = SecretProtector::KeyPath();
  EXPECT_EQ(key, (folder_ / "secret.key").string());
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Later seals reuse the same key.
  const auto before = fs::last_write_time(key);
  SecretProtector::Protect("again");
  EXPECT_EQ(fs::last_write_time(key), before);
}

TEST_F(SecretProtectorTest, ForeignOrAlteredTextsCannotBeOpened) {
  const std::string sealed = SecretProtector::Protect("pw");
  std::string altered = sealed;
  // Index 10 lies past the five-character prefix, and writing B over A or A over anything else
  // always changes the character.
  altered[10] = altered[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(SecretProtector::Unprotect(altered), std::nullopt);

  fs::remove(SecretProtector::KeyPath());  // as if another user's file
  SecretProtector::Protect("other key");
  // Protect made a new key in place of the removed one, so the text sealed under the old key no
  // longer opens.
  EXPECT_EQ(SecretProtector::Unprotect(sealed), std::nullopt);
}

TEST_F(SecretProtectorTest, DamagedKeyIsReportedNotReplaced) {
  const std::string sealed = SecretProtector::Protect("pw");
  std::ofstream(SecretProtector::KeyPath(), std::ios::binary | std::ios::trunc) << "short";
  try {
    SecretProtector::Protect("pw");
    FAIL() << "no exception";
  } catch (const SecretKeyError& e) {
    EXPECT_NE(std::string(e.what()).find(SecretProtector::KeyPath()), std::string::npos) << e.what();
  }
  EXPECT_EQ(SecretProtector::Unprotect(sealed), std::nullopt);
  // The five bytes of "short" are still there: the bad key was reported, not overwritten.
  EXPECT_EQ(fs::file_size(SecretProtector::KeyPath()), 5u);
}

TEST_F(SecretProtectorTest, FolderFollowsTheUserConfigurationFolder) {
  ::unsetenv("BULKMAIL_CONFIG_DIR");
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // The value is copied first, as the pointer getenv returned may not outlive the setenv that
  // follows.
  const std::string saved = savedXdg != nullptr ? savedXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(SecretProtector::KeyPath(), "/some/where/bulkmail/secret.key");
  ::unsetenv("XDG_CONFIG_HOME");
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(SecretProtector::KeyPath(), home + "/.config/bulkmail/secret.key");
  }
  if (savedXdg != nullptr) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
