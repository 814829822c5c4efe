// Two real programs, each in its own X server, playing one match over loopback: one hosts,
// the other joins; the host starts, the joiner's Escape ends the match on both, and both go
// back to their menus with the same points and, recording, the same journal, which replays.
// Once more through the relay over a slow link that loses datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "tests/e2e/E2eNetFixture.h"
#include "tests/support/Paths.h"

namespace e2e {
namespace {

// `bytes` read and written again with the last frame's state digest changed: a match that
// went differently at its end, in a journal without damage. Empty if it cannot be read.
std::vector<uint8_t> withLastFrameChanged(const std::vector<uint8_t>& bytes) {
    journal::Reader reader;
    std::string error;
    if (!reader.open(bytes, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    struct Step {
        journal::Reader::Item item;
        bool ok;
        uint64_t digest;
        journal::KeyState keys;
    };
    std::vector<Step> steps;
    for (auto item = reader.next();
         item == journal::Reader::Item::Poll || item == journal::Reader::Item::Frame;
         item = reader.next()) {
        steps.push_back({item, reader.pollOk(), reader.digest(), reader.keys()});
    }
    journal::Encoder encoder(reader.header());
    const auto last = std::find_if(steps.rbegin(), steps.rend(), [](const Step& step) {
        return step.item == journal::Reader::Item::Frame;
    });
    if (last == steps.rend()) {
        ADD_FAILURE() << "the journal holds no frame";
        return {};
    }
    last->digest ^= 1;
    for (const Step& step : steps) {
        if (step.item == journal::Reader::Item::Poll) {
            encoder.poll(step.ok, step.keys.data());
        } else {
            encoder.frame(step.digest);
        }
    }
    encoder.end();
    return encoder.bytes();
}

TEST_F(E2eNetTest, HostAndJoinerPlayAMatchToTheEndScreenWithTheSamePoints) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    const int port = ports[0];
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    startMatch(port, port, dir);
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();

    // Both recorded the same polls and states, and the host's journal replays.
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
    EXPECT_NE(sameSaid.find("the same: "), std::string::npos) << sameSaid;
    const auto [code, said] = runTool("corvana", {"--verify", dir + "/host.cvr"}, dir + "/verify");
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find("all hashes match"), std::string::npos) << said;

    // A state changed in the last frame's record (the journal written again, its checks
    // whole): the replay and the comparison both find it.
    std::vector<char> recorded = fileBytes(dir + "/host.cvr");
    const std::vector<uint8_t> changed = withLastFrameChanged({recorded.begin(), recorded.end()});
    ASSERT_FALSE(changed.empty());
    std::ofstream(dir + "/changed.cvr", std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
    const auto [changedCode, changedSaid] =
        runTool("corvana", {"--verify", dir + "/changed.cvr"}, dir + "/verify-changed");
    EXPECT_EQ(changedCode, 1) << changedSaid;
    EXPECT_NE(changedSaid.find("replay diverges at frame"), std::string::npos) << changedSaid;
    const auto [diffCode, diffSaid] = runTool(
        "corvana-journal-diff", {dir + "/changed.cvr", dir + "/join.cvr"}, dir + "/diff-changed");
    EXPECT_EQ(diffCode, 1) << diffSaid;
    EXPECT_NE(diffSaid.find("they differ in frame"), std::string::npos) << diffSaid;
}

TEST_F(E2eNetTest, ThroughASlowLossyRelayTheMatchStillAgrees) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const int port = ports[0];
    const int relayPort = ports[1];
    e2e::Child relay({testpaths::binaryDir() + "/tools/relay/corvana-relay", "--listen",
                      std::to_string(relayPort), "--to", "127.0.0.1:" + std::to_string(port),
                      "--delay", "50", "--loss", "2", "--seconds", "300"},
                     testpaths::binaryDir(), {}, "/tmp/corvana-e2e-relay.log");
    ASSERT_TRUE(relay.started());
    e2e::TempFolder folder;
    startMatch(port, relayPort, folder.path());
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(3000);
    playToTheEnd();
    std::printf("host:   %s\njoiner: %s\n", host_->output().c_str(), joiner_->output().c_str());
    const auto [code, said] =
        runTool("corvana-journal-diff", {folder.path() + "/host.cvr", folder.path() + "/join.cvr"},
                folder.path() + "/diff");
    EXPECT_EQ(code, 0) << said;
}

}  // namespace
}  // namespace e2e
