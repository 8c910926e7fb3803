#pragma once
// One worker thread that runs work items one at a time, in the order they were queued.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Platform {

class SerialQueue {
 public:
  // The label names the worker thread (cut to what the system allows). The thread starts with the
  // first queued item.
  explicit SerialQueue(std::string label);
  // Runs every item still queued, then stops the worker.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  // Queues work and returns at once. An exception thrown by work is swallowed.
  void async(std::function<void()> work);

  // Runs work on the queue after every item queued before it, and waits for it to finish. Called
  // from one of this queue's own items, work runs at once instead of waiting on itself.
  void sync(const std::function<void()>& work);

  // Waits until every item queued before this call has run.
  void drain();

 private:
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> items_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace Platform
