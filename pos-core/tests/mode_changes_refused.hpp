#pragma once
// Every change of a file's mode fails with EROFS, as on a read-only file system, for the calling
// thread and whatever it starts (its threads, and programs it runs). The tests run as root, which
// may change any mode, and cannot mount: this is how they see a narrowing fail. A seccomp filter
// on one thread leaves the rest of the test program as it was; it ends with the thread.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>

namespace pos_test {

// False when the kernel takes no filter (or the architecture is not one named here); the thread
// is unchanged then. Only system calls, so a forked child may call it before exec.
inline bool refuse_mode_changes() noexcept {
#if defined(__x86_64__)
  constexpr unsigned arch = AUDIT_ARCH_X86_64;
  constexpr unsigned by_path = __NR_chmod;
#elif defined(__aarch64__)
  constexpr unsigned arch = AUDIT_ARCH_AARCH64;
  constexpr unsigned by_path = __NR_fchmodat;  // there is no chmod call here
#else
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  constexpr unsigned fchmodat2 = 452;  // newer kernels; the same number on both
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, by_path, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fchmodat2, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EROFS & SECCOMP_RET_DATA)),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#endif
}

}  // namespace pos_test
