// Web requests: HTTP and HTTPS (chosen by the URL's scheme) on a worker thread, with the answer
// delivered on the main thread through its queue, so game code never blocks and never locks.
//
//   Routine LoadBanner() {
//     WebResponse r = co_await Web::Get("https://example.org/ads.png");
//     if (r.ok()) ...            // status 2xx and a body within the size limit
//   }
//   Web::Post(url, body, "application/json", [](const WebResponse& r) { ... });
//
// Every request ends: with an answer (any HTTP status), or with an error when the connection
// fails, the whole request takes longer than timeoutSeconds, or the body grows past maxBytes.
// A callback runs on the main thread in step 1 of a frame; it is the caller's to make sure
// that what the callback touches still exists then (an owned Event subscription or a Ref).
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/async.h"

namespace pelangi {

enum class WebError {
  None,        // an answer arrived (look at status)
  InvalidUrl,  // not http:// or https://, or no host
  Connection,  // refused, unreachable, name not found, reset
  Timeout,     // no complete answer within timeoutSeconds
  TooLarge,    // the body is larger than maxBytes
  Tls,         // the HTTPS handshake or the server's certificate failed
  Canceled,    // Web::CancelAll (the program is ending)
};

struct WebResponse {
  int status = 0;  // HTTP status; 0 when no answer arrived
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  WebError error = WebError::None;
  std::string errorText;  // why no answer arrived, for logs ("" with an answer)

  bool ok() const { return error == WebError::None && status >= 200 && status < 300; }
  std::string header(const std::string& name) const;  // first match, case-insensitive; "" if none
};

struct WebOptions {
  float timeoutSeconds = 15.f;              // for the whole request: connect, send, answer
  size_t maxBytes = size_t(8) << 20;        // largest body accepted
  std::vector<std::pair<std::string, std::string>> headers;  // extra request headers
  std::string caFile;  // HTTPS: trust this PEM bundle instead of the system's (a private server)
};

// One request in flight; awaitable in routines (co_await gives its response).
class WebRequest : public AsyncOperation {
 public:
  const WebResponse& response() const { return response_; }
  const std::string& url() const { return url_; }

  // For the platform code that runs it.
  explicit WebRequest(std::string url) : url_(std::move(url)) {}
  void Complete(WebResponse r);

 private:
  std::string url_;
  WebResponse response_;
};

class Web {
 public:
  using Callback = std::function<void(const WebResponse&)>;
  // (Overloads rather than default arguments: g++ 12 mis-builds defaulted aggregate arguments
  // inside co_await expressions.)
  static std::shared_ptr<WebRequest> Get(const std::string& url, WebOptions options);
  static std::shared_ptr<WebRequest> Get(const std::string& url) { return Get(url, WebOptions()); }
  static std::shared_ptr<WebRequest> Post(const std::string& url, std::string body, std::string contentType,
                                          WebOptions options);
  static std::shared_ptr<WebRequest> Post(const std::string& url, std::string body,
                                          std::string contentType = "application/json") {
    return Post(url, std::move(body), std::move(contentType), WebOptions());
  }
  static void Get(const std::string& url, Callback done, WebOptions options);
  static void Get(const std::string& url, Callback done) { Get(url, std::move(done), WebOptions()); }
  static void Post(const std::string& url, std::string body, std::string contentType, Callback done,
                   WebOptions options);
  static void Post(const std::string& url, std::string body, std::string contentType, Callback done) {
    Post(url, std::move(body), std::move(contentType), std::move(done), WebOptions());
  }

  static int InFlight();   // requests whose workers have not finished
  static void CancelAll();  // ends every request in flight (error Canceled) and waits for them
};

struct WaitWebRequest {
  std::shared_ptr<WebRequest> request;
  bool await_ready() const noexcept { return request->isDone(); }
  void await_suspend(Routine::Handle h) const noexcept { WaitOperation{request}.await_suspend(h); }
  WebResponse await_resume() const { return request->response(); }
};
inline WaitWebRequest operator co_await(std::shared_ptr<WebRequest> request) {
  return WaitWebRequest{std::move(request)};
}

}  // namespace pelangi
