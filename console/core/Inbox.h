#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace nuv::console {

// Items posted from any thread (the hub I/O thread), taken in batches by another (the GUI
// thread's redraw timer), so that a burst of items never floods the GUI's event queue.
// Keeps at most `limit` items not yet taken; later ones are dropped. Thread-safe.
template <class Item>
class Inbox {
 public:
  explicit Inbox(std::size_t limit) : limit_(limit) {}

  void post(Item item) {
    std::lock_guard lock(mutex_);
    if (items_.size() < limit_) items_.push_back(std::move(item));
  }
  template <class Range>
  void postAll(const Range& items) {
    std::lock_guard lock(mutex_);
    for (const auto& item : items) {
      if (items_.size() == limit_) break;
      items_.push_back(item);
    }
  }
  [[nodiscard]] std::vector<Item> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(items_, {});
  }

 private:
  const std::size_t limit_;
  std::mutex mutex_;
  std::vector<Item> items_;
};

}  // namespace nuv::console
