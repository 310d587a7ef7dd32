// The account service's own HTTP front. One event-loop thread accepts the connections, counts
// them per address, reads each request whole within its deadlines (the head, the body, the idle
// wait between two requests of a kept-alive connection), bounds every body however it is framed
// (Content-Length or chunked), and only then hands the request to a worker thread. A slow or
// idle client therefore costs a socket and a few bytes of memory, never a worker: the workers
// run handlers for requests that are ready.
//
// The handlers keep the HTTP library's request and answer types (httplib::Request, Response),
// so a route is written as it would be for the library's own server.
#pragma once
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace pelangi::backend {

struct EdgeSettings {
  size_t maxBodyBytes = 16 * 1024;
  size_t maxHeadBytes = 8 * 1024;  // request line and headers
  int connectionsPerAddress = 64;  // open at once from one address; 0: no cap
  int maxConnections = 20000;      // open at once in all (kept below the process's descriptors)
  int headTimeoutMs = 5000;        // from a request's first byte (or the TLS handshake) to its last header
  int bodyTimeoutMs = 10000;       // from the end of the head to the end of the body
  int idleTimeoutMs = 5000;        // from an answer (or the accept) to the next request's first byte
  int writeTimeoutMs = 10000;      // to send an answer
  int workers = 64;
  std::string tlsCert, tlsKey;  // both set: TLS on every connection
};

struct EdgeStats {
  std::atomic<int64_t> accepted{0};
  std::atomic<int64_t> refusedPerAddress{0};  // over connectionsPerAddress
  std::atomic<int64_t> timedOut{0};           // a deadline ran out
  std::atomic<int64_t> tooLarge{0};           // a head or body over its limit
  std::atomic<int64_t> requests{0};           // handed to a worker
  std::atomic<int> open{0};
};

// What limits per address count by: an IPv4 address itself, an IPv6 address by its /64
// network (what one subscriber is given, so one household cannot pass for millions).
std::string AddressGroup(const std::string& address);

class HttpEdge {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  using ExceptionHandler = std::function<void(const httplib::Request&, httplib::Response&, std::exception_ptr)>;

  HttpEdge();
  ~HttpEdge();  // stops
  HttpEdge(const HttpEdge&) = delete;
  HttpEdge& operator=(const HttpEdge&) = delete;

  // Routes by exact path (the query string aside). Set them before Listen.
  HttpEdge& Get(const std::string& path, Handler handler);
  HttpEdge& Post(const std::string& path, Handler handler);
  // Called for an answer of status 400 or more (404 for an unknown path included).
  void set_error_handler(Handler handler);
  void set_exception_handler(ExceptionHandler handler);

  // Binds host:port (0: any free port), then serves on its own threads. False with *error.
  bool Listen(const std::string& host, uint16_t port, const EdgeSettings& settings, std::string* error);
  void Stop();
  uint16_t port() const;
  const EdgeStats& stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelangi::backend
