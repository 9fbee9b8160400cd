#pragma once
// Between client.cpp and transport.cpp: the pieces of the client that hold Beast and TLS
// state stay behind these declarations.

#include "api/client.hpp"

#include <boost/system/result.hpp>

#include <memory>
#include <string>

namespace pos_core::api::detail {

// The server address, parsed once when the client is built.
struct Endpoint {
  bool tls = false;
  std::string host;         // for the connection, SNI and the certificate check
  std::string port;         // decimal, the scheme's default when the address names none
  std::string host_header;  // value of the Host header
  std::string path_prefix;  // the address's own path, percent-encoded, no trailing "/"
};

using EndpointResult = boost::system::result<Endpoint, std::string>;

boost::system::result<std::shared_ptr<ClientCore>, std::string> make_core(ClientOptions options,
                                                                          EndpointResult endpoint);
const ClientOptions& core_options(const ClientCore& core);
const EndpointResult& core_endpoint(const ClientCore& core);
boost::asio::awaitable<Result<Response>> core_open(std::shared_ptr<ClientCore> core, Request request);

}  // namespace pos_core::api::detail
