#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "console/core/HubWorker.h"
#include "protocol/NUVmessages.h"
#include "tests/support/PtyMaster.h"

namespace nuv::console {
namespace {

using namespace std::chrono_literals;

// Generous bound for work that is due; only keeps a broken test from hanging.
constexpr auto kDue = 10s;

// A value that work on the worker sets and the test waits for. The work holds its own
// share: work that outlives a failed test touches nothing of the test's.
template <class T>
class Outcome {
 public:
  void set(T value) const { promise_->set_value(std::move(value)); }
  // The value, or nullopt when it did not come in time.
  [[nodiscard]] std::optional<T> await(std::chrono::milliseconds deadline = kDue) const {
    if (future_.wait_for(deadline) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }

 private:
  std::shared_ptr<std::promise<T>> promise_ = std::make_shared<std::promise<T>>();
  std::shared_future<T> future_ = promise_->get_future().share();
};

// What the work ran, in order; shared with the work for the same reason.
class RunLog {
 public:
  void add(std::string name) {
    std::lock_guard lock(mutex_);
    names_.push_back(std::move(name));
  }
  [[nodiscard]] std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

// A worker on a real tty whose far end never answers: every exchange waits for the
// hub until it is cut short.
class HubWorkerTest : public testing::Test {
 protected:
  HubWorkerTest() {
    comm.setFixedPort(silentHub.slavePath());
    comm.openActivePort();
  }

  // Blocks the worker until the returned promise is set (or goes).
  std::promise<void> blockWorker() {
    std::promise<void> gate;
    worker.post([opened = gate.get_future().share()] { opened.wait(); });
    return gate;
  }

  // True once the worker ran every command posted so far (`background`: and all
  // background work too).
  [[nodiscard]] bool drained(bool background = false) {
    const Outcome<bool> done;
    auto last = [done] { done.set(true); };
    if (background) {
      worker.postBackground(last);
    } else {
      worker.post(last);
    }
    return done.await().has_value();
  }

  HubWorker::Work record(std::string name) {
    return [log = log, name] { log->add(name); };
  }
  [[nodiscard]] std::vector<std::string> ran() const { return log->names(); }

  // A KeepAlive to `address` on the worker; the outcome says whether it ended cancelled.
  HubWorker::Work keepAlive(std::uint8_t address, Outcome<bool> cancelled,
                            std::optional<ExchangePolicy> policy = std::nullopt) {
    return [this, address, cancelled, policy] {
      std::optional<NUVcomm::PolicyScope> scope;
      if (policy) scope.emplace(comm, *policy);
      KeepAlive message;
      cancelled.set(comm.sendAndReceive(message, address).isCancelled());
    };
  }

  test::PtyMaster silentHub;
  NUVcomm comm;
  std::shared_ptr<RunLog> log = std::make_shared<RunLog>();
  HubWorker worker{comm};
};

TEST_F(HubWorkerTest, RunsWorkInOrderOnItsOwnThread) {
  const Outcome<bool> onWorker;
  worker.post(record("a"));
  worker.post([this, onWorker] { onWorker.set(worker.onWorkerThread()); });
  worker.post(record("b"));
  ASSERT_TRUE(drained()) << "the worker did not get through its commands";
  EXPECT_EQ(ran(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(onWorker.await(), true);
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
  ASSERT_TRUE(drained()) << "the worker did not get through its commands";
  EXPECT_EQ(ran(), (std::vector<std::string>{"power 2", "zero", "power 4"}));
}

TEST_F(HubWorkerTest, FailingWorkDoesNotStopTheWorker) {
  worker.post([] { throw std::runtime_error("hub did not answer"); });
  worker.post(record("after"));
  ASSERT_TRUE(drained()) << "the worker did not get through its commands";
  EXPECT_EQ(ran(), std::vector<std::string>{"after"});
}

TEST_F(HubWorkerTest, EmergencyStopCutsTheExchangeShortDropsTheQueueAndRunsFirst) {
  const Outcome<bool> cancelled;
  worker.post(keepAlive(2, cancelled));
  worker.post(record("queued refresh"));
  // The hub has the KeepAlive to hub 2; the worker now waits for its answer.
  const auto first = silentHub.receive(11);
  ASSERT_EQ(first.size(), 11u);
  EXPECT_EQ(first[4], 2);

  // Exchanges work again for the stop itself: its packet reaches the hub.
  const Outcome<bool> stopCancelled;
  worker.emergencyStop(keepAlive(3, stopCancelled, ExchangePolicy{.transmissions = 1}));
  EXPECT_EQ(cancelled.await(), true);
  const auto stop = silentHub.receive(11);
  ASSERT_EQ(stop.size(), 11u);
  EXPECT_EQ(stop[4], 3);
  EXPECT_EQ(stopCancelled.await(), false);
  EXPECT_TRUE(ran().empty());
}

TEST_F(HubWorkerTest, AnEmergencyStopDoesNotCutAnotherShort) {
  const Outcome<bool> firstCancelled;
  worker.emergencyStop(keepAlive(2, firstCancelled, ExchangePolicy{.transmissions = 1}));
  worker.post(record("queued after the first stop"));
  ASSERT_EQ(silentHub.receive(11).size(), 11u) << "the first stop's packet";
  const Outcome<bool> secondCancelled;
  worker.emergencyStop(keepAlive(3, secondCancelled, ExchangePolicy{.transmissions = 1}));
  EXPECT_EQ(firstCancelled.await(), false) << "the first stop waited for its answer";
  const auto second = silentHub.receive(11);
  ASSERT_EQ(second.size(), 11u);
  EXPECT_EQ(second[4], 3);
  EXPECT_EQ(secondCancelled.await(), false);
  EXPECT_TRUE(ran().empty()) << "the queue was dropped";
}

TEST_F(HubWorkerTest, ACommandCutsBackgroundWorkShortAndRunsBeforeTheRestOfIt) {
  const Outcome<bool> cancelled;
  worker.postBackground(keepAlive(2, cancelled));
  worker.postBackground(record("next refresh"));
  // The background work waits on the silent hub...
  ASSERT_EQ(silentHub.receive(11).size(), 11u);
  // ...when a command comes.
  worker.post(record("command"));
  EXPECT_EQ(cancelled.await(), true);
  ASSERT_TRUE(drained(true)) << "the worker did not get through its work";
  EXPECT_EQ(ran(), (std::vector<std::string>{"command", "next refresh"}));
}

TEST_F(HubWorkerTest, ACommandIsNotCutShortByAnotherCommand) {
  auto gate = blockWorker();
  const Outcome<bool> cancelled;
  worker.post(keepAlive(2, cancelled, ExchangePolicy{.transmissions = 1, .answerWait = 200ms}));
  gate.set_value();
  worker.post(record("second command"));
  EXPECT_EQ(cancelled.await(), false);
  ASSERT_TRUE(drained()) << "the worker did not get through its commands";
  EXPECT_EQ(ran(), std::vector<std::string>{"second command"});
}

}  // namespace
}  // namespace nuv::console
