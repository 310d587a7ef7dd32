/*
 * Serves HTTP/1.x over plain TCP or TLS with one epoll loop thread that owns the connections and a
 * pool of workers that run the handlers. The loop accepts, reads and parses; a whole request goes
 * through the work queue to a worker, whose answer returns through the done queue and an eventfd
 * that wakes the loop. The connection table needs no lock, because workers know a connection only
 * by descriptor and id. Each stage but the handler's run has a deadline, swept about every 50 ms.
 * Handlers are registered before Listen, and Stop ends the workers before the loop.
 */
#include "server/backend/http_edge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pelangi::backend {
namespace {

// The steady clock keeps deadlines right when the system's wall clock is set; only differences
// between these values mean anything.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return status < 400 ? "OK" : "Error";
  }
}

bool IEquals(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Looks for one entry of a comma-separated header value, ignoring case and blanks. For "foo,
// Close" and "close" the first pass compares "foo", the second trims " Close" and matches. An
// empty value takes one pass with an empty part and gives false.
bool HasToken(const std::string& value, const char* token) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    std::string part = value.substr(start, comma - start);
    part.erase(0, part.find_first_not_of(" \t"));
    part.erase(part.find_last_not_of(" \t") + 1);
    if (IEquals(part, token)) return true;
    start = comma + 1;
  }
  return false;
}

// The code and message go into the JSON unescaped, so they must hold no quotes or backslashes;
// callers pass literals. The answer announces a close, so the caller has to end the connection
// after it.
std::string ErrorAnswer(int status, const char* code, const char* message) {
  const std::string body = std::string("{\"error\":\"") + code + "\",\"message\":\"" + message + "\"}";
  return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A connection goes from Handshake (TLS only) to Head, Body, Working and Writing, then back to
// Head for the next request or on to Draining. A 100 Continue makes a detour from Head through
// Writing to Body.
enum class Phase { Handshake, Head, Body, Working, Writing, Draining };

// One client connection, owned by the loop's conns map and touched by the loop thread alone. The
// request fields are reset by StartRequest, while "in" is kept, as it may already hold the start
// of the next request.
struct Conn {
  int fd = -1;
  // Tells this connection from a later one that was given the same descriptor number.
  uint64_t id = 0;
  SSL* ssl = nullptr;
  std::string addr;
  std::string group;  // AddressGroup(addr): what the per-address cap counts
  int peerPort = 0;
  Phase phase = Phase::Head;
  // Steady-clock time at which Sweep closes the connection; 0 means no limit, as while a worker
  // has the request.
  int64_t deadline = 0;
  uint32_t events = 0;  // what epoll watches for now
  std::string in;       // bytes read and not yet parsed
  std::string out;      // bytes to send
  size_t sent = 0;
  bool closeAfterWrite = false;
  bool gone = false;              // the peer hung up while a worker had its request
  bool tlsFailed = false;         // after a fatal TLS error no closing alert may be sent
  bool peerClosed = false;        // the client has sent all it will (its answer may still go out)
  bool headStarted = false;       // the current request's first byte has arrived
  bool resumeAfterWrite = false;  // a 100 Continue: back to the body once it is sent
  // The request being read.
  httplib::Request req;
  bool keepAlive = true;
  bool chunked = false;
  size_t contentLength = 0;
  enum class Chunk { Size, Data, DataEnd, Trailer } chunk = Chunk::Size;
  size_t chunkLeft = 0;
};

// A worker's answer on its way back to the loop. Its bytes are only what the worker has not sent
// itself, so they may be empty.
struct Completion {
  int fd;
  uint64_t id;
  std::string bytes;
  bool close;
};

}  // namespace

// An IPv6 client usually has a whole /64 to pick addresses from, so the cap counts the /64 as one:
// 2001:db8:1:2::5 becomes 2001:0db8:0001:0002::/64. IPv4 addresses, and text that inet_pton does
// not accept, come back unchanged.
std::string AddressGroup(const std::string& address) {
  in6_addr a6{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &a6) != 1) return address;
  char hex[40];
  const unsigned char* b = a6.s6_addr;
  std::snprintf(hex, sizeof hex, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                b[7]);
  return hex;
}

// State is split by thread: conns, perAddress and the accept pause belong to the loop and have no
// lock, the two queues have a mutex each, and the settings and routes are only read once the
// threads run.
struct HttpEdge::Impl {
  EdgeSettings s;
  std::map<std::string, Handler> gets, posts;
  Handler errorHandler;
  ExceptionHandler exceptionHandler;
  EdgeStats stats;

  int listenFd = -1, epollFd = -1, wakeFd = -1;
  uint16_t boundPort = 0;
  SSL_CTX* tls = nullptr;
  std::atomic<bool> stopping{false};      // the workers finish
  std::atomic<bool> loopStopping{false};  // then the loop closes every connection
  std::thread loop;
  std::vector<std::thread> workers;

  // Loop-thread state.
  std::unordered_map<int, std::unique_ptr<Conn>> conns;
  std::unordered_map<std::string, int> perAddress;
  uint64_t nextId = 1;
  int64_t acceptPausedUntil = 0;

  // Work handed to the workers, and their answers handed back.
  std::mutex workMu;
  std::condition_variable workCv;
  std::deque<std::pair<std::pair<int, uint64_t>, std::shared_ptr<httplib::Request>>> work;
  std::mutex doneMu;
  std::deque<Completion> done;

  ~Impl() {
    for (int fd : {listenFd, epollFd, wakeFd})
      if (fd >= 0) ::close(fd);
    if (tls) SSL_CTX_free(tls);
  }

  void Watch(Conn& c, uint32_t events) {
    if (c.events == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = c.fd;
    epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
    c.events = events;
  }

  // Frees the Conn, so a reference to it is dead afterwards and callers must not touch it again.
  // An unknown descriptor is ignored.
  void Close(int fd) {
    auto it = conns.find(fd);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    if (c.ssl) {
      // The closing alert is sent only after a finished handshake and without a fatal error; a
      // draining connection already had it from Linger.
      if (!c.tlsFailed && SSL_is_init_finished(c.ssl) && c.phase != Phase::Draining) SSL_shutdown(c.ssl);
      SSL_free(c.ssl);
      // OpenSSL's error queue is per thread, and a leftover entry could make SSL_get_error
      // misjudge the next connection.
      ERR_clear_error();
    }
    epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    // Entries that reach zero are removed, so the map does not grow with each address ever seen.
    if (auto a = perAddress.find(c.group); a != perAddress.end() && --a->second <= 0) perAddress.erase(a);
    conns.erase(it);
    stats.open = int(conns.size());
  }

  void StartRequest(Conn& c, int64_t now) {
    c.phase = Phase::Head;
    c.headStarted = false;
    c.req = httplib::Request();
    c.chunked = false;
    c.contentLength = 0;
    c.chunk = Conn::Chunk::Size;
    c.chunkLeft = 0;
    c.deadline = now + s.idleTimeoutMs;
  }

  // An answer of the edge itself, after which the connection closes.
  void Refuse(Conn& c, int status, const char* code, const char* message) {
    // Flush at the end may close and free the connection at once, so c must not be used after
    // Refuse returns. The parsing functions therefore tell their caller to stop.
    c.out = ErrorAnswer(status, code, message);
    c.sent = 0;
    c.closeAfterWrite = true;
    c.phase = Phase::Writing;
    c.deadline = NowMs() + std::min(s.writeTimeoutMs, 2000);
    Flush(c);
  }

  // Reads what the socket has; false when the connection is gone.
  bool ReadSome(Conn& c) {
    char buf[16384];
    // At most 8 rounds of 16 KiB per call, so one fast sender cannot keep the loop from the other
    // connections.
    for (int rounds = 0; rounds < 8 && !c.peerClosed; ++rounds) {
      ssize_t n;
      if (c.ssl) {
        n = SSL_read(c.ssl, buf, sizeof buf);
        if (n <= 0) {
          const int e = SSL_get_error(c.ssl, int(n));
          if (e == SSL_ERROR_WANT_READ) return true;
          if (e == SSL_ERROR_WANT_WRITE) return Watch(c, EPOLLOUT), true;
          c.tlsFailed = e != SSL_ERROR_ZERO_RETURN;
          c.peerClosed = true;
          return !c.tlsFailed && !c.in.empty();
        }
      } else {
        n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n == 0) {
          // A client may send its request and then close its side: the request is still served.
          c.peerClosed = true;
          return !c.in.empty();
        }
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      }
      c.in.append(buf, size_t(n));
      // Never hold more than one request's worth: the parser refuses past the limits anyway.
      if (c.in.size() > s.maxHeadBytes + s.maxBodyBytes + 4096) return true;
    }
    return true;
  }

  // Sends what is pending; false when the connection is gone.
  void Flush(Conn& c) {
    while (c.sent < c.out.size()) {
      ssize_t n;
      if (c.ssl) {
        n = SSL_write(c.ssl, c.out.data() + c.sent, int(c.out.size() - c.sent));
        if (n <= 0) {
          const int e = SSL_get_error(c.ssl, int(n));
          if (e == SSL_ERROR_WANT_WRITE) return Watch(c, EPOLLOUT);
          if (e == SSL_ERROR_WANT_READ) return Watch(c, EPOLLIN);
          c.tlsFailed = true;
          return Close(c.fd);
        }
      } else {
        n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Watch(c, EPOLLOUT);
          return Close(c.fd);
        }
      }
      c.sent += size_t(n);
    }
    c.out.clear();
    c.sent = 0;
    if (c.closeAfterWrite) return Linger(c);
    const int64_t now = NowMs();
    // A 100 Continue has gone out: the request's head is kept and its body is awaited, where
    // StartRequest would clear it.
    if (c.resumeAfterWrite) {
      c.resumeAfterWrite = false;
      c.phase = Phase::Body;
      c.deadline = now + s.bodyTimeoutMs;
    } else {
      StartRequest(c, now);
    }
    Watch(c, EPOLLIN);
    // A pipelined request, or bytes the TLS layer already holds, are not announced again.
    if (!ReadSome(c)) return Close(c.fd);
    // This may dispatch the next request or end in another Flush. It is the last step because c
    // may be gone when it returns.
    ParseThenCheck(c);
  }

  // Parses what has arrived; a client that has closed its side without a whole request is done.
  void ParseThenCheck(Conn& c) {
    // The descriptor and id are copied first because Parse can free c; the lookup by both
    // afterwards shows whether the connection still exists.
    const int fd = c.fd;
    const uint64_t id = c.id;
    Parse(c);
    auto it = conns.find(fd);
    if (it == conns.end() || it->second->id != id) return;
    Conn& still = *it->second;
    if (still.peerClosed && (still.phase == Phase::Head || still.phase == Phase::Body)) Close(fd);
  }

  // Ends a connection after its last answer: our side is shut, and what the client still sends
  // is read and dropped for a moment, so that closing with unread bytes does not reset the
  // connection before the client has read the answer.
  void Linger(Conn& c) {
    if (c.ssl && !c.tlsFailed) SSL_shutdown(c.ssl);
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Phase::Draining;
    c.deadline = NowMs() + 2000;
    c.in.clear();
    c.sent = 0;  // counts the bytes dropped
    Watch(c, EPOLLIN);
  }

  // For TLS too the raw socket is read, as the bytes are only thrown away. Draining ends at the
  // client's close, after more than 1 MiB, or at the 2-second deadline set by Linger.
  void Drain(Conn& c) {
    char buf[16384];
    for (;;) {
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Close(c.fd);
      if (n < 0) return;
      c.sent += size_t(n);
      if (c.sent > 1024 * 1024) return Close(c.fd);
    }
  }

  // Parses the head; false when the connection was refused (and is closing).
  bool ParseHead(Conn& c, size_t end) {
    // The end offset is that of the blank line, so head lacks its last line end, and the 4 bytes
    // of \r\n\r\n are erased with it. What follows, a body or another request, stays in c.in.
    const std::string head = c.in.substr(0, end);
    c.in.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // "GET /a?x=1 HTTP/1.1" splits at its first and last blanks, offsets 3 and 10, into method,
    // target and version. A line with a single blank makes both offsets equal and is refused.
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return Refuse(c, 400, "InvalidRequest", "Malformed request line."), false;
    c.req.method = line.substr(0, sp1);
    c.req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    c.req.version = line.substr(sp2 + 1);
    if (c.req.version != "HTTP/1.1" && c.req.version != "HTTP/1.0")
      return Refuse(c, 400, "InvalidRequest", "Only HTTP/1.0 and HTTP/1.1 are served."), false;
    if (c.req.target.empty() || c.req.target[0] != '/')
      return Refuse(c, 400, "InvalidRequest", "Malformed request target."), false;
    const size_t q = c.req.target.find('?');
    c.req.path = httplib::detail::decode_url(c.req.target.substr(0, q), false);
    if (q != std::string::npos) httplib::detail::parse_query_text(c.req.target.substr(q + 1), c.req.params);
    int count = 0;
    bool haveLength = false;
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
      const size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string h = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const size_t colon = h.find(':');
      // The test for a blank before the colon catches both "Name : x" and folded continuation
      // lines, which begin with one. The 101st header is refused too.
      if (colon == std::string::npos || colon == 0 || h.find_first_of(" \t") < colon || ++count > 100)
        return Refuse(c, 400, "InvalidRequest", "Malformed header."), false;
      std::string name = h.substr(0, colon), value = h.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      value.erase(value.find_last_not_of(" \t") + 1);
      if (IEquals(name, "Content-Length")) {
        // Digits only, at most 12, so stoull can neither throw nor overflow; a second
        // Content-Length is refused even if it is equal.
        if (haveLength || value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos)
          return Refuse(c, 400, "InvalidRequest", "Malformed Content-Length."), false;
        haveLength = true;
        c.contentLength = size_t(std::stoull(value));
      } else if (IEquals(name, "Transfer-Encoding")) {
        if (!IEquals(value, "chunked"))
          return Refuse(c, 501, "InvalidRequest", "Only chunked transfer coding is accepted."), false;
        c.chunked = true;
      }
      c.req.headers.emplace(std::move(name), std::move(value));
    }
    // A body framed twice is how requests are smuggled past a proxy: refused.
    if (c.chunked && haveLength) return Refuse(c, 400, "InvalidRequest", "A body has one length."), false;
    const std::string connection = c.req.get_header_value("Connection");
    c.keepAlive = c.req.version == "HTTP/1.1" ? !HasToken(connection, "close") : HasToken(connection, "keep-alive");
    // Checked on the declared length, before the body is awaited or a 100 Continue invites it. A
    // chunked body declares no total and is checked chunk by chunk in ParseChunks.
    if (c.contentLength > s.maxBodyBytes) {
      ++stats.tooLarge;
      return Refuse(c, 413, "RequestTooLarge", "The request is larger than this service accepts."), false;
    }
    c.phase = Phase::Body;
    c.deadline = NowMs() + s.bodyTimeoutMs;
    if ((c.chunked || c.contentLength > 0) && IEquals(c.req.get_header_value("Expect"), "100-continue")) {
      c.out = "HTTP/1.1 100 Continue\r\n\r\n";
      c.sent = 0;
      c.resumeAfterWrite = true;
      c.phase = Phase::Writing;
      // Flush carries on with the body itself once the line is sent, perhaps up to Dispatch, so
      // the caller must not parse further or touch c.
      Flush(c);
      return false;
    }
    return true;
  }

  // Decodes what has arrived of a chunked body; 1 complete, 0 more needed, -1 refused.
  int ParseChunks(Conn& c) {
    // The position is kept in c.chunk and c.chunkLeft, so decoding can stop at any byte and go on
    // when more arrives. "5\r\nhello\r\n0\r\n\r\n" goes through Size, Data (5 bytes), DataEnd,
    // Size and Trailer, and ends with result 1 at pos 15.
    size_t pos = 0;
    // Inside this function -2 stands for a malformed body and -1 for one that is too large; the
    // caller gets -1 for both.
    int result = 0;
    while (result == 0) {
      if (c.chunk == Conn::Chunk::Size || c.chunk == Conn::Chunk::Trailer || c.chunk == Conn::Chunk::DataEnd) {
        const size_t eol = c.in.find("\r\n", pos);
        if (eol == std::string::npos) {
          if (c.in.size() - pos > 1024) result = -2;
          break;
        }
        const std::string line = c.in.substr(pos, eol - pos);
        pos = eol + 2;
        if (c.chunk == Conn::Chunk::DataEnd) {
          if (!line.empty()) result = -2;
          c.chunk = Conn::Chunk::Size;
        } else if (c.chunk == Conn::Chunk::Trailer) {
          if (line.empty()) result = 1;  // trailers, if any, are read and dropped
        } else {
          // An extension after a semicolon is dropped: "1a;x=y" gives 1a, which is 26. Eight
          // digits at most keep stoul in range.
          const std::string hex = line.substr(0, line.find(';'));
          size_t size = 0;
          if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            result = -2;
            break;
          }
          size = size_t(std::stoul(hex, nullptr, 16));
          // Adds the announced size to what is already decoded, so an oversized chunk is refused
          // before its data is stored.
          if (c.req.body.size() + size > s.maxBodyBytes) {
            result = -1;
            break;
          }
          if (size == 0) c.chunk = Conn::Chunk::Trailer;
          else c.chunk = Conn::Chunk::Data, c.chunkLeft = size;
        }
      } else {
        const size_t take = std::min(c.chunkLeft, c.in.size() - pos);
        if (take == 0) break;
        c.req.body.append(c.in, pos, take);
        pos += take;
        c.chunkLeft -= take;
        if (c.chunkLeft == 0) c.chunk = Conn::Chunk::DataEnd;
      }
    }
    // Consumed bytes are removed before any Refuse, which may free c.
    c.in.erase(0, pos);
    if (result == -1) {
      ++stats.tooLarge;
      Refuse(c, 413, "RequestTooLarge", "The request is larger than this service accepts.");
    } else if (result == -2) {
      Refuse(c, 400, "InvalidRequest", "Malformed chunked body.");
      return -1;
    }
    return result;
  }

  // Moves a request from Head through Body to Dispatch as far as the bytes allow, and is called
  // again when more arrive. In other phases it does nothing and the bytes wait in c.in.
  void Parse(Conn& c) {
    if (c.phase == Phase::Head) {
      if (c.in.empty()) return;
      // The head deadline is set once, at the first byte, so a client that sends a byte at a time
      // cannot push it back.
      if (!c.headStarted) {
        c.headStarted = true;
        c.deadline = NowMs() + s.headTimeoutMs;
      }
      const size_t end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (c.in.size() > s.maxHeadBytes) {
          ++stats.tooLarge;
          Refuse(c, 431, "RequestTooLarge", "The request's headers are larger than this service accepts.");
        }
        return;
      }
      if (end > s.maxHeadBytes) {
        ++stats.tooLarge;
        return Refuse(c, 431, "RequestTooLarge", "The request's headers are larger than this service accepts.");
      }
      if (!ParseHead(c, end)) return;
    }
    if (c.phase != Phase::Body) return;
    if (c.chunked) {
      if (ParseChunks(c) != 1) return;
    } else {
      if (c.in.size() < c.contentLength) return;
      c.req.body = c.in.substr(0, c.contentLength);
      c.in.erase(0, c.contentLength);
    }
    Dispatch(c);
  }

  void Dispatch(Conn& c) {
    c.phase = Phase::Working;
    c.deadline = 0;
    // With nothing watched, a connection has one request at a time with a worker, and the loop
    // neither reads nor writes it meanwhile. Epoll reports errors and hang-ups even so; OnEvent
    // deals with them.
    Watch(c, 0);
    c.req.remote_addr = c.addr;
    c.req.remote_port = c.peerPort;
    auto req = std::make_shared<httplib::Request>(std::move(c.req));
    c.req = httplib::Request();
    ++stats.requests;
    {
      std::lock_guard<std::mutex> lock(workMu);
      work.emplace_back(std::make_pair(c.fd, c.id), std::move(req));
    }
    workCv.notify_one();
  }

  // Worker threads: run the handler, write the answer's bytes, hand them back to the loop.
  void Work() {
    for (;;) {
      std::pair<std::pair<int, uint64_t>, std::shared_ptr<httplib::Request>> job;
      {
        std::unique_lock<std::mutex> lock(workMu);
        workCv.wait(lock, [&] { return stopping || !work.empty(); });
        // Stopping alone does not end a worker: queued requests are served first, and it leaves
        // when the queue is empty.
        if (work.empty()) return;
        job = std::move(work.front());
        work.pop_front();
      }
      const httplib::Request& req = *job.second;
      httplib::Response res;
      res.status = -1;
      const auto& table = req.method == "POST" ? posts : gets;
      auto route = table.find(req.path);
      if (req.method != "GET" && req.method != "POST") res.status = 405;
      else if (route == table.end()) res.status = 404;
      else {
        // An exception that left the thread function would end the whole process, so a handler's
        // failure is turned into an answer here.
        try {
          route->second(req, res);
        } catch (...) {
          if (exceptionHandler) exceptionHandler(req, res, std::current_exception());
          else res.status = 500;
        }
      }
      if (res.status == -1) res.status = 200;
      if (res.status >= 400 && errorHandler) errorHandler(req, res);
      const std::string connection = req.get_header_value("Connection");
      const bool keep = req.version == "HTTP/1.1" ? !HasToken(connection, "close") : HasToken(connection, "keep-alive");
      std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
      for (const auto& [k, v] : res.headers)
        if (!IEquals(k, "Content-Length") && !IEquals(k, "Connection")) out += k + ": " + v + "\r\n";
      out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
      out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
      out += res.body;
      // The answer goes out from here at once when the socket takes it: the loop only has to
      // send what is left and listen for the next request. (A connection whose request a worker
      // holds is never closed under it: the loop stops only after the workers.)
      if (!tls) {
        const ssize_t n = ::send(job.first.first, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // Only the rest is handed back; on a full socket or an error n is not positive and the
        // loop's Flush gets the whole answer.
        if (n > 0) out.erase(0, size_t(n));
      }
      {
        std::lock_guard<std::mutex> lock(doneMu);
        // Queued even when nothing is left to send, because the loop has to take the connection
        // out of Working.
        done.push_back(Completion{job.first.first, job.first.second, std::move(out), !keep});
      }
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t w = ::write(wakeFd, &one, sizeof one);
    }
  }

  void Accept(int64_t now) {
    for (;;) {
      sockaddr_storage sa{};
      socklen_t len = sizeof sa;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: stop accepting for a moment rather than spin on the backlog.
          acceptPausedUntil = now + 100;
          epoll_event ev{};
          ev.data.fd = listenFd;
          epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &ev);
        }
        return;
      }
      char host[NI_MAXHOST] = "", serv[NI_MAXSERV] = "";
      getnameinfo(reinterpret_cast<sockaddr*>(&sa), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV);
      std::string addr = host;
      // An IPv4 client on a dual-stack socket shows as ::ffff:1.2.3.4. Without the prefix it is
      // counted by its own address; otherwise such clients would all share one /64.
      if (addr.rfind("::ffff:", 0) == 0 && addr.find('.') != std::string::npos) addr = addr.substr(7);
      ++stats.accepted;
      std::string group = AddressGroup(addr);
      int& held = perAddress[group];
      // The count is a reference into the map: a new address starts at 0, and that entry is
      // removed again below if the overall cap refuses the connection.
      if ((s.connectionsPerAddress > 0 && held >= s.connectionsPerAddress) || int(conns.size()) >= s.maxConnections) {
        ++stats.refusedPerAddress;
        if (held == 0) perAddress.erase(group);
        // Over TLS no answer can be sent before a handshake, so the connection is just closed.
        if (!tls) {
          const std::string answer =
              ErrorAnswer(429, "TooManyConnections", "Too many connections from this address. Please try again later.");
          [[maybe_unused]] ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::close(fd);
        continue;
      }
      ++held;
      int yes = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      c->id = nextId++;
      c->addr = addr;
      c->group = std::move(group);
      c->peerPort = std::atoi(serv);
      StartRequest(*c, now);
      if (tls) {
        c->ssl = SSL_new(tls);
        SSL_set_fd(c->ssl, fd);
        // Partial writes let Flush advance c.sent step by step, and the moving buffer mode lets a
        // retry pass another pointer to the same bytes.
        SSL_set_mode(c->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        c->phase = Phase::Handshake;
        c->deadline = now + s.headTimeoutMs;
      }
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = fd;
      c->events = EPOLLIN;
      epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
      conns[fd] = std::move(c);
      stats.open = int(conns.size());
    }
  }

  // Called again for each socket event until SSL_accept finishes, with epoll watching the
  // direction it asks for. The deadline from Accept covers the whole handshake.
  void Handshake(Conn& c) {
    const int r = SSL_accept(c.ssl);
    if (r == 1) {
      StartRequest(c, NowMs());
      c.deadline = NowMs() + s.headTimeoutMs;
      Watch(c, EPOLLIN);
      // The client's first request may already lie in the TLS layer, where epoll cannot see it, so
      // it is read now.
      if (!ReadSome(c)) return Close(c.fd);
      return ParseThenCheck(c);
    }
    const int e = SSL_get_error(c.ssl, r);
    if (e == SSL_ERROR_WANT_READ) return Watch(c, EPOLLIN);
    if (e == SSL_ERROR_WANT_WRITE) return Watch(c, EPOLLOUT);
    c.tlsFailed = true;
    Close(c.fd);
  }

  void OnEvent(int fd, uint32_t events) {
    // An earlier event of the same batch may have closed this connection.
    auto it = conns.find(fd);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    if ((events & (EPOLLERR | EPOLLHUP)) && c.phase == Phase::Draining) return Close(fd);
    if (events & (EPOLLERR | EPOLLHUP)) {
      if (c.phase != Phase::Working) return Close(fd);
      // Its answer is dropped when it comes; until then epoll must not report the hang-up again.
      epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
      c.gone = true;
      return;
    }
    switch (c.phase) {
      case Phase::Handshake: return Handshake(c);
      case Phase::Writing: return Flush(c);
      case Phase::Working: return;
      case Phase::Draining: return Drain(c);
      case Phase::Head:
      case Phase::Body: {
        // ReadSome may have asked for EPOLLOUT because TLS had to write first; normal reading is
        // restored before trying again.
        if (c.ssl && c.events == EPOLLOUT) Watch(c, EPOLLIN);
        if (!ReadSome(c)) return Close(fd);
        return ParseThenCheck(c);
      }
    }
  }

  void Complete() {
    uint64_t count;
    [[maybe_unused]] ssize_t r = ::read(wakeFd, &count, sizeof count);
    std::deque<Completion> ready;
    {
      std::lock_guard<std::mutex> lock(doneMu);
      ready.swap(done);
    }
    for (auto& d : ready) {
      auto it = conns.find(d.fd);
      // An answer whose connection has been closed, or whose descriptor number now belongs to
      // another client, is dropped.
      if (it == conns.end() || it->second->id != d.id) continue;
      Conn& c = *it->second;
      if (c.gone) {
        Close(c.fd);
        continue;
      }
      c.out = std::move(d.bytes);
      c.sent = 0;
      c.closeAfterWrite = d.close || c.peerClosed;
      c.phase = Phase::Writing;
      c.deadline = NowMs() + s.writeTimeoutMs;
      Flush(c);
    }
  }

  void Sweep(int64_t now) {
    if (acceptPausedUntil && now >= acceptPausedUntil) {
      acceptPausedUntil = 0;
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = listenFd;
      epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &ev);
    }
    // Collected first, because Close erases from conns and would break the iteration.
    std::vector<int> late;
    for (auto& [fd, c] : conns)
      if (c->phase != Phase::Working && c->deadline && now >= c->deadline) late.push_back(fd);
    for (int fd : late) {
      ++stats.timedOut;
      Close(fd);
    }
  }

  void Run() {
    // OpenSSL writes to the socket with plain write(): a peer that has gone would raise SIGPIPE
    // and end the whole process. Blocked on this thread (the only one that writes to a TLS
    // connection; workers send plain answers with MSG_NOSIGNAL), the write fails with EPIPE
    // instead and the connection is closed as any other.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    pthread_setname_np(pthread_self(), "backend-edge");
    std::vector<epoll_event> events(256);
    int64_t lastSweep = NowMs();
    while (!loopStopping) {
      // The 50 ms limit lets the loop sweep deadlines and notice loopStopping even when no socket
      // is active.
      const int n = epoll_wait(epollFd, events.data(), int(events.size()), 50);
      const int64_t now = NowMs();
      for (int i = 0; i < n; ++i) {
        const int fd = events[size_t(i)].data.fd;
        if (fd == listenFd) Accept(now);
        else if (fd == wakeFd) Complete();
        else OnEvent(fd, events[size_t(i)].events);
      }
      if (now - lastSweep >= 50) {
        Sweep(now);
        lastSweep = now;
      }
    }
    std::vector<int> all;
    for (auto& [fd, c] : conns) all.push_back(fd);
    for (int fd : all) Close(fd);
  }

  bool Bind(const std::string& host, uint16_t port, std::string* error) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
      *error = "cannot resolve " + host;
      return false;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      // Reuse after a restart only: never share the port with another process (SO_REUSEPORT), so
      // a second game on the machine cannot split this one's requests.
      int yes = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
        listenFd = fd;
        break;
      }
      ::close(fd);
    }
    freeaddrinfo(found);
    if (listenFd < 0) {
      *error = "cannot listen on " + host + ":" + std::to_string(port) + " (in use, or not this machine's)";
      return false;
    }
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    // Port 0 lets the system pick a port, so the bound one is read back.
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&sa), &len);
    boundPort = ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
    return true;
  }
};

HttpEdge::HttpEdge() : impl_(std::make_unique<Impl>()) {}
HttpEdge::~HttpEdge() { Stop(); }

// Routes match the exact decoded path. Workers read both tables without a lock, so register before
// Listen; a second handler for a path replaces the first.
HttpEdge& HttpEdge::Get(const std::string& path, Handler handler) {
  impl_->gets[path] = std::move(handler);
  return *this;
}
HttpEdge& HttpEdge::Post(const std::string& path, Handler handler) {
  impl_->posts[path] = std::move(handler);
  return *this;
}
void HttpEdge::set_error_handler(Handler handler) { impl_->errorHandler = std::move(handler); }
void HttpEdge::set_exception_handler(ExceptionHandler handler) { impl_->exceptionHandler = std::move(handler); }
uint16_t HttpEdge::port() const { return impl_->boundPort; }
const EdgeStats& HttpEdge::stats() const { return impl_->stats; }

bool HttpEdge::Listen(const std::string& host, uint16_t port, const EdgeSettings& settings, std::string* error) {
  Impl& m = *impl_;
  m.s = settings;
  // One path is enough to ask for TLS; if the other is missing, the load fails and Listen returns
  // false rather than serving plain HTTP.
  if (!m.s.tlsCert.empty() || !m.s.tlsKey.empty()) {
    m.tls = SSL_CTX_new(TLS_server_method());
    if (!m.tls || SSL_CTX_use_certificate_chain_file(m.tls, m.s.tlsCert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m.tls, m.s.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(m.tls) != 1) {
      ERR_clear_error();
      *error = "the TLS certificate or key could not be loaded";
      return false;
    }
    SSL_CTX_set_min_proto_version(m.tls, TLS1_2_VERSION);
  }
  // Every open connection is a descriptor: use what the system allows, and keep some for the
  // database and the rest of the process.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    if (files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
      getrlimit(RLIMIT_NOFILE, &files);
    }
    // With a limit of 1024 descriptors the cap becomes at most 1024 - 256 = 768; it does not fall
    // below 16.
    if (files.rlim_cur != RLIM_INFINITY)
      m.s.maxConnections = std::max(16, std::min(m.s.maxConnections, int(files.rlim_cur) - 256));
  }
  if (!m.Bind(host, port, error)) return false;
  m.epollFd = epoll_create1(EPOLL_CLOEXEC);
  m.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m.epollFd < 0 || m.wakeFd < 0) {
    *error = std::string("cannot set up the event loop: ") + std::strerror(errno);
    return false;
  }
  for (int fd : {m.listenFd, m.wakeFd}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(m.epollFd, EPOLL_CTL_ADD, fd, &ev);
  }
  // Threads start last, when everything they read is set up. Even a setting of 0 gives one worker.
  for (int i = 0; i < std::max(1, m.s.workers); ++i) m.workers.emplace_back([&m] { m.Work(); });
  m.loop = std::thread([&m] { m.Run(); });
  return true;
}

// Workers go first while the loop still runs, so no connection is closed under a worker; then the
// eventfd wakes the loop, which closes the rest. It may be called twice or without Listen, but not
// from a handler, as a worker cannot join itself.
void HttpEdge::Stop() {
  if (!impl_) return;
  Impl& m = *impl_;
  m.stopping = true;
  m.workCv.notify_all();
  for (auto& t : m.workers)
    if (t.joinable()) t.join();
  m.workers.clear();
  m.loopStopping = true;
  if (m.wakeFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m.wakeFd, &one, sizeof one);
  }
  if (m.loop.joinable()) m.loop.join();
}

}  // namespace pelangi::backend
