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

TEST(PrinterConfigJson, WritesCompactTextInDeclarationOrder) {
  struct Case {
    PrinterConfig config;
    const char* text;
  };
  const Case cases[] = {
      {PrinterConfig{}, R"({"target":{"kind":"NONE"},"code_page":"PC857"})"},
      {{PrinterTarget{PrinterTarget::Network{"192.168.1.100", 9100}}, CodePage::PC857},
       R"({"target":{"kind":"NETWORK","host":"192.168.1.100","port":9100},"code_page":"PC857"})"},
      {{PrinterTarget{PrinterTarget::Usb{"/dev/usb/lp0"}}, CodePage::ASCII},
       R"({"target":{"kind":"USB","path":"/dev/usb/lp0"},"code_page":"ASCII"})"},
      {{PrinterTarget{PrinterTarget::Usb{"a\"b\\c\n\u0001/ş"}}, CodePage::ASCII},
       R"({"target":{"kind":"USB","path":"a\"b\\c\n\u0001/ş"},"code_page":"ASCII"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.config.serialize(), c.text);
    const auto back = PrinterConfig::deserialize(c.text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, c.config);
  }
  EXPECT_EQ((PrinterTarget{PrinterTarget::Network{"h", 0}}).serialize(),
            R"({"kind":"NETWORK","host":"h","port":0})");
}

TEST(PrinterConfigJson, Reads) {
  const PrinterTarget net{PrinterTarget::Network{"192.168.1.100", 9100}};
  const PrinterTarget lp0{PrinterTarget::Usb{"/dev/usb/lp0"}};
  struct Case {
    const char* text;
    PrinterConfig expected;
  };
  const Case cases[] = {
      // The tag may follow the fields; undeclared members are skipped.
      {R"({"target":{"path":"/dev/usb/lp0","kind":"USB"},"code_page":"ASCII"})", {lp0, CodePage::ASCII}},
      {R"({"target":{"kind":"NONE","host":"x"},"code_page":"PC857","extra":[1]})", PrinterConfig{}},
      {R"({"target":{"kind":"USB","path":"/dev/usb/lp0","port":1},"code_page":"PC857"})",
       {lp0, CodePage::PC857}},
      {R"({"code_page":"PC857","target":{"kind":"NETWORK","port":0,"host":"h"}})",
       {PrinterTarget{PrinterTarget::Network{"h", 0}}, CodePage::PC857}},
      // Array forms, and the object form of an enumeration value.
      {R"([{"kind":"NONE"},"PC857"])", PrinterConfig{}},
      {R"({"target":["NETWORK","192.168.1.100",9100],"code_page":"PC857"})", {net, CodePage::PC857}},
      {R"({"target":["NONE"],"code_page":{"ASCII":null}})", {PrinterTarget{}, CodePage::ASCII}},
  };
  for (const auto& c : cases) {
    const auto r = PrinterConfig::deserialize(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().text();
    EXPECT_EQ(*r, c.expected) << c.text;
  }
  ASSERT_TRUE(PrinterTarget::deserialize(R"(["USB","/dev/usb/lp0"])"));
  EXPECT_EQ(*PrinterTarget::deserialize(R"(["USB","/dev/usb/lp0"])"), lp0);
}

TEST(PrinterConfigJson, RefusesWholeRecordOnAnyFault) {
  const char* bad[] = {
      R"({"target":{"kind":"NONE"}})",  // no code page: not the target alone
      R"({"target":{"kind":"network","host":"h","port":1},"code_page":"PC857"})",
      R"({"target":{"kind":1},"code_page":"PC857"})",
      R"({"target":{"kind":{"NONE":null}},"code_page":"PC857"})",
      R"({"target":{"host":"h","port":1},"code_page":"PC857"})",
      R"({"target":{"kind":"NONE","kind":"NONE"},"code_page":"PC857"})",
      R"({"target":{"kind":"NETWORK","host":"h","port":65536},"code_page":"PC857"})",
      R"({"target":{"kind":"NETWORK","host":"h","port":-1},"code_page":"PC857"})",
      R"({"target":{"kind":"NETWORK","host":"h","port":1.5},"code_page":"PC857"})",
      R"({"target":{"kind":"NETWORK","host":"h","port":1e2},"code_page":"PC857"})",
      R"({"target":{"kind":"NETWORK","host":"h","port":"9100"},"code_page":"PC857"})",
      R"({"target":{"kind":"NETWORK","host":"h"},"code_page":"PC857"})",
      R"({"target":{"kind":"NETWORK","host":"h","host":"i","port":1},"code_page":"PC857"})",
      R"({"target":{"kind":"USB"},"code_page":"PC857"})",
      R"({"target":{"kind":"USB","path":null},"code_page":"PC857"})",
      R"({"target":null,"code_page":"PC857"})",
      R"({"target":"NONE","code_page":"PC857"})",
      R"({"target":[],"code_page":"PC857"})",
      R"({"target":["NONE",1],"code_page":"PC857"})",
      R"({"target":["USB"],"code_page":"PC857"})",
      R"({"target":["NETWORK","h",1,2],"code_page":"PC857"})",
      R"({"target":{"kind":"NONE"},"code_page":"pc857"})",
      R"({"target":{"kind":"NONE"},"code_page":"PC857","code_page":"PC857"})",
      R"({"target":{"kind":"NONE"},"code_page":"PC857"} x)",
      "",
  };
  for (const char* text : bad) EXPECT_FALSE(PrinterConfig::deserialize(text)) << text;
}

// ---------------------------------------------------------------------------------------------
// Sending

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "async/clock.hpp"
#include "printer/send.hpp"
#include "test_support.hpp"

namespace asio = boost::asio;
namespace fs = std::filesystem;
using pos_core::printer::PrinterError;
using pos_core::printer::SendResult;
using pos_core::printer::SendTimeouts;
using Bytes = std::vector<std::uint8_t>;

namespace {

using pos_core::testing::run;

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
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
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

using pos_core::testing::TempDir;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_io(const SendResult& r) {
  return !r && std::holds_alternative<PrinterError::Io>(r.error().kind);
}

std::string text_of(const SendResult& r) { return r ? "ok" : r.error().text(); }

using namespace std::chrono_literals;

// Runs the context until `done` holds, at most for `limit`; false when the limit passed first.
// The limit only stops a hang: it is far beyond what the work takes on a loaded machine.
bool run_until(asio::io_context& ctx, const std::function<bool()>& done,
               std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (ctx.stopped()) {
      ctx.restart();
      std::this_thread::sleep_for(1ms);
    }
    ctx.run_for(10ms);
  }
  return true;
}

// Waits in real time for something another thread does; false after `limit`.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Threads of the process. The first call starts and ends a thread of its own first, so that a
// helper thread the runtime library starts with the first thread (ThreadSanitizer's) is already
// counted in a test's starting figure.
std::size_t thread_count() {
  static const bool settled = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)settled;
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// An io_context run by a thread of its own until the end of the scope.
struct Runtime {
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ctx);
  std::thread thread{[this] { ctx.run(); }};
  ~Runtime() {
    work.reset();
    ctx.stop();
    thread.join();
  }
};

// Accepts one connection within the limit, or gives -1.
int accept_within(const Socket& listener, int limit_ms = 20000) {
  pollfd p{listener.fd, POLLIN, 0};
  if (::poll(&p, 1, limit_ms) != 1) return -1;
  return ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// A receipt printer as the network sees it: it answers with a status byte as soon as the
// connection opens, then reads slowly through a small window. At the end of the stream it closes,
// or, with `keep_open`, leaves the closing to the till.
struct StatusPrinter {
  explicit StatusPrinter(bool keep_open = false) : keep_open(keep_open) {}
  ~StatusPrinter() { join(); }

  bool keep_open;
  Socket socket = bound(4, 4096);
  Socket connection{-1};
  Bytes received;
  bool saw_end = false;
  std::thread thread{[this] {
    connection = Socket(accept_within(socket));
    if (connection.fd < 0) return;
    const std::uint8_t status = 0x12;
    ::send(connection.fd, &status, 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(50ms);  // the stream piles up behind the window
    std::uint8_t buf[1024];
    for (;;) {
      pollfd p{connection.fd, POLLIN, 0};
      if (::poll(&p, 1, 20000) != 1) break;
      const ssize_t n = ::read(connection.fd, buf, sizeof buf);
      if (n <= 0) {
        saw_end = n == 0;
        break;
      }
      received.insert(received.end(), buf, buf + n);
      std::this_thread::sleep_for(1ms);
    }
    if (!keep_open) connection = Socket(-1);
  }};

  std::uint16_t port() const { return port_of(socket); }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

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

TEST(PrinterSend, TcpConnectAndWriteEachHaveTheirOwnDeadline) {
  // On a manual clock: the printer answers the connection after 2.5 s and then takes its data
  // 2.5 s later, 5 s in all, which succeeds; taking the data 3 s after the connection does not.
  for (const auto write_time : {2500ms, 3000ms}) {
    SCOPED_TRACE(write_time.count());
    pos_core::async::ManualClock clock;
    const auto t0 = clock.now();
    // While its accept queue is full the printer drops the till's handshakes: no answer yet.
    const Socket listener = bound(0);
    std::vector<Socket> fillers;
    for (bool connected = true; connected && fillers.size() < 16;) {
      Socket c(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      auto a = loopback(port_of(listener));
      ::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      pollfd p{c.fd, POLLOUT, 0};
      connected = ::poll(&p, 1, 200) == 1;
      if (connected) fillers.push_back(std::move(c));
    }

    const Bytes bytes = pattern(16 << 20);  // more than the buffers on the way hold
    std::promise<SendResult> promise;
    auto result = promise.get_future();
    Runtime runtime;
    asio::co_spawn(runtime.ctx, pos_core::printer::send(tcp(port_of(listener)), bytes, {3s, 3s, &clock}),
                   [&](std::exception_ptr, SendResult r) { promise.set_value(r); });

    EXPECT_TRUE(wait_for([&] { return clock.next_deadline() == t0 + 3s; }));
    clock.advance(2500ms);
    // The printer answers: with room in its queue the till's next handshake gets through.
    for (std::size_t i = 0; i < fillers.size(); ++i) Socket(accept_within(listener));
    Socket printer(accept_within(listener));
    EXPECT_GE(printer.fd, 0);
    // The write has a deadline of its own from the connection on; the first one is gone.
    EXPECT_TRUE(wait_for([&] { return clock.next_deadline() == t0 + 5500ms; }));
    clock.advance(write_time);

    if (write_time < 3s) {
      EXPECT_EQ(result.wait_for(0s), std::future_status::timeout) << "the write is still waiting";
      Bytes received;
      std::vector<std::uint8_t> buf(1 << 16);
      for (;;) {
        pollfd p{printer.fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) break;
        const ssize_t n = ::read(printer.fd, buf.data(), buf.size());
        if (n <= 0) break;
        received.insert(received.end(), buf.begin(), buf.begin() + n);
      }
      printer = Socket(-1);
      ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
      const SendResult r = result.get();
      EXPECT_TRUE(r) << text_of(r);
      EXPECT_EQ(received.size(), bytes.size());
      EXPECT_TRUE(received == bytes);
    } else {
      ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
      EXPECT_EQ(result.get(), SendResult(PrinterError::timeout()));
    }
  }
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
  TempDir dir{"duvo-printer"};
  const fs::path device = dir.path / "lp0";
  std::ofstream(device) << "XXXXXXXXXX";
  EXPECT_TRUE(send(usb(device), Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(read_file(device), "abcXXXXXXX");
  EXPECT_TRUE(send(usb(device), Bytes{}));
  EXPECT_EQ(read_file(device), "abcXXXXXXX");
}

TEST(PrinterSend, UsbNeverCreatesTheDevice) {
  TempDir dir{"duvo-printer"};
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
  TempDir dir{"duvo-printer"};
  const fs::path device = dir.path / "lp0";
  std::ofstream(device) << "XX";
  const std::string path = device.string() + std::string("\0.bak", 5);
  const auto r = pos_core::printer::write_usb(path, pattern(1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().value(), EINVAL);
  EXPECT_EQ(read_file(device), "XX");
}

TEST(PrinterSend, TcpTicketSurvivesAStatusByteAndASlowReader) {
  // Closing with the printer's status byte unread resets the connection, and the kernel drops
  // what it has not sent yet: the ticket must still arrive whole, whether the printer closes at
  // the end of the stream or waits for the till to close.
  for (bool keep_open : {false, true}) {
    StatusPrinter printer(keep_open);
    const Bytes bytes = pattern(64 << 10);
    asio::io_context ctx;
    std::optional<SendResult> r;
    asio::co_spawn(ctx, pos_core::printer::send(tcp(printer.port()), bytes, {3s, 60s}),
                   [&](std::exception_ptr, SendResult v) { r = v; });
    // Well before the write deadline: the till stops waiting once the printer has every byte.
    ASSERT_TRUE(run_until(ctx, [&] { return r.has_value(); })) << keep_open;
    EXPECT_TRUE(*r) << text_of(*r);
    printer.join();
    EXPECT_TRUE(printer.saw_end) << keep_open;
    EXPECT_EQ(printer.received.size(), bytes.size()) << keep_open;
    EXPECT_TRUE(printer.received == bytes) << keep_open;
  }
}

TEST(PrinterSend, TcpPrinterThatResetsMidTicketIsAFailure) {
  // The stream fits in the till's buffers, so the write and the shutdown succeed at once; the
  // printer then takes a little and resets the connection.
  Socket listener = bound(4, 4096);
  std::thread printer([&] {
    Socket c(accept_within(listener));
    if (c.fd < 0) return;
    const std::uint8_t status = 0x12;
    ::send(c.fd, &status, 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(50ms);
    std::uint8_t buf[1024];
    ::read(c.fd, buf, sizeof buf);
    std::this_thread::sleep_for(50ms);
    const linger reset{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  });
  const auto r = send(tcp(port_of(listener)), pattern(12 << 10), {3s, 20s});
  printer.join();
  EXPECT_TRUE(is_io(r)) << text_of(r);
}

TEST(PrinterSend, TcpEmptyHostIsRefusedNotSentToThisMachine) {
  // The resolver takes an empty name for the local machine.
  const Socket listener = bound(4);
  const auto r = send(tcp(port_of(listener), ""), pattern(10));
  ASSERT_TRUE(is_io(r)) << text_of(r);
  EXPECT_EQ(r.error().text(), "Yazıcıya ulaşılamadı: Host not found (authoritative)");
  pollfd p{listener.fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "a connection reached the local machine";
}

TEST(PrinterSend, UsbWriteErrorsAreIoErrors) {
  // A device that refuses the data, and a pipe whose reader goes away: a broken pipe is an I/O
  // error like any other, never the end of the process.
  const auto full = send(PrinterTarget{PrinterTarget::Usb{"/dev/full"}}, pattern(10));
  ASSERT_TRUE(is_io(full)) << text_of(full);
  EXPECT_EQ(full.error().text(), "Yazıcıya ulaşılamadı: No space left on device");
  EXPECT_TRUE(send(PrinterTarget{PrinterTarget::Usb{"/dev/full"}}, Bytes{}));

  TempDir dir{"duvo-printer"};
  const fs::path fifo = dir.path / "lp0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::thread gone([reader] {
    pollfd p{reader, POLLIN, 0};
    ::poll(&p, 1, 20000);
    char buf[16];
    ::read(reader, buf, sizeof buf);
    ::close(reader);
  });
  const auto broken = send(usb(fifo), pattern(1 << 20));  // more than the pipe holds
  gone.join();
  ASSERT_TRUE(is_io(broken)) << text_of(broken);
  EXPECT_EQ(broken.error().text(), "Yazıcıya ulaşılamadı: Broken pipe");
}

TEST(PrinterSend, AStuckUsbDeviceHoldsUpNoOtherPath) {
  // Two devices that never take their tickets (pipes nobody reads: opening one blocks), two
  // tickets each; a ticket to a working device still goes at once.
  TempDir dir{"duvo-printer"};
  const fs::path stuck[] = {dir.path / "lp0", dir.path / "lp1"};
  for (const auto& p : stuck) ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  const fs::path working = dir.path / "lp2";
  std::ofstream(working) << "....";
  const std::size_t threads_before = thread_count();

  asio::io_context ctx;
  std::vector<std::optional<SendResult>> stuck_results(4);
  std::optional<SendResult> working_result;
  const Bytes payloads[] = {{'A', '1'}, {'B', '1'}, {'A', '2'}, {'B', '2'}};
  for (std::size_t i = 0; i < 4; ++i) {
    asio::co_spawn(ctx, pos_core::printer::send(usb(stuck[i % 2]), payloads[i]),
                   [&, i](std::exception_ptr, SendResult v) { stuck_results[i] = v; });
  }
  ctx.run_for(50ms);  // the stuck writes are under way
  const Bytes ok{'o', 'k'};
  asio::co_spawn(ctx, pos_core::printer::send(usb(working), ok),
                 [&](std::exception_ptr, SendResult v) { working_result = v; });
  EXPECT_TRUE(run_until(ctx, [&] { return working_result.has_value(); }))
      << "a print to a working device waited behind stuck ones";

  // The devices come back: each takes its two tickets in order, one write at a time.
  int readers[2];
  for (int k = 0; k < 2; ++k) {
    readers[k] = ::open(stuck[k].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readers[k], 0);
  }
  std::string got[2];
  EXPECT_TRUE(run_until(ctx, [&] {
    for (int k = 0; k < 2; ++k) {
      char buf[16];
      const ssize_t n = ::read(readers[k], buf, sizeof buf);
      if (n > 0) got[k].append(buf, static_cast<std::size_t>(n));
    }
    return std::all_of(stuck_results.begin(), stuck_results.end(),
                       [](const auto& r) { return r.has_value(); }) &&
           got[0].size() == 4 && got[1].size() == 4 && working_result.has_value();
  }));
  for (int fd : readers) ::close(fd);
  ASSERT_TRUE(working_result.has_value());
  EXPECT_TRUE(*working_result) << text_of(*working_result);
  EXPECT_EQ(read_file(working), "ok..");
  for (const auto& r : stuck_results) EXPECT_TRUE(r && *r);
  EXPECT_EQ(got[0], "A1A2");
  EXPECT_EQ(got[1], "B1B2");
  // Writers end with their work; none is left behind.
  EXPECT_TRUE(wait_for([&] { return thread_count() <= threads_before; }))
      << thread_count() << " threads, " << threads_before << " before";
}

TEST(PrinterSend, RuntimeMayGoWhileAUsbWriteIsStuck) {
  // The runtime ends with a write still stuck in the kernel; when the device comes back later,
  // the write finishes on its own and its writer ends, touching nothing of the runtime.
  TempDir dir{"duvo-printer"};
  const fs::path fifo = dir.path / "lp0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::size_t threads_before = thread_count();
  {
    asio::io_context ctx;
    bool finished = false;
    const Bytes x{'x'};
    asio::co_spawn(ctx, pos_core::printer::send(usb(fifo), x),
                   [&](std::exception_ptr, SendResult) { finished = true; });
    ctx.run_for(50ms);
    EXPECT_FALSE(finished);
  }
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string got;
  EXPECT_TRUE(wait_for([&] {
    char buf[16];
    const ssize_t n = ::read(reader, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    return got == "x" && thread_count() <= threads_before;
  })) << got << ", " << thread_count() << " threads, " << threads_before << " before";
  ::close(reader);
}

// ---------------------------------------------------------------------------------------------
// The printer handle

#include <deque>

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "log.hpp"
#include "printer/printer.hpp"

using pos_core::printer::HeartbeatState;
using pos_core::printer::Printer;
using pos_core::printer::RetryResult;

namespace {

// Records what is sent; answers from a script (success once it runs out); can hold sends open.
struct Fake {
  std::vector<std::string> sent;  // each send's bytes, as text, in the order started
  std::vector<PrinterTarget> targets;
  std::deque<SendResult> results;
  bool hold = false;
  std::optional<PrinterTarget> hold_only;  // with `hold`: only sends to this target wait
  int waiting = 0;
  std::vector<asio::steady_timer*> gates;

  void release() {
    hold = false;
    for (auto* g : gates) g->cancel();
  }
};

asio::awaitable<SendResult> fake_send(std::shared_ptr<Fake> f, PrinterTarget target,
                                      std::string bytes) {
  f->sent.push_back(bytes);
  f->targets.push_back(target);
  if (f->hold && (!f->hold_only || *f->hold_only == target)) {
    asio::steady_timer gate(co_await asio::this_coro::executor,
                            asio::steady_timer::time_point::max());
    f->gates.push_back(&gate);
    ++f->waiting;
    boost::system::error_code ec;
    co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    --f->waiting;
    std::erase(f->gates, &gate);
  }
  if (f->results.empty()) co_return SendResult{};
  SendResult r = f->results.front();
  f->results.pop_front();
  co_return r;
}

struct Handle {
  pos_core::log::Capture quiet;  // tests that read the log open their own, inner capture
  std::shared_ptr<Fake> fake = std::make_shared<Fake>();
  std::shared_ptr<Printer> printer;

  explicit Handle(PrinterConfig config = {PrinterTarget{PrinterTarget::Network{"10.0.0.5", 9100}},
                                          CodePage::PC857}) {
    printer = std::make_shared<Printer>(
        std::move(config), [f = fake](PrinterTarget t, std::span<const std::uint8_t> b) {
          return fake_send(f, std::move(t), std::string(b.begin(), b.end()));
        });
  }

  SendResult print(std::string title, std::string bytes) {
    return run(printer->print(std::move(title), Bytes(bytes.begin(), bytes.end())));
  }
  RetryResult retry() { return run(printer->retry_queue()); }
  HeartbeatState state() const { return printer->status().heartbeat_state(); }
};

const SendResult refused = PrinterError::io("Connection refused");

using Titles = std::vector<std::string>;

// Runs until the condition holds, letting other tasks on the executor move; false when it still
// does not hold after a limit far beyond what the tasks need, so a fault fails instead of hanging.
asio::awaitable<bool> until(std::function<bool()> condition) {
  auto ex = co_await asio::this_coro::executor;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) co_return false;
    co_await asio::post(ex, asio::use_awaitable);
  }
  co_return true;
}

}  // namespace

TEST(Printer, HeartbeatState) {
  EXPECT_EQ(wire_name(HeartbeatState::None), "NONE");
  EXPECT_EQ(wire_name(HeartbeatState::Ok), "OK");
  EXPECT_EQ(wire_name(HeartbeatState::Error), "ERROR");
  const PrinterTarget net{PrinterTarget::Network{"h", 1}};
  struct Case {
    PrinterTarget target;
    Titles queued;
    std::optional<std::string> last_error;
    HeartbeatState expected;
  };
  const Case cases[] = {
      {PrinterTarget{}, {"a"}, "x", HeartbeatState::None},
      {PrinterTarget{}, {}, std::nullopt, HeartbeatState::None},
      {net, {}, std::nullopt, HeartbeatState::Ok},
      {net, {"a"}, std::nullopt, HeartbeatState::Error},
      {net, {}, "x", HeartbeatState::Error},
  };
  for (const auto& c : cases) {
    pos_core::PrinterStatus s{c.queued, c.last_error, {c.target, CodePage::PC857}, false};
    EXPECT_EQ(s.heartbeat_state(), c.expected);
  }
}

TEST(Printer, FailedPrintsAreQueuedInOrderAndLogged) {
  Handle h;
  pos_core::log::Capture capture;
  h.fake->results = {refused, PrinterError::timeout()};
  EXPECT_EQ(h.print("Sipariş 12 · Masa 4", "one"), refused);
  EXPECT_EQ(h.print("Bilgi fişi", "two"), SendResult(PrinterError::timeout()));

  const auto s = h.printer->status();
  EXPECT_EQ(s.queued, (Titles{"Sipariş 12 · Masa 4", "Bilgi fişi"}));
  EXPECT_EQ(s.last_error, "Yazıcı yanıt vermedi (3 sn).");
  EXPECT_FALSE(s.printing);
  EXPECT_EQ(h.state(), HeartbeatState::Error);

  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" WARN pos_core::printer: print failed; queued error=\"Yazıcıya "
                          "ulaşılamadı: Connection refused\" title=\"Sipariş 12 · Masa 4\""),
            std::string::npos)
      << lines[0];

  // A later success clears the error but not the queue.
  EXPECT_TRUE(h.print("Test sayfası", "three"));
  EXPECT_EQ(h.printer->status().last_error, std::nullopt);
  EXPECT_EQ(h.printer->status().queued.size(), 2u);
  EXPECT_EQ(h.state(), HeartbeatState::Error);
  EXPECT_EQ(h.fake->sent, (Titles{"one", "two", "three"}));
}

TEST(Printer, PrintWithoutTargetChangesNothing) {
  Handle h;
  h.fake->results = {refused};
  EXPECT_FALSE(h.print("first", "x"));
  h.printer->set_config(PrinterConfig{});
  h.fake->results = {PrinterError::not_configured()};
  ASSERT_FALSE(h.retry());  // a queued job and no target: the resend fails and sets the error
  h.fake->sent.clear();

  pos_core::log::Capture capture;
  const auto before = h.printer->status();
  EXPECT_EQ(h.print("second", "y"), SendResult(PrinterError::not_configured()));
  EXPECT_EQ(h.printer->status(), before);
  EXPECT_TRUE(h.fake->sent.empty());
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(h.state(), HeartbeatState::None);
}

TEST(Printer, ResendStopsAtTheFirstFailure) {
  Handle h;
  h.fake->results = {refused, refused, refused};
  for (const char* t : {"1", "2", "3"}) h.print(t, std::string("bytes ") + t);
  h.fake->sent.clear();

  pos_core::log::Capture capture;
  h.fake->results = {SendResult{}, PrinterError::timeout()};
  EXPECT_EQ(h.retry(), RetryResult(PrinterError::timeout()));
  EXPECT_EQ(h.fake->sent, (Titles{"bytes 1", "bytes 2"}));
  auto s = h.printer->status();
  EXPECT_EQ(s.queued, (Titles{"2", "3"}));
  EXPECT_EQ(s.last_error, "Yazıcı yanıt vermedi (3 sn).");
  EXPECT_TRUE(capture.lines().empty());

  h.fake->sent.clear();
  EXPECT_EQ(h.retry(), RetryResult(std::size_t{2}));
  EXPECT_EQ(h.fake->sent, (Titles{"bytes 2", "bytes 3"}));
  s = h.printer->status();
  EXPECT_TRUE(s.queued.empty());
  EXPECT_EQ(s.last_error, std::nullopt);
  EXPECT_EQ(h.state(), HeartbeatState::Ok);
}

TEST(Printer, ResendOfAnEmptyQueueClearsTheLastError) {
  Handle h;
  h.fake->results = {refused};
  h.print("a", "a");
  h.printer->clear_queue();
  h.fake->results = {refused};
  h.print("b", "b");
  h.printer->clear_queue();
  EXPECT_EQ(h.state(), HeartbeatState::Ok);
  h.fake->results = {refused};
  h.print("c", "c");
  h.fake->results = {SendResult{}};
  EXPECT_EQ(h.retry(), RetryResult(std::size_t{1}));
  EXPECT_EQ(h.retry(), RetryResult(std::size_t{0}));
  EXPECT_EQ(h.printer->status().last_error, std::nullopt);
}

TEST(Printer, SavingAConfigurationKeepsTheQueue) {
  Handle h;
  h.fake->results = {refused};
  h.print("a", "a");
  const PrinterConfig usb_config{PrinterTarget{PrinterTarget::Usb{"/dev/usb/lp0"}}, CodePage::ASCII};
  h.printer->set_config(usb_config);
  auto s = h.printer->status();
  EXPECT_EQ(s.config, usb_config);
  EXPECT_EQ(s.queued, Titles{"a"});
  EXPECT_EQ(s.last_error, std::nullopt);
  EXPECT_EQ(h.state(), HeartbeatState::Error);

  h.printer->clear_queue();
  EXPECT_EQ(h.state(), HeartbeatState::Ok);
  h.printer->set_config(PrinterConfig{});
  EXPECT_EQ(h.state(), HeartbeatState::None);
}

TEST(Printer, OverlappingResendsPrintEachTicketOnce) {
  Handle h;
  h.fake->results = {refused, refused};
  h.print("1", "1");
  h.print("2", "2");
  h.fake->sent.clear();
  h.fake->targets.clear();

  const PrinterTarget first = h.printer->config().target;
  run([&]() -> asio::awaitable<int> {
    auto ex = co_await asio::this_coro::executor;
    std::optional<RetryResult> a;
    h.fake->hold = true;
    asio::co_spawn(ex, h.printer->retry_queue(), [&](std::exception_ptr, RetryResult r) { a = r; });
    EXPECT_TRUE(co_await until([&] { return h.fake->waiting == 1; }));

    // While the first resend is on job 1: a second resend does nothing, a failed print joins
    // the live queue but not the running resend, and a new configuration waits for the next.
    std::optional<RetryResult> second;
    asio::co_spawn(ex, h.printer->retry_queue(),
                   [&](std::exception_ptr, RetryResult r) { second = r; });
    EXPECT_TRUE(co_await until([&] { return second.has_value(); }))
        << "a second resend went ahead while the first was sending";
    EXPECT_EQ(second, RetryResult(std::size_t{0}));
    h.fake->hold = false;
    h.fake->results.push_back(refused);
    const SendResult third = co_await h.printer->print("3", Bytes(1, '3'));
    EXPECT_FALSE(third);
    h.printer->set_config(PrinterConfig{PrinterTarget{PrinterTarget::Usb{"/x"}}, CodePage::PC857});

    h.fake->release();
    EXPECT_TRUE(co_await until([&] { return a.has_value() && second.has_value(); }));
    EXPECT_EQ(a, RetryResult(std::size_t{2}));
    co_return 0;
  }());
  EXPECT_EQ(h.fake->sent, (Titles{"1", "3", "2"}));
  EXPECT_EQ(h.fake->targets[0], first);
  EXPECT_EQ(h.fake->targets[2], first);
  EXPECT_EQ(h.printer->status().queued, Titles{"3"});
}

TEST(Printer, AResendStuckOnOnePrinterHoldsUpNoResendToAnother) {
  Handle h;
  const PrinterTarget first = h.printer->config().target;
  const PrinterTarget other{PrinterTarget::Usb{"/dev/usb/lp0"}};
  h.fake->results = {refused, refused, refused};
  for (const char* t : {"1", "2", "3"}) h.print(t, t);
  h.fake->sent.clear();
  h.fake->targets.clear();

  run([&]() -> asio::awaitable<int> {
    auto ex = co_await asio::this_coro::executor;
    std::optional<RetryResult> stuck, moved;
    h.fake->hold = true;
    h.fake->hold_only = first;
    asio::co_spawn(ex, h.printer->retry_queue(),
                   [&](std::exception_ptr, RetryResult r) { stuck = r; });
    EXPECT_TRUE(co_await until([&] { return h.fake->waiting == 1; }));

    // Staff point the till at another printer and resend: every ticket goes there, the one
    // caught in the stuck printer included.
    h.printer->set_config(PrinterConfig{other, CodePage::PC857});
    asio::co_spawn(ex, h.printer->retry_queue(),
                   [&](std::exception_ptr, RetryResult r) { moved = r; });
    EXPECT_TRUE(co_await until([&] { return moved.has_value(); }));
    EXPECT_EQ(moved, RetryResult(std::size_t{3}));
    EXPECT_TRUE(h.printer->status().queued.empty());
    EXPECT_EQ(h.printer->status().heartbeat_state(), HeartbeatState::Ok);

    // When the first printer comes back, the stuck resend ends with its one ticket and sends
    // nothing more; the status stays the newer resend's.
    h.fake->results = {PrinterError::timeout()};
    h.fake->release();
    EXPECT_TRUE(co_await until([&] { return stuck.has_value(); }));
    EXPECT_EQ(stuck, RetryResult(PrinterError::timeout()));
    co_return 0;
  }());
  EXPECT_EQ(h.fake->sent, (Titles{"1", "1", "2", "3"}));
  EXPECT_EQ(h.fake->targets, (std::vector<PrinterTarget>{first, other, other, other}));
  EXPECT_EQ(h.printer->status().last_error, std::nullopt);
}

TEST(Printer, JobsClearedDuringAResendAreNotPrinted) {
  Handle h;
  h.fake->results = {refused, refused, refused};
  for (const char* t : {"1", "2", "3"}) h.print(t, t);
  h.fake->sent.clear();

  run([&]() -> asio::awaitable<int> {
    auto ex = co_await asio::this_coro::executor;
    std::optional<RetryResult> a;
    h.fake->hold = true;
    asio::co_spawn(ex, h.printer->retry_queue(), [&](std::exception_ptr, RetryResult r) { a = r; });
    EXPECT_TRUE(co_await until([&] { return h.fake->waiting == 1; }));
    h.printer->clear_queue();
    h.fake->release();
    EXPECT_TRUE(co_await until([&] { return a.has_value(); }));
    EXPECT_EQ(a, RetryResult(std::size_t{1}));  // the ticket already on its way
    co_return 0;
  }());
  EXPECT_EQ(h.fake->sent, Titles{"1"});
  EXPECT_TRUE(h.printer->status().queued.empty());
}

TEST(Printer, RealSendToAUsbDevice) {
  TempDir dir{"duvo-printer"};
  const fs::path device = dir.path / "lp0";
  auto printer = Printer::create(PrinterConfig{usb(device), CodePage::PC857});
  pos_core::log::Capture capture;

  const auto r = run(printer->print("Sipariş 7", Bytes{'a', 'b'}));
  ASSERT_TRUE(is_io(r));
  EXPECT_FALSE(fs::exists(device));
  EXPECT_EQ(printer->status().queued, Titles{"Sipariş 7"});
  EXPECT_EQ(capture.lines().size(), 1u);

  std::ofstream(device) << "..";
  EXPECT_EQ(run(printer->retry_queue()), RetryResult(std::size_t{1}));
  EXPECT_EQ(read_file(device), "ab");
  EXPECT_EQ(printer->status().heartbeat_state(), HeartbeatState::Ok);
}
