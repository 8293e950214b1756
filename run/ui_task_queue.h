// The tasks the worker posts for the thread that plays the user interface,
// when that thread is not Qt's: the runner's and the debug adapter's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class UiTaskQueue {
public:
    using Tasks = std::deque<std::function<void()>>;

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        queued_.notify_one();
    }

    // Every task queued so far, waiting until the deadline for the first.
    // The caller runs them without the lock, so a task may post again.
    Tasks TakeUntil(std::chrono::steady_clock::time_point deadline) {
        Tasks taken;
        std::unique_lock lock(mutex_);
        queued_.wait_until(lock, deadline, [this] { return !tasks_.empty(); });
        taken.swap(tasks_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    Tasks tasks_;
};
