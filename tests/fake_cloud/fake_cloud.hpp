#pragma once
// A fake cloud panel: an HTTP/1.1 server (plain or TLS) on 127.0.0.1 whose every answer is
// scripted per route, and which records every request it receives. It runs on a thread
// of its own; handlers are called on that thread. A handler that throws is logged to
// standard error and answered 500 with an error envelope.
//
// Everything that a reply writes without a wait between (head, body pieces, the chunked
// terminator, trailing bytes) goes out in one write, on sockets with TCP_NODELAY.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_cloud {

using Ms = std::chrono::milliseconds;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Holds back the pieces that wait on it until the test opens it; once open it stays open.
// Lets a test see what the client made of one piece before the next one is written.
class Gate {
 public:
  void open() { open_.store(true); }
  bool is_open() const { return open_.load(); }

 private:
  std::atomic<bool> open_{false};
};

// A piece of a body, written after its delay and, with a gate, once the gate is open.
struct Piece {
  Piece() = default;
  Piece(Ms delay, std::string data, std::shared_ptr<Gate> gate = nullptr)
      : delay(delay), data(std::move(data)), gate(std::move(gate)) {}

  Ms delay{0};
  std::string data;
  std::shared_ptr<Gate> gate;
};

// The body of a live stream: bytes pushed from any thread are written as they come, each
// push as one HTTP chunk, until the feed is closed from either end.
class Feed {
 public:
  Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // Queues bytes for the stream; false once the feed has ended.
  bool push(std::string bytes);
  // Ends the body after what is queued and closes the connection; with `hang_up` the
  // connection is cut instead, the body unended.
  void close(bool hang_up = false);
  // Ended: closed by close(), or the client went away, or the server stopped.
  bool ended() const;
  // Being written on a connection whose client is still there.
  bool attached() const;

  struct Impl;

 private:
  friend class Server;
  std::shared_ptr<Impl> impl_;
};

struct Reply {
  enum class Framing {
    Length,      // Content-Length with the whole size
    Chunked,     // Transfer-Encoding: chunked, one HTTP chunk per piece
    UntilClose,  // no length: the body ends when the connection closes
  };
  enum class After {
    KeepAlive,      // read the next request on the connection
    Close,          // announce "Connection: close" and close after the answer
    CloseSilently,  // close after the answer without announcing it
  };

  unsigned status = 200;
  std::string reason;  // empty: the standard phrase
  HeaderList headers;
  std::string body;            // used when `pieces` is empty
  std::vector<Piece> pieces;   // the body in timed pieces
  Framing framing = Framing::Length;
  bool end_body = true;  // Chunked: false never ends the body and holds the connection open
  After after = After::KeepAlive;
  Ms head_delay{0};                       // wait before the head
  std::optional<std::size_t> cut_after;   // close after this many body bytes
  std::vector<unsigned> interim;          // 1xx heads sent first
  std::string trailing;                   // raw bytes written after the answer
  bool no_answer = false;                 // read the request, then close without a byte
  bool silent = false;                    // read the request, then never write a byte
  bool hang_up = false;                   // Chunked: close right after the pieces, the body unended
  std::optional<std::string> raw;         // these exact bytes instead of a formed answer
  std::shared_ptr<Feed> feed;             // Chunked: after the pieces, what the feed is given
  std::function<void()> then;             // run on the server's thread once the answer is out

  static Reply json(unsigned status, std::string body);
  static Reply envelope(unsigned status, std::string_view code, std::string_view message);
  static Reply html(unsigned status, std::string body);
  // A server-sent-event stream: chunked text/event-stream, held open unless `end`.
  static Reply event_stream(std::vector<Piece> pieces, bool end = false);
  // A live server-sent-event stream: what the feed is given, until it ends.
  static Reply live_stream(std::shared_ptr<Feed> feed);
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line
  std::string path;    // target without its query
  HeaderList headers;  // in the order received, names as sent
  std::string body;
  std::size_t connection = 0;           // 1-based number of the connection that carried it
  std::size_t index_on_connection = 0;  // 0 for the first request of a connection
  std::optional<std::string> sni;       // the TLS server name the client sent
  std::vector<std::string> params;      // the segments matched by "{}" in the route, percent-decoded
  std::uint16_t client_port = 0;        // the client's end of the connection

  // The first value of a header (names compare case-insensitively).
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// A certificate chain and its private key, PEM.
struct TlsIdentity {
  std::string certificate_chain_pem;
  std::string private_key_pem;
};

struct ServerOptions {
  std::uint16_t port = 0;  // 0: an ephemeral port
  std::optional<TlsIdentity> tls;
};

class Server {
 public:
  explicit Server(ServerOptions options = {});  // listening when constructed; throws on failure
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:{port}" or "https://…"; `host` replaces the address.
  std::string base_url(std::string_view host = "127.0.0.1") const;

  // Routes are matched on method and path; "{}" in a route's path matches one segment.
  // A later route for the same method and path replaces the earlier one.
  void on(std::string method, std::string path, Handler handler);
  void on(std::string method, std::string path, Reply reply);
  // Replies given in turn, the last one repeated.
  void script(std::string method, std::string path, std::vector<Reply> replies);
  // Answers what no route matches (by default 404 with an error envelope).
  void otherwise(Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t connections() const;  // accepted so far (TLS: handshakes completed)
  void clear_requests();

  // Closes every open connection at once, streams included; returns when that is done.
  void drop_connections();
  // While refusing, a new connection is closed as soon as it is accepted.
  void refuse_connections(bool refuse);
  // Connections open now.
  std::size_t open_connections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fake_cloud
