#include "platform/engine/main_thread.h"

#include <deque>
#include <mutex>
#include <thread>

namespace pelangi {
namespace {
std::mutex g_mu;
std::deque<std::function<void()>> g_queue;
const std::thread::id g_mainId = std::this_thread::get_id();  // the thread that loads the program
}  // namespace

void MainThread::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_queue.push_back(std::move(fn));
}

int MainThread::Drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    batch.swap(g_queue);
  }
  for (auto& fn : batch) fn();  // callbacks posted meanwhile wait for the next frame
  return int(batch.size());
}

bool MainThread::IsMainThread() { return std::this_thread::get_id() == g_mainId; }

}  // namespace pelangi
