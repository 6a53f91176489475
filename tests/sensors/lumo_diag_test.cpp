// The distance-sensor diagnostic against simulated hub chains.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/LinkError.h"
#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "sim/SimulatedChain.h"
#include "tests/support/ScriptedLine.h"
#include "tools/lumo_diag/LumoDiag.h"

namespace nuv {
namespace {

using lumo_diag::runLumoDiag;

sim::HubConfig hub(std::uint8_t address, std::vector<sim::HubConfig::Chip> chips) {
  sim::HubConfig config;
  config.address = address;
  config.chips = std::move(chips);
  return config;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  // getline drops the line ends, and a final newline adds no empty entry, so the size of the
  // result is the number of printed lines.
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// Runs the diagnostic on the chain's port; returns its exit status.
int diagnose(sim::SimulatedChain& chain, std::ostringstream& out) {
  // The link lives for this one call, so the chain must outlive it; an exception from the
  // diagnostic passes through to the test.
  NUVcomm comm;
  comm.setFixedPort(chain.ptyPath());
  comm.openActivePort();
  return runLumoDiag(comm, out);
}

TEST(LumoDiag, PrintsFiftyRangesFromTheFirstHub) {
  // Both hubs carry a sensor on bus 0, so the result depends on which hub is chosen.
  sim::SimulatedChain chain(
      {hub(2, {{0, sim::ChipKind::Lumo}}), hub(5, {{0, sim::ChipKind::Lumo}})});
  std::ostringstream out;
  EXPECT_EQ(diagnose(chain, out), tools::kOk);

  const auto printed = lines(out.str());
  // One line for the hub count, one for the identification and fifty ranges make 52.
  ASSERT_EQ(printed.size(), 52u);
  EXPECT_EQ(printed[0], "Found 2 hubs.");
  EXPECT_EQ(printed[1], "True");
  for (std::size_t i = 2; i < printed.size(); ++i) {
    const int range = std::stoi(printed[i]);
    EXPECT_TRUE(range >= 190 && range <= 710) << printed[i];
  }
  // The I2C packets must all go to hub 2; discovery packets may go elsewhere and are left out by
  // name.
  for (const auto& record : chain.wireLog()) {
    if (decodePacket(record.bytes)->name().starts_with("I2C")) {
      EXPECT_EQ(record.destination, 2);
    }
  }
}

TEST(LumoDiag, QuitsWhenBusZeroHasNoDistanceSensor) {
  // The chip is present but on bus 1, so a search of bus 0 has to come back empty.
  sim::SimulatedChain chain({hub(2, {{1, sim::ChipKind::Lumo}})});
  std::ostringstream out;
  EXPECT_EQ(diagnose(chain, out), tools::kFailed);
  EXPECT_EQ(out.str(), "Found 1 hubs.\nFalse\nNo sensor found, quitting...\n");
}

TEST(LumoDiag, AHubThatRefusesIsNotAMissingSensor) {
  sim::SimulatedChain chain({hub(2, {{0, sim::ChipKind::Lumo}})});
  // The refusal hits the query that fetches read data, so the diagnostic gets an error where it
  // needs an identity byte.
  chain.setRefused(2, I2CReadStatusQuery::kType, true);
  std::ostringstream out;
  try {
    diagnose(chain, out);
    ADD_FAILURE() << "the hub's refusal must not pass for an answer";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::UnexpectedAnswer);
  }
  // The count was printed before the exception, so it is still in the stream.
  EXPECT_EQ(out.str(), "Found 1 hubs.\n") << "neither True nor False: nothing was learned";
}

TEST(LumoDiag, PrintsNothingWithoutHubs) {
  // With no hub found, not even the count line is printed.
  NUVcomm comm(std::make_unique<test::ScriptedLine>());  // nobody answers
  std::ostringstream out;
  EXPECT_EQ(runLumoDiag(comm, out), tools::kFailed);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace nuv
