#pragma once
// A certificate authority made by a test, and server certificates issued by it.

#include "fake_cloud.hpp"

#include <memory>
#include <string>
#include <vector>

namespace fake_cloud {

class TestCa {
 public:
  explicit TestCa(std::string common_name = "Duvo Test CA");  // throws on failure
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::string& certificate_pem() const;
  // A server certificate for these names and addresses, with its key.
  TlsIdentity issue(const std::vector<std::string>& dns_names,
                    const std::vector<std::string>& ip_addresses = {}) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fake_cloud
