#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Bounds of a child: the address space it may add to what the process holds
// when it starts, and the time it has to finish.
struct ChildLimits {
  std::size_t addressSpace = std::size_t{2} << 30;
  std::chrono::milliseconds time{60000};
};

// How a child ended, and every byte it wrote to its pipe.
struct ChildResult {
  enum class End {
    exited,     // `code` is its exit status
    signalled,  // `code` is the signal that ended it (a crash)
    outOfTime,  // killed at the end of its time
    notStarted  // no pipe or no fork: the system is short of processes or files
  };
  End end = End::notStarted;
  int code = 0;
  std::string output;

  bool Succeeded() const { return end == End::exited && code == 0; }
};

// Runs `work` in a forked child, so that a library that crashes, loops or
// eats memory on a damaged file takes only the child with it. The child gets
// the write end of a pipe, its return value is its exit status, and it ends
// with _exit: nothing of the parent's (Qt, buffered output, atexit handlers)
// runs twice (platform::WriteAllBytes writes to the pipe). The parent reads the pipe while the child writes, and kills it
// when its time is up. `work` must only read files and write to the pipe:
// no lock another thread of the parent may have held at the fork is free in
// the child, except malloc's.
ChildResult RunInChild(const std::function<int(int fd)>& work, const ChildLimits& limits = {});

// Replaces this process with the program at `path`, given `arguments`
// (its own name first), on the same standard streams. Returns only when
// that cannot be: the reason, in the system's words.
std::string ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace platform
