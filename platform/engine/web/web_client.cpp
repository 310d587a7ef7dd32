// Web requests on worker threads (cpp-httplib), answers posted to the main thread.
//
// Each request has its own thread, since a long-poll may hold one for most of its timeout. A
// watchdog thread stops a request's connection when its deadline passes, so a server that
// accepts and then trickles or stays silent cannot hold a request past its timeout. At exit every
// request still in flight is stopped and waited for before the main-thread queue goes away.
#include "platform/engine/web.h"

#include <httplib.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include "platform/engine/format.h"
#include "platform/engine/main_thread.h"

namespace pelangi {
namespace {

using Clock = std::chrono::steady_clock;

// Filled by ParseUrl: schemeHost constructs the client and path goes into the request, so a
// fragment never reaches the server.
struct ParsedUrl {
  std::string schemeHost;  // "https://example.org:8443"
  std::string path;        // "/ads.png?x=1"
  bool https = false;
};

bool ParseUrl(const std::string& url, ParsedUrl& out) {
  std::string rest;
  if (url.rfind("http://", 0) == 0) rest = url.substr(7);
  else if (url.rfind("https://", 0) == 0) rest = url.substr(8), out.https = true;
  else return false;
  size_t slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  // An '@' would bring in user information, which is refused here like white space in the host.
  if (authority.empty() || authority.find_first_of(" \t\r\n@") != std::string::npos) return false;
  out.schemeHost = (out.https ? "https://" : "http://") + authority;
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (out.path[0] == '?') out.path = "/" + out.path;
  if (size_t hash = out.path.find('#'); hash != std::string::npos) out.path.resize(hash);
  if (out.path.empty()) out.path = "/";
  // A space or line break would split the request line, so such an address is refused rather than
  // escaped.
  return out.path.find_first_of(" \r\n") == std::string::npos;
}

// What a worker and the watchdog share about one request. mu guards client and both flags;
// deadline is written before the job is shared and only read afterwards. Where both locks are
// held, Workers::mu_ is taken first.
struct Job {
  Clock::time_point deadline;
  std::mutex mu;
  httplib::Client* client = nullptr;  // set while the request runs
  bool timedOut = false;
  bool canceled = false;
  // Takes mu itself, so the caller must not hold it. The client cannot be destroyed during stop(),
  // because Run clears the pointer under the same lock first. Without a client this does nothing.
  void Stop() {
    std::lock_guard<std::mutex> lock(mu);
    if (client) client->stop();
  }
};

class Workers {
 public:
  static Workers& Get() {
    // Never destroyed: the exit handler below stops and waits for every worker first, while the
    // main-thread queue they post into still exists.
    static Workers* w = [] {
      auto* made = new Workers;
      std::atexit([] { Web::CancelAll(); });
      return made;
    }();
    return *w;
  }

  void Add(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(job);
    if (!watchdog_.joinable()) watchdog_ = std::thread([this] { Watch(); });
    cv_.notify_all();
  }
  // Also wakes CancelAll, which waits for the list to become empty.
  void Remove(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.remove(job);
    cv_.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mu_);
    return int(jobs_.size());
  }
  void CancelAll() {
    std::unique_lock<std::mutex> lock(mu_);
    for (auto& job : jobs_) {
      {
        // The inner braces release the job's lock before Stop takes it again; std::mutex is not
        // recursive.
        std::lock_guard<std::mutex> jl(job->mu);
        job->canceled = true;
      }
      job->Stop();
    }
    // A request that has not reached its socket yet sees `canceled` when it does, or ends by
    // its own deadline at the latest.
    while (!jobs_.empty()) {
      for (auto& job : jobs_) job->Stop();
      // Waiting releases mu_, which the workers need to remove their jobs.
      cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
    // The watchdog is joined with mu_ released, because it needs that lock to wake up and see
    // stopWatch_. Resetting the flag and the thread afterwards lets a later Add start a new
    // watchdog.
    stopWatch_ = true;
    cv_.notify_all();
    lock.unlock();
    if (watchdog_.joinable()) watchdog_.join();
    lock.lock();
    stopWatch_ = false;
    watchdog_ = std::thread();
  }

 private:
  // Looks at the deadlines at least every 50 ms, so a stop can come about that late. An expired
  // job is stopped again on each pass until it is removed, since an earlier Stop may have found no
  // client.
  void Watch() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopWatch_) {
      cv_.wait_for(lock, std::chrono::milliseconds(50));
      const auto now = Clock::now();
      for (auto& job : jobs_)
        if (now >= job->deadline) {
          {
            std::lock_guard<std::mutex> jl(job->mu);
            // Set before Stop, so that Run finds the reason when its send fails.
            job->timedOut = true;
          }
          job->Stop();
        }
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::list<std::shared_ptr<Job>> jobs_;
  std::thread watchdog_;
  bool stopWatch_ = false;
};

std::string TimeoutText(float seconds) { return Format("timed out after {0} s", seconds); }

// Performs the whole request on the worker's thread, blocking in send, and turns each outcome into
// a WebResponse.
WebResponse Run(const std::string& method, const std::string& url, const std::string& body,
                const std::string& contentType, const WebOptions& options, Job& job) {
  WebResponse out;
  ParsedUrl u;
  if (!ParseUrl(url, u)) {
    out.error = WebError::InvalidUrl;
    out.errorText = "not an http:// or https:// address";
    return out;
  }
  httplib::Client cli(u.schemeHost);
  if (!cli.is_valid()) {
    out.error = WebError::InvalidUrl;
    out.errorText = "not a usable address";
    return out;
  }
  // Zero or negative timeouts become 1 ms here, while the job's deadline keeps the value as given
  // and has then already passed.
  const float timeout = std::max(options.timeoutSeconds, 0.001f);
  const auto sec = time_t(timeout);
  // 2.5 s becomes 2 s and 500000 microseconds.
  const auto usec = time_t((timeout - float(sec)) * 1e6f);
  // Each of these limits covers one connect, read or write. A server sending a byte now and then
  // would never trip them, so the limit for the whole request is the watchdog's.
  cli.set_connection_timeout(sec, usec);
  cli.set_read_timeout(sec, usec);
  cli.set_write_timeout(sec, usec);
  cli.set_keep_alive(false);
  cli.set_tcp_nodelay(true);
  cli.set_follow_location(true);
  if (u.https) {
    cli.enable_server_certificate_verification(true);
    // The request's own bundle wins over the environment variable; with neither, the library's
    // default certificates apply.
    std::string ca = options.caFile;
    if (ca.empty())
      if (const char* env = std::getenv("PELANGI_CA_FILE")) ca = env;
    if (!ca.empty()) cli.set_ca_cert_path(ca);
  }

  httplib::Request req;
  req.method = method;
  req.path = u.path;
  for (const auto& [k, v] : options.headers) req.headers.emplace(k, v);
  if (method == "POST") {
    req.body = body;
    req.headers.emplace("Content-Type", contentType);
  }
  bool tooLarge = false;
  std::string received;
  req.response_handler = [&](const httplib::Response& r) {
    // Refuse a body announced as too large before any of it is read.
    if (r.has_header("Content-Length")) {
      // Text that is not a number parses as 0 and passes; the receiver below still counts the real
      // bytes.
      const uint64_t length = std::strtoull(r.get_header_value("Content-Length").c_str(), nullptr, 10);
      if (length > options.maxBytes) {
        tooLarge = true;
        return false;
      }
    }
    return true;
  };
  // A body of exactly maxBytes is accepted: with a limit of 100 and 90 bytes held, a chunk of 10
  // fits and one of 11 ends the transfer.
  req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    if (received.size() + n > options.maxBytes) {
      tooLarge = true;
      return false;
    }
    received.append(data, n);
    return true;
  };

  {
    // Checking canceled and publishing the client under one lock leaves no gap: a cancel is either
    // seen here or finds a client to stop.
    std::lock_guard<std::mutex> lock(job.mu);
    if (job.canceled) {
      out.error = WebError::Canceled;
      out.errorText = "canceled";
      return out;
    }
    job.client = &cli;
  }
  httplib::Response res;
  httplib::Error err = httplib::Error::Success;
  const bool answered = cli.send(req, res, err);
  bool timedOut, canceled;
  {
    // The client is withdrawn before it goes out of scope. The clock is read as well, since a
    // socket timeout can end the request before the watchdog's next pass.
    std::lock_guard<std::mutex> lock(job.mu);
    job.client = nullptr;
    timedOut = job.timedOut || Clock::now() >= job.deadline;
    canceled = job.canceled;
  }
  // A complete answer is delivered even if the deadline or a cancel came during its last moments.
  if (answered && !tooLarge) {
    out.status = res.status;
    out.body = std::move(received);
    for (const auto& [k, v] : res.headers) out.headers.emplace_back(k, v);
    return out;
  }
  // A stopped connection or a refused body also shows up as a library error, so our own reasons
  // are tested before err.
  if (canceled) out.error = WebError::Canceled, out.errorText = "canceled";
  else if (tooLarge) out.error = WebError::TooLarge, out.errorText = Format("the answer is larger than {0} bytes", options.maxBytes);
  else if (timedOut || err == httplib::Error::ConnectionTimeout) out.error = WebError::Timeout, out.errorText = TimeoutText(timeout);
  else if (err == httplib::Error::SSLConnection || err == httplib::Error::SSLLoadingCerts ||
           err == httplib::Error::SSLServerVerification)
    out.error = WebError::Tls, out.errorText = httplib::to_string(err);
  else if (err == httplib::Error::Connection)
    out.error = WebError::Connection, out.errorText = "could not connect (refused, unreachable or no such host)";
  else out.error = WebError::Connection, out.errorText = "the connection failed (" + httplib::to_string(err) + ")";
  return out;
}

// Registers the job, then hands everything the request needs to a detached thread. Nothing refers
// back to the caller's arguments, and the request stays alive even if the caller drops it.
void Start(std::string method, std::string url, std::string body, std::string contentType,
           WebOptions options, std::shared_ptr<WebRequest> request, Web::Callback done) {
  auto job = std::make_shared<Job>();
  job->deadline = Clock::now() + std::chrono::microseconds(int64_t(double(options.timeoutSeconds) * 1e6));
  // Added before the thread exists, so InFlight counts it at once and CancelAll waits for it.
  Workers::Get().Add(job);
  struct Task {
    std::string method, url, body, contentType;
    WebOptions options;
    std::shared_ptr<WebRequest> request;
    Web::Callback done;
    std::shared_ptr<Job> job;
  };
  auto task = std::make_unique<Task>(Task{std::move(method), std::move(url), std::move(body), std::move(contentType),
                                          std::move(options), std::move(request), std::move(done), job});
  std::thread([task = std::move(task)] {
    WebResponse r = Run(task->method, task->url, task->body, task->contentType, task->options, *task->job);
    // Complete runs before the callback, which reads the response from the request because r has
    // been moved into it.
    MainThread::Post([request = task->request, done = task->done, r = std::move(r)]() mutable {
      request->Complete(std::move(r));
      if (done) done(request->response());
    });
    // Removed only after posting: once CancelAll sees an empty list, every answer is already in
    // the main thread's queue.
    Workers::Get().Remove(task->job);
  }).detach();
}

}  // namespace

std::string WebResponse::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

// The response is stored before Finish, so a routine that resumes on the finished operation reads
// the final answer.
void WebRequest::Complete(WebResponse r) {
  response_ = std::move(r);
  Finish();
}

std::shared_ptr<WebRequest> Web::Get(const std::string& url, WebOptions options) {
  auto request = std::make_shared<WebRequest>(url);
  Start("GET", url, {}, {}, std::move(options), request, nullptr);
  return request;
}

std::shared_ptr<WebRequest> Web::Post(const std::string& url, std::string body, std::string contentType,
                                      WebOptions options) {
  auto request = std::make_shared<WebRequest>(url);
  Start("POST", url, std::move(body), std::move(contentType), std::move(options), request, nullptr);
  return request;
}

void Web::Get(const std::string& url, Callback done, WebOptions options) {
  Start("GET", url, {}, {}, std::move(options), std::make_shared<WebRequest>(url), std::move(done));
}

void Web::Post(const std::string& url, std::string body, std::string contentType, Callback done,
               WebOptions options) {
  Start("POST", url, std::move(body), std::move(contentType), std::move(options),
        std::make_shared<WebRequest>(url), std::move(done));
}

int Web::InFlight() { return Workers::Get().Count(); }

void Web::CancelAll() { Workers::Get().CancelAll(); }

}  // namespace pelangi
