#include "printer_listener.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fake_cloud {

namespace {
// Saves errno before close() can change it, so the exception reports the error of the call that
// failed.
[[noreturn]] void fail(int fd, const char* what) {
  const int e = errno;
  if (fd >= 0) ::close(fd);
  throw std::system_error(e, std::generic_category(), what);
}
}  // namespace

PrinterListener::PrinterListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) fail(-1, "printer listener: socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fail(fd_, "printer listener: bind");
  if (::listen(fd_, 8) != 0) fail(fd_, "printer listener: listen");
  socklen_t len = sizeof a;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) fail(fd_, "printer listener: getsockname");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] {
    for (;;) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      std::string got;
      char buf[65536];
      for (;;) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      ::close(c);
      std::lock_guard lock(mutex_);
      tickets_.push_back(std::move(got));
    }
  });
}

PrinterListener::~PrinterListener() {
  ::shutdown(fd_, SHUT_RDWR);
  thread_.join();
  ::close(fd_);
}

std::vector<std::string> PrinterListener::tickets() const {
  std::lock_guard lock(mutex_);
  return tickets_;
}

}  // namespace fake_cloud
