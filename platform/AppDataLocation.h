#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Where one file the program keeps between runs is read from and written to.
// The two differ only while a file beside a read-only executable has not yet
// been copied into the configuration folder.
struct FileLocation {
  std::string readPath;
  std::string writePath;

  // Makes the folder of writePath (mode 0700 for folders it creates) and,
  // when the file is still read from elsewhere, copies it there first so
  // that lines the program does not know survive the first write. Throws
  // std::runtime_error with a Chinese text naming the folder or the file.
  void PrepareWrite() const;
};

// Decides where the program keeps every file it writes by itself (Setup.ini,
// the campaign journal, ...):
//  - beside the executable when its folder is the user's own and writable
//    (a build tree, a portable copy), as the program always did;
//  - otherwise in the configuration folder, $XDG_CONFIG_HOME/bulkmail
//    (~/.config/bulkmail when XDG_CONFIG_HOME is unset or not absolute).
// A folder where programs are installed for the whole system (/usr, /opt,
// /bin, /sbin, the build's install folder) never counts as the user's own,
// even for root, who can write there.
// An existing file beside a read-only executable is read until the first
// write has put a copy into the configuration folder.
//
// Test hook: BULKMAIL_CONFIG_DIR, when set, names the configuration folder;
// the program itself never sets it.
class AppDataLocation {
 public:
  // What the rule looks at; tests make their own instead of the system's.
  struct Environment {
    std::string executableFolder;
    std::string configFolder;
    std::function<bool(const std::string& folder)> isWritable;
    std::function<bool(const std::string& path)> exists;

    static Environment FromSystem();
  };

  explicit AppDataLocation(Environment environment = Environment::FromSystem());

  FileLocation File(std::string_view fileName) const;
  // Whether files stay beside the executable.
  bool BesideExecutable() const;

  // The program's folder in the user's configuration folder.
  static std::string UserConfigFolder();
  // Where programs are installed for the whole system.
  static bool IsSystemProgramFolder(std::string_view folder);

 private:
  Environment env_;
};

}  // namespace platform
