#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "console/core/HubWorker.h"
#include "protocol/NUVmessages.h"
#include "tests/support/PseudoTerminal.h"

namespace nuv::console {
namespace {

using namespace std::chrono_literals;

// A worker on a real tty whose far end never answers: every exchange waits for the
// hub until it is cut short.
class HubWorkerTest : public testing::Test {
 protected:
  HubWorkerTest() {
    comm.setFixedPort(silentHub.slavePath());
    comm.openActivePort();
  }

  // Blocks the worker until the returned promise is set.
  std::promise<void> blockWorker() {
    std::promise<void> gate;
    auto opened = std::make_shared<std::shared_future<void>>(gate.get_future().share());
    worker.post([opened] { opened->wait(); });
    return gate;
  }

  // Waits until the worker ran every command posted so far (`background`: and all
  // background work too).
  void drain(bool background = false) {
    std::promise<void> done;
    auto last = [&] { done.set_value(); };
    if (background) {
      worker.postBackground(last);
    } else {
      worker.post(last);
    }
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  }

  test::PseudoTerminal silentHub;
  NUVcomm comm;
  HubWorker worker{comm};
  std::mutex mutex;
  std::vector<std::string> ran;

  HubWorker::Work record(std::string name) {
    return [this, name] {
      std::lock_guard lock(mutex);
      ran.push_back(name);
    };
  }
};

TEST_F(HubWorkerTest, RunsWorkInOrderOnItsOwnThread) {
  std::atomic<bool> onWorker{false};
  worker.post(record("a"));
  worker.post([&] { onWorker = worker.onWorkerThread(); });
  worker.post(record("b"));
  drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(onWorker);
  EXPECT_FALSE(worker.onWorkerThread());
}

TEST_F(HubWorkerTest, CoalescesOnlyTheLastQueuedItemOfTheSameKey) {
  auto gate = blockWorker();
  worker.postCoalesced("motor 0", record("power 1"));
  worker.postCoalesced("motor 0", record("power 2"));
  worker.post(record("zero"));
  worker.postCoalesced("motor 0", record("power 3"));
  worker.postCoalesced("motor 0", record("power 4"));
  gate.set_value();
  drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"power 2", "zero", "power 4"}));
}

TEST_F(HubWorkerTest, FailingWorkDoesNotStopTheWorker) {
  worker.post([] { throw std::runtime_error("hub did not answer"); });
  worker.post(record("after"));
  drain();
  EXPECT_EQ(ran, std::vector<std::string>{"after"});
}

TEST_F(HubWorkerTest, EmergencyStopCutsTheExchangeShortDropsTheQueueAndRunsFirst) {
  std::atomic<bool> silence{false};
  worker.post([&] {
    KeepAlive message;
    silence = comm.sendAndReceive(message, 2).isCancelled();
  });
  worker.post(record("queued refresh"));
  // The hub has the KeepAlive to hub 2; the worker now waits for its answer.
  const auto first = silentHub.receive(11);
  ASSERT_EQ(first.size(), 11u);
  EXPECT_EQ(first[4], 2);

  std::promise<void> stopped;
  worker.emergencyStop([&] {
    stopped.set_value();
    // Exchanges work again for the stop itself: its packet reaches the hub.
    KeepAlive message;
    comm.sendAndReceive(message, 3);
  });
  ASSERT_EQ(stopped.get_future().wait_for(3s), std::future_status::ready);
  EXPECT_TRUE(silence);
  EXPECT_TRUE(ran.empty());
  const auto stop = silentHub.receive(11);
  ASSERT_EQ(stop.size(), 11u);
  EXPECT_EQ(stop[4], 3);
}

TEST_F(HubWorkerTest, ACommandCutsBackgroundWorkShortAndRunsBeforeTheRestOfIt) {
  std::promise<bool> cut;
  worker.postBackground([&] {
    KeepAlive message;
    cut.set_value(comm.sendAndReceive(message, 2).isCancelled());
  });
  worker.postBackground(record("next refresh"));
  // The background work waits on the silent hub...
  ASSERT_EQ(silentHub.receive(11).size(), 11u);
  // ...when a command comes.
  worker.post(record("command"));
  auto wasCut = cut.get_future();
  ASSERT_EQ(wasCut.wait_for(3s), std::future_status::ready);
  EXPECT_TRUE(wasCut.get());
  drain(true);
  EXPECT_EQ(ran, (std::vector<std::string>{"command", "next refresh"}));
}

TEST_F(HubWorkerTest, ACommandIsNotCutShortByAnotherCommand) {
  auto gate = blockWorker();
  std::promise<bool> cut;
  worker.post([&] {
    KeepAlive message;
    NUVcomm::PolicyScope once(comm, {.transmissions = 1, .answerWait = 200ms});
    cut.set_value(comm.sendAndReceive(message, 2).isCancelled());
  });
  gate.set_value();
  worker.post(record("second command"));
  auto wasCut = cut.get_future();
  ASSERT_EQ(wasCut.wait_for(3s), std::future_status::ready);
  EXPECT_FALSE(wasCut.get());
  drain();
  EXPECT_EQ(ran, std::vector<std::string>{"second command"});
}

}  // namespace
}  // namespace nuv::console
