/*
 * Tests RunInChild, which runs a function in a separate process, hands it a descriptor to write
 * output to, and reports how the child ended, with a code and the collected output. The limits
 * argument gives a memory bound in bytes and a time limit. Tests whose outcome AddressSanitizer
 * would change skip themselves when it is built in.
 */
#include "platform/ChildProcess.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileReplacement.h"

#if defined(__SANITIZE_ADDRESS__)
// Set under GCC's predefined macro, or through Clang's __has_feature check below.
#define BULKMAIL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BULKMAIL_ADDRESS_SANITIZER 1
#endif
#endif

namespace platform {
namespace {

using End = ChildResult::End;
using namespace std::chrono_literals;

// Every way a child can end, and what the parent keeps of its output.
TEST(RunInChild, TellsHowTheChildEnded) {
  struct Case {
    const char* what;
    std::function<int(int)> work;
    End end;
    int code;
    std::string output;
  };
  // One MiB of output. The parent must drain the pipe while the child writes, or the child would
  // block until the time limit.
  const std::string large(1 << 20, 'x');  // more than a pipe holds
  // A throw ends as exited with code 126 and no output. A crash reports signalled with the signal
  // number as code, and keeps the bytes written before it. A child that runs too long reports
  // outOfTime with code 0, even after closing its pipe, so an end of output alone does not end the
  // wait.
  const Case cases[] = {
      {"finishes", [](int fd) { return WriteAllBytes(fd, "rows") ? 0 : 9; }, End::exited, 0, "rows"},
      {"writes more than the pipe holds",
       [&large](int fd) { return WriteAllBytes(fd, large) ? 0 : 9; }, End::exited, 0, large},
      {"fails", [](int fd) { return WriteAllBytes(fd, "half") ? 3 : 9; }, End::exited, 3, "half"},
      {"throws", [](int) -> int { throw std::runtime_error("no"); }, End::exited, 126, ""},
      {"crashes",
       [](int fd) {
         WriteAllBytes(fd, "ro");
         std::raise(SIGSEGV);
         return 0;
       },
       End::signalled, SIGSEGV, "ro"},
      {"loops",
       [](int) {
         for (;;) pause();
         return 0;
       },
       End::outOfTime, 0, ""},
      {"closes its pipe and loops",
       [](int fd) {
         close(fd);
         for (;;) pause();
         return 0;
       },
       End::outOfTime, 0, ""},
  };
  for (const Case& c : cases) {
    // Each case gets a 256 MiB memory bound and 500 ms.
    const ChildResult result = RunInChild(c.work, {std::size_t{256} << 20, 500ms});
    EXPECT_EQ(result.end, c.end) << c.what;
    EXPECT_EQ(result.code, c.code) << c.what;
    // Compared with EXPECT_TRUE so that a failure prints only the size, not a megabyte of text.
    EXPECT_TRUE(result.output == c.output) << c.what << ": " << result.output.size() << " bytes";
  }
}

// A read past a buffer on the stack faults in the child, not here.
TEST(RunInChild, ReadingPastTheStackDiesInTheChild) {
#ifdef BULKMAIL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer catches the overrun itself";
#endif
  // Uses the default limits.
  const ChildResult result = RunInChild([](int fd) {
    volatile char buffer[64] = {};
    std::string copy;
    // Reads up to 64 MiB beyond a 64-byte array, far enough to reach unmapped memory; volatile
    // keeps each read from being dropped.
    for (std::size_t i = 0; i < (std::size_t{64} << 20); ++i) copy += buffer[i];
    return WriteAllBytes(fd, copy.substr(0, 1)) ? 0 : 9;
  });
  EXPECT_EQ(result.end, End::signalled);
}

TEST(RunInChild, TheChildsAddressSpaceIsBounded) {
#ifdef BULKMAIL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer reserves more address space than any bound";
#endif
  // Builds a work function that allocates the given size and returns 7 if the allocation throws
  // bad_alloc.
  const auto allocate = [](std::size_t size) {
    return [size](int) {
      try {
        std::vector<char> memory(size, 'x');
        return memory[size / 2] == 'x' ? 0 : 9;
      } catch (const std::bad_alloc&) {
        return 7;
      }
    };
  };
  // 16 MiB fits under the 128 MiB bound and returns 0, while 256 MiB does not and returns 7.
  EXPECT_EQ(RunInChild(allocate(std::size_t{16} << 20), {std::size_t{128} << 20, 5s}).code, 0);
  EXPECT_EQ(RunInChild(allocate(std::size_t{256} << 20), {std::size_t{128} << 20, 5s}).code, 7);
}

}  // namespace
}  // namespace platform
