#pragma once
// A receipt printer on loopback for the tests that print: a TCP listener on 127.0.0.1 (an
// ephemeral port) that keeps the bytes of each connection as one ticket, once the sender has
// closed it.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_cloud {

class PrinterListener {
 public:
  PrinterListener();  // listening when constructed; throws std::system_error on failure
  ~PrinterListener();
  PrinterListener(const PrinterListener&) = delete;
  PrinterListener& operator=(const PrinterListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Every ticket received so far, in order, each as the bytes sent.
  std::vector<std::string> tickets() const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> tickets_;
  std::thread thread_;
};

}  // namespace fake_cloud
