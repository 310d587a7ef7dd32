// Web requests against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using WebTest = testing::EngineTest;

// A loopback server with a few routes that misbehave on purpose.
class LoopbackServer {
 public:
  // Routes are registered before the listener thread starts, and the port is bound here on the
  // calling thread, so url() already has its real port once construction ends. The final wait
  // keeps a test from connecting, or the destructor from calling stop(), before the listener is
  // running.
  LoopbackServer() {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Greeting", "selamat");
      res.set_content("hello", "text/plain");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such thing", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'x'), "application/octet-stream");
    });
    // Chunked replies carry no Content-Length, so a client can only find the size by counting what
    // arrives. The provider is called repeatedly and sends 1000 bytes each time until offset
    // reaches 100000, which is 100 blocks. Under a 1000-byte limit, the first block just fits and
    // the second goes over.
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 100000) {
          sink.done();
          return true;
        }
        std::string block(1000, 'y');
        return sink.write(block.data(), block.size());
      });
    });
    server_.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mu_);
      // The predicate covers a release that happens before this wait begins, as well as spurious
      // wakeups.
      cv_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The silent handler must be released before the join, because the listener thread finishes only
  // after its running handlers return. Without the flag and the notify, teardown could stall for
  // up to 30 seconds.
  ~LoopbackServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_.
  bool released_ = false;
};

using testing::FreeLoopbackPort;
using testing::StepFramesUntil;

TEST_F(WebTest, WebRequestsEndWithAnAnswerOrAReason) {
  LoopbackServer server;
  // Failed requests are expected to report status 0 and an empty body. A 404 is still an answer,
  // so it keeps its body and has error None.
  struct Case {
    std::string url;
    WebOptions options;
    int status;
    WebError error;
    std::string body;
  };
  WebOptions small;
  small.maxBytes = 1000;
  WebOptions shortWait;
  // Far shorter than the 30 seconds the silent route can hold its reply, so the client gives up
  // first.
  shortWait.timeoutSeconds = 0.3f;
  const Case cases[] = {
      {server.url("/hello"), {}, 200, WebError::None, "hello"},
      {server.url("/missing"), {}, 404, WebError::None, "no such thing"},
      {server.url("/big"), {}, 200, WebError::None, std::string(100000, 'x')},
      {server.url("/big"), small, 0, WebError::TooLarge, ""},
      {server.url("/big-chunked"), small, 0, WebError::TooLarge, ""},
      {server.url("/silent"), shortWait, 0, WebError::Timeout, ""},
      {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", {}, 0, WebError::Connection, ""},
      {"ftp://127.0.0.1/file", {}, 0, WebError::InvalidUrl, ""},
      {"http:///nohost", {}, 0, WebError::InvalidUrl, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    bool called = false;
    bool onMainThread = false;
    WebResponse got;
    Web::Get(c.url, [&](const WebResponse& r) {
      called = true;
      onMainThread = MainThread::IsMainThread();
      got = r;
    }, c.options);
    // Fatal on failure, since the checks below read values that only the callback fills in.
    ASSERT_TRUE(StepFramesUntil([&] { return called; }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.error, c.error) << got.errorText;
    EXPECT_EQ(got.body, c.body);
    // The 404 case separates ok() from error: it has no error, yet ok() must be false.
    EXPECT_EQ(got.ok(), c.status == 200);
    EXPECT_EQ(got.errorText.empty(), c.error == WebError::None);
  }
  EXPECT_TRUE(StepFramesUntil([] { return Web::InFlight() == 0; }));
}

class Fetcher : public Behaviour {
 public:
  // The URLs are taken by value so the coroutine frame owns them; the caller's temporaries are
  // gone by the time it resumes after an await.
  Routine FetchBoth(std::string getUrl, std::string postUrl) {
    WebResponse a = co_await Web::Get(getUrl);
    // The lookup is lowercase while the server sends X-Greeting, so this also checks that header
    // names match regardless of case.
    greeting = a.header("x-greeting") + ":" + a.body;
    WebResponse b = co_await Web::Post(postUrl, R"({"n":1})");
    echo = b.body;
    // Written last, so a non-negative value tells the test that both strings are set.
    frameDone = Time::frameCount;
  }
  std::string greeting, echo;
  int64_t frameDone = -1;
};

TEST_F(WebTest, WebRequestsAreAwaitableInRoutines) {
  LoopbackServer server;
  auto* f = GameObject::Create("Fetcher")->AddComponent<Fetcher>();
  f->StartRoutine(f->FetchBoth(server.url("/hello"), server.url("/echo")));
  EXPECT_TRUE(f->greeting.empty());  // the answer comes on a later frame, never inside the call
  ASSERT_TRUE(StepFramesUntil([&] { return f->frameDone >= 0; }));
  EXPECT_EQ(f->greeting, "selamat:hello");
  // The part before the bar is the Content-Type the server received. The routine passes none, so
  // this pins the default for Post.
  EXPECT_EQ(f->echo, R"(application/json|{"n":1})");
}

TEST_F(WebTest, CancelAllEndsRequestsInFlight) {
  LoopbackServer server;
  auto request = Web::Get(server.url("/silent"));
  // Cancelling only after the request counts as in flight makes sure there is something to cancel.
  ASSERT_TRUE(StepFramesUntil([] { return Web::InFlight() == 1; }));
  Web::CancelAll();
  EXPECT_EQ(Web::InFlight(), 0);
  // The count must drop to zero at once, but the request itself may take further frames to report
  // done.
  ASSERT_TRUE(StepFramesUntil([&] { return request->isDone(); }));
  EXPECT_EQ(request->response().error, WebError::Canceled);
}

}  // namespace
}  // namespace pelangi
