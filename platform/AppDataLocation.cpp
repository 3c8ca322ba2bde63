/*
 * Implements the rule of where the program's own files live. Environment::FromSystem gathers the
 * executable's folder, the configuration folder and probes for writability and existence, and File
 * applies the rule to one file name. PrepareWrite then makes the folder to write into and copies a
 * file still read from beside the executable there. Keeping the probes in Environment lets the
 * rule run on made-up folders.
 */
#include "platform/AppDataLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/BuildInfo.h"

namespace platform {

namespace {

// HOME counts only when absolute; otherwise the passwd entry of the real user, and empty when
// there is none, which makes the configuration folder "/.config/bulkmail".
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The folder of the running binary from /proc/self/exe, or empty when the link cannot be read; an
// empty folder never counts as beside the executable.
std::string ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

// Whole path components only: "/usr/lib" is within "/usr", "/usrlocal" is not.
bool Within(std::string_view folder, std::string_view root) {
  return folder == root || (folder.starts_with(root) && folder.size() > root.size() && folder[root.size()] == '/');
}

// mkdir -p; the folders it creates are private to the user.
void MakeFolders(const std::string& folder) {
  struct stat existing {};
  if (::stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return;
  // Creates each prefix that ends before a slash, from index 1 so the root is skipped: "/a/b"
  // makes "/a", then "/a/b". Folders that exist (EEXIST) are passed over and keep their mode.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      throw std::runtime_error("无法创建文件夹“" + part + "”：" + std::strerror(errno));
    }
    if (slash == std::string::npos) return;
  }
}

}  // namespace

void FileLocation::PrepareWrite() const {
  MakeFolders(std::filesystem::path(writePath).parent_path().string());
  // Copies only when the paths differ, nothing is at writePath yet and readPath exists, so a copy
  // made earlier is never overwritten.
  if (readPath == writePath || ::access(writePath.c_str(), F_OK) == 0 || ::access(readPath.c_str(), F_OK) != 0) return;
  std::error_code error;
  std::filesystem::copy_file(readPath, writePath, error);
  if (error) throw std::runtime_error("无法把“" + readPath + "”复制到“" + writePath + "”：" + error.message());
}

AppDataLocation::Environment AppDataLocation::Environment::FromSystem() {
  return Environment{
      .executableFolder = ExecutableFolder(),
      .configFolder = UserConfigFolder(),
      .isWritable = [](const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; },
      .exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; },
  };
}

AppDataLocation::AppDataLocation(Environment environment) : env_(std::move(environment)) {}

std::string AppDataLocation::UserConfigFolder() {
  const char* testFolder = std::getenv("BULKMAIL_CONFIG_DIR");
  // This folder is used as given, without "bulkmail" appended.
  if (testFolder != nullptr && testFolder[0] != '\0') return testFolder;
  // A relative XDG_CONFIG_HOME is invalid for the desktop and is ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/bulkmail";
  return HomeFolder() + "/.config/bulkmail";
}

bool AppDataLocation::IsSystemProgramFolder(std::string_view folder) {
  for (std::string_view root : {"/usr", "/opt", "/bin", "/sbin", kInstalledProgramFolder}) {
    if (Within(folder, root)) return true;
  }
  return false;
}

bool AppDataLocation::BesideExecutable() const {
  const std::string& folder = env_.executableFolder;
  return !folder.empty() && !IsSystemProgramFolder(folder) && env_.isWritable(folder);
}

FileLocation AppDataLocation::File(std::string_view fileName) const {
  const std::string beside = env_.executableFolder + "/" + std::string(fileName);
  if (BesideExecutable()) return {beside, beside};
  const std::string configured = env_.configFolder + "/" + std::string(fileName);
  // The file beside the executable is read only while none exists in the configuration folder;
  // writes go to the configuration folder either way.
  const bool readBeside = !env_.exists(configured) && !env_.executableFolder.empty() && env_.exists(beside);
  return {readBeside ? beside : configured, configured};
}

}  // namespace platform
