#include <gtest/gtest.h>

#include "printer/printer_target.hpp"

using pos_core::CodePage;
using pos_core::PrinterConfig;
using pos_core::PrinterTarget;

TEST(PrinterTarget, Describe) {
  EXPECT_EQ(PrinterTarget{}.describe(), "Yazıcı yok");
  EXPECT_EQ((PrinterTarget{PrinterTarget::Usb{"/dev/usb/lp0"}}).describe(), "USB yazıcı /dev/usb/lp0");
  EXPECT_EQ((PrinterTarget{PrinterTarget::Network{"192.168.1.100", 9100}}).describe(),
            "Ağ yazıcısı 192.168.1.100:9100");
  EXPECT_EQ((PrinterTarget{PrinterTarget::Network{"yazici.local", 0}}).describe(),
            "Ağ yazıcısı yazici.local:0");
}

TEST(PrinterTarget, DefaultConfigIsNoPrinterWithCodePage857) {
  const PrinterConfig c;
  EXPECT_TRUE(c.target.is_none());
  EXPECT_EQ(c.code_page, CodePage::PC857);
  EXPECT_EQ(PrinterTarget::Network{}.port, 9100);
  EXPECT_NE(c, (PrinterConfig{PrinterTarget{PrinterTarget::Usb{""}}, CodePage::PC857}));
}

// ---------------------------------------------------------------------------------------------
// Sending

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "printer/send.hpp"

namespace asio = boost::asio;
namespace fs = std::filesystem;
using pos_core::printer::PrinterError;
using pos_core::printer::SendResult;
using pos_core::printer::SendTimeouts;
using Bytes = std::vector<std::uint8_t>;

namespace {

template <class T>
T run(asio::awaitable<T> task) {
  asio::io_context ctx;
  std::optional<T> out;
  asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out = std::move(v);
  });
  ctx.run();
  return std::move(*out);
}

SendResult send(PrinterTarget target, const Bytes& bytes, SendTimeouts t = {}) {
  return run(pos_core::printer::send(std::move(target), bytes, t));
}

PrinterTarget tcp(std::uint16_t port, std::string host = "127.0.0.1") {
  return PrinterTarget{PrinterTarget::Network{std::move(host), port}};
}

PrinterTarget usb(const fs::path& p) { return PrinterTarget{PrinterTarget::Usb{p.string()}}; }

Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return b;
}

// A loopback TCP socket on an ephemeral port, closed at the end of the test.
struct Socket {
  int fd = -1;
  explicit Socket(int f) : fd(f) {}
  Socket(Socket&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Bound to 127.0.0.1:0; listening with `backlog` unless it is negative.
Socket bound(int backlog, int receive_buffer = 0) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (receive_buffer > 0)
    ::setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  auto a = loopback(0);
  EXPECT_EQ(::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  if (backlog >= 0) {
    EXPECT_EQ(::listen(s.fd, backlog), 0);
  }
  return s;
}

std::uint16_t port_of(const Socket& s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Accepts one connection and reads it to the end.
struct ReadingListener {
  Socket socket = bound(4);
  Bytes received;
  bool saw_end = false;
  std::thread thread{[this] {
    Socket c(::accept(socket.fd, nullptr, nullptr));
    std::uint8_t buf[65536];
    while (true) {
      const ssize_t n = ::read(c.fd, buf, sizeof buf);
      if (n <= 0) {
        saw_end = n == 0;
        break;
      }
      received.insert(received.end(), buf, buf + n);
    }
  }};
  std::uint16_t port() const { return port_of(socket); }
  void join() { thread.join(); }
};

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "duvo-printer-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_io(const SendResult& r) {
  return !r && std::holds_alternative<PrinterError::Io>(r.error().kind);
}

}  // namespace

TEST(PrinterError, Texts) {
  EXPECT_EQ(PrinterError::not_configured().text(), "Yazıcı tanımlı değil.");
  EXPECT_EQ(PrinterError::timeout().text(), "Yazıcı yanıt vermedi (3 sn).");
  EXPECT_EQ(PrinterError::io("Connection refused").text(), "Yazıcıya ulaşılamadı: Connection refused");
}

TEST(PrinterSend, NoTargetIsNotConfigured) {
  const auto r = send(PrinterTarget{}, pattern(10));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), PrinterError::not_configured());
}

TEST(PrinterSend, TcpDeliversTheWholeStreamThenEnds) {
  for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{3 << 20}}) {
    ReadingListener listener;
    const Bytes bytes = pattern(size);
    const auto r = send(tcp(listener.port()), bytes);
    listener.join();
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    EXPECT_TRUE(listener.saw_end);
    EXPECT_EQ(listener.received, bytes) << size;
  }
}

TEST(PrinterSend, TcpResolvesAHostName) {
  // localhost may also resolve to ::1, where nothing listens: the next address is tried.
  ReadingListener listener;
  const auto r = send(tcp(listener.port(), "localhost"), pattern(100));
  listener.join();
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  EXPECT_EQ(listener.received, pattern(100));
}

TEST(PrinterSend, TcpRefusedIsAnIoErrorNotATimeout) {
  const Socket closed = bound(-1);  // bound, never listening
  const auto r = send(tcp(port_of(closed)), pattern(10));
  ASSERT_TRUE(is_io(r));
  EXPECT_EQ(r.error().text(), "Yazıcıya ulaşılamadı: Connection refused");
}

TEST(PrinterSend, TcpConnectTimesOut) {
  // With its accept queue full the listener drops further handshakes, as an unreachable
  // printer would.
  const Socket listener = bound(0);
  std::vector<Socket> queued;
  for (int i = 0; i < 16; ++i) {
    Socket c(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    auto a = loopback(port_of(listener));
    ::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{c.fd, POLLOUT, 0};
    const bool connected = ::poll(&p, 1, 200) == 1;
    queued.push_back(std::move(c));
    if (!connected) break;
  }
  const auto r = send(tcp(port_of(listener)), pattern(10), {std::chrono::milliseconds(300), {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), PrinterError::timeout());
}

TEST(PrinterSend, TcpWriteTimesOutWhenThePrinterStopsReading) {
  // Connected (the kernel completes the handshake) but never read: the buffers fill up.
  const Socket listener = bound(4, 4096);
  const auto r = send(tcp(port_of(listener)), pattern(16 << 20),
                      {std::chrono::milliseconds(3000), std::chrono::milliseconds(300)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), PrinterError::timeout());
}

TEST(PrinterSend, UsbWritesInPlaceWithoutTruncating) {
  TempDir dir;
  const fs::path device = dir.path / "lp0";
  std::ofstream(device) << "XXXXXXXXXX";
  EXPECT_TRUE(send(usb(device), Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(read_file(device), "abcXXXXXXX");
  EXPECT_TRUE(send(usb(device), Bytes{}));
  EXPECT_EQ(read_file(device), "abcXXXXXXX");
}

TEST(PrinterSend, UsbNeverCreatesTheDevice) {
  TempDir dir;
  for (const fs::path& missing : {dir.path / "lp0", dir.path / "usb" / "lp0"}) {
    const auto r = send(usb(missing), pattern(10));
    ASSERT_TRUE(is_io(r));
    EXPECT_EQ(r.error().text(), "Yazıcıya ulaşılamadı: No such file or directory");
    EXPECT_FALSE(fs::exists(missing));
  }
  const auto r = pos_core::printer::write_usb(dir.path.string(), pattern(1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().value(), EISDIR);
}

TEST(PrinterSend, UsbPathWithNulIsRefused) {
  TempDir dir;
  const fs::path device = dir.path / "lp0";
  std::ofstream(device) << "XX";
  const std::string path = device.string() + std::string("\0.bak", 5);
  const auto r = pos_core::printer::write_usb(path, pattern(1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().value(), EINVAL);
  EXPECT_EQ(read_file(device), "XX");
}
