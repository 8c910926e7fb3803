/*
 * Runs queued closures one at a time on a single worker thread that starts lazily. The mutex and
 * condition variable are shared by async, run and the destructor. async appends an item and starts
 * the worker on first use. run pops each item and executes it with the lock released. sync and
 * drain block on a promise that is fulfilled by an item queued behind everything submitted
 * earlier.
 */
#include "Platform/SerialQueue.h"

#include <future>
#include <pthread.h>

namespace Platform {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) {
    // When the last owner lets go from inside an item, joining the calling thread would throw, so
    // the worker is detached instead.
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();
    else
      worker_.join();
  }
}

void SerialQueue::async(std::function<void()> work) {
  bool wasIdle;
  {
    std::lock_guard lock(mutex_);
    // The worker only ever waits on an empty queue, so a busy one needs no wake-up call.
    wasIdle = items_.empty();
    items_.push_back(std::move(work));
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }
  if (wasIdle) wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
  bool onWorker;
  {
    std::lock_guard lock(mutex_);
    onWorker = worker_.get_id() == std::this_thread::get_id();
  }
  if (onWorker) {
    try {
      work();
    } catch (...) {
    }
    return;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  async([&] {
    try {
      work();
    } catch (...) {
    }
    done.set_value();
  });
  finished.wait();
}

void SerialQueue::drain() {
  sync([] {});
}

void SerialQueue::run() {
  // Linux allows 15 characters for a thread name.
  ::pthread_setname_np(::pthread_self(), label_.substr(label_.size() > 15 ? label_.size() - 15 : 0).c_str());
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
    // The queue can only be empty here after stopping_ is set, so items queued before destruction
    // still run first.
    if (items_.empty()) return;
    std::function<void()> work = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    try {
      work();
    } catch (...) {
    }
    lock.lock();
  }
}

}  // namespace Platform
