#include "python/KeepAlive.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "python/Bus.h"
#include "python/SignalFreeThreads.h"

namespace nuv::py {
namespace {

// How often the thread looks while outputs are on: the hubs themselves are kept alive when
// NUVcomm's guard finds them due (NUVcomm::kKeepAliveInterval), so a look costs nothing
// when none is.
constexpr std::chrono::milliseconds kLookInterval{50};

struct Keeper {
  std::mutex mutex;  // guards everything here; held by the thread while it looks
  std::condition_variable looked;
  std::set<Bus*> buses;
  bool started = false;
  bool changed = false;
};

// Made once and never destroyed: the thread may still wait on it while the process exits.
Keeper& keeper() {
  static Keeper* const instance = [] {
    auto* made = new Keeper;
    ::pthread_atfork([] { keeper().mutex.lock(); }, [] { keeper().mutex.unlock(); },
                     [] {
                       Keeper& inChild = keeper();
                       inChild.buses.clear();
                       inChild.started = false;
                       inChild.mutex.unlock();
                     });
    return made;
  }();
  return *instance;
}

void keepAlive() {
  Keeper& k = keeper();
  std::unique_lock lock(k.mutex);
  for (;;) {
    bool outputsOn = false;
    for (Bus* bus : k.buses) outputsOn = bus->keepHubsAlive() || outputsOn;
    k.changed = false;
    if (outputsOn) {
      k.looked.wait_for(lock, kLookInterval, [&] { return k.changed; });
    } else {
      k.looked.wait(lock, [&] { return k.changed; });
    }
  }
}

}  // namespace

void watchOutputs(Bus& bus) {
  Keeper& k = keeper();
  const std::lock_guard lock(k.mutex);
  k.buses.insert(&bus);
  if (!k.started) {
    // Detached: it only ever waits or keeps hubs alive, and ends with the process.
    withSignalsBlocked([] { std::thread(keepAlive).detach(); });
    k.started = true;
  }
}

void stopWatching(Bus& bus) {
  Keeper& k = keeper();
  const std::lock_guard lock(k.mutex);
  k.buses.erase(&bus);
}

void outputsChanged() {
  Keeper& k = keeper();
  {
    const std::lock_guard lock(k.mutex);
    k.changed = true;
  }
  k.looked.notify_all();
}

}  // namespace nuv::py
