#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define BULKMAIL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BULKMAIL_ADDRESS_SANITIZER 1
#endif
#endif

namespace platform {

namespace {

// What the process has mapped now: the child's bound is counted from here,
// since a window with Qt loaded already holds several hundred megabytes.
std::size_t AddressSpaceNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// The child's one thread and what it runs.
struct ChildWork {
  const std::function<int(int fd)>* work = nullptr;
  int fd = -1;
  int status = 125;
};
ChildWork childWork;

void RunChildWork() {
  try {
    childWork.status = (*childWork.work)(childWork.fd);
  } catch (...) {
    childWork.status = 126;
  }
}

// Runs the work on a stack of its own with an inaccessible page at each
// end. A library that reads or writes past a buffer on its stack then
// reaches a guard page within a few frames and the child dies of it,
// instead of reading the process's older frames into what it returns.
// (Under the address sanitizer the overrun is caught anyway, and it does
// not follow a switch of stacks.)
int RunOnOwnStack(const std::function<int(int fd)>& work, int fd) {
  childWork = {&work, fd, 125};
#ifndef BULKMAIL_ADDRESS_SANITIZER
  constexpr std::size_t kStack = std::size_t{8} << 20;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* area = mmap(nullptr, kStack + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area != MAP_FAILED) {
    char* stack = static_cast<char*>(area) + page;
    static ucontext_t back;
    static ucontext_t run;
    if (mprotect(stack, kStack, PROT_READ | PROT_WRITE) == 0 && getcontext(&run) == 0) {
      run.uc_stack.ss_sp = stack;
      run.uc_stack.ss_size = kStack;
      run.uc_link = &back;
      makecontext(&run, RunChildWork, 0);
      if (swapcontext(&back, &run) == 0) return childWork.status;
    }
  }
#endif
  RunChildWork();
  return childWork.status;
}

[[noreturn]] void ChildMain(const std::function<int(int fd)>& work, int fd, std::size_t addressSpace,
                            std::chrono::milliseconds time) {
  // A crash of the library is expected here; a core file of it is not
  // wanted, and the parent's handler of a signal has no business in it.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGPIPE}) signal(sig, SIG_DFL);
#ifndef BULKMAIL_ADDRESS_SANITIZER
  // The address sanitizer reserves terabytes of address space up front:
  // under it no bound on the address space can hold.
  const rlimit space{addressSpace, addressSpace};
  setrlimit(RLIMIT_AS, &space);
#else
  (void)addressSpace;
#endif
  // The parent kills the child when its time is up; the processor bound is
  // for the case the parent itself is gone.
  const auto seconds = static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(time).count() + 1);
  const rlimit cpu{seconds, seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  const int status = RunOnOwnStack(work, fd);
  _exit(status);
}

}  // namespace

ChildResult RunInChild(const std::function<int(int fd)>& work, const ChildLimits& limits) {
  ChildResult result;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return result;
  const std::size_t addressSpace = AddressSpaceNow() + limits.addressSpace;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return result;
  }
  if (child == 0) {
    close(ends[0]);
    ChildMain(work, ends[1], addressSpace, limits.time);
  }
  close(ends[1]);
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  bool outOfTime = false;
  bool outOfMemory = false;
  bool reaped = false;
  int status = 0;
  char block[64 * 1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outOfTime = true;
      break;
    }
    pollfd wait{ends[0], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) {
      // Another thread's child may hold a copy of the write end, so the
      // end of the output is also the child's own end.
      if (reaped) break;
      reaped = waitpid(child, &status, WNOHANG) == child;
      continue;
    }
    if (ready < 0) continue;
    const ssize_t got = read(ends[0], block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    try {
      result.output.append(block, static_cast<std::size_t>(got));
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      break;
    }
  }
  close(ends[0]);
  if (!reaped) {
    // A child that closed its pipe still gets the rest of its time.
    while (!outOfTime && !outOfMemory) {
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child || (done < 0 && errno != EINTR)) {
        reaped = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        outOfTime = true;
        break;
      }
      usleep(10000);
    }
    if (!reaped) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (outOfMemory) {
    result.output.clear();
    result.output.shrink_to_fit();
    throw std::bad_alloc();
  }
  if (outOfTime) {
    result.end = ChildResult::End::outOfTime;
  } else if (WIFSIGNALED(status)) {
    result.end = ChildResult::End::signalled;
    result.code = WTERMSIG(status);
  } else {
    result.end = ChildResult::End::exited;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

std::string ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  return std::strerror(errno);
}

}  // namespace platform
