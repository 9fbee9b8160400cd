#include "process.hpp"

#include <csignal>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pos_core::process {

void start_up() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      const bool default_action = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
      if (!default_action) continue;
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(signal, &ignore, nullptr);
    }
  });
}

void give_back_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace pos_core::process
