// Test support: running out of memory for real, in a child process whose address space may
// grow only so far (RLIMIT_AS), and what the action run there raised.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "platform/rtl/SysUtils.h"

// Address-space limits do not apply under a sanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMO_TEST_SANITIZED 1
#endif
#endif

namespace lumo::test {

/// Runs AChild in a forked process whose address space may grow by at most AExtraBytes beyond
/// what it uses when AChild starts (after APrepare); returns AChild's result (90 when
/// std::bad_alloc escaped it, 91 for another exception), or 100 + the signal that ended it.
inline int WithAddressSpaceLimit(size_t AExtraBytes, const std::function<int()>& APrepare,
                                 const std::function<int()>& AChild) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int rc = APrepare();
    if (rc == 0) {
      long pages = 0;
      if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
      rlimit limit{used + AExtraBytes, RLIM_INFINITY};
      ::setrlimit(RLIMIT_AS, &limit);
      try {
        rc = AChild();
      } catch (const std::bad_alloc&) {
        rc = 90;
      } catch (...) {
        rc = 91;
      }
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

/// What AAction raised in a child as WithAddressSpaceLimit runs it: the message of a
/// vcl::EOutOfMemory, or "std::bad_alloc escaped", "other exception: <message>",
/// "(no exception)", "(child ended with <code>)".
inline std::string OutOfMemoryMessage(size_t AExtraBytes, const std::function<void()>& APrepare,
                                      const std::function<void()>& AAction) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "(no pipe)";
  const int rc = WithAddressSpaceLimit(
      AExtraBytes,
      [&] {
        ::close(pipe[0]);
        APrepare();
        return 0;
      },
      [&] {
        std::string said;
        try {
          AAction();
          said = "(no exception)";
        } catch (const vcl::EOutOfMemory& e) {
          said = e.Message();
        } catch (const vcl::Exception& e) {
          said = "other exception: " + e.Message();
        } catch (const std::bad_alloc&) {
          said = "std::bad_alloc escaped";
        }
        return ::write(pipe[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0
                                                                                               : 1;
      });
  ::close(pipe[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  return rc == 0 ? said : "(child ended with " + std::to_string(rc) + ") " + said;
}

}  // namespace lumo::test
