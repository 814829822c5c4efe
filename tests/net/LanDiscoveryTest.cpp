// Finding games on the local network: the discovery messages and what the decoder refuses,
// which senders count as neighbours, then a beacon and a search on loopback sockets: a host
// is found with its name, port and settings, answers only probes, and keeps to its rate.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/net/LanBeacon.h"
#include "engine/net/LanSearch.h"
#include "engine/net/LanWire.h"
#include "engine/net/LocalAddresses.h"

namespace {

namespace lan = net::lan;

// Reads the steady clock, which never goes back, so the deadlines built from it only ever count
// forward; its values are compared with each other and never read as a time of day.
uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A fully filled answer that every encode and decode test compares against. The loopback fixture
// serves a copy with busy cleared, so a listing that shows busy as false came from what the beacon
// was given.
lan::Answer sampleAnswer() {
    lan::Answer answer;
    answer.nonce = 0xA1B2C3D4;
    answer.gamePort = 28461;
    answer.busy = true;
    answer.settings = {1, 0, 5, 0, 3};
    answer.name = "kitchen-pc";
    return answer;
}

// Gives the address in host byte order, so masks apply to it as plain integers. A text that fails
// to parse fails the check, and the zeroed address then yields 0.
uint32_t ipv4(const char* text) {
    in_addr address{};
    EXPECT_EQ(::inet_pton(AF_INET, text, &address), 1) << text;
    return ntohl(address.s_addr);
}

TEST(LanNeighbours, OnlySendersOnTheMachinesOwnNetworksAreNeighbours) {
    const std::vector<net::Subnet> home = {{ipv4("192.168.1.0"), ipv4("255.255.255.0")},
                                           {ipv4("10.0.0.0"), ipv4("255.0.0.0")}};
    const struct {
        const char* sender;
        bool neighbour;
    } cases[] = {
        {"192.168.1.77", true},  {"192.168.1.0", true}, {"192.168.1.255", true},
        {"192.168.2.77", false}, {"10.200.3.4", true},  {"11.0.0.1", false},
        {"203.0.113.9", false},  {"127.0.0.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::onSubnet(ipv4(c.sender), home), c.neighbour) << c.sender;
    }
    // With no subnets, no sender is a neighbour.
    EXPECT_FALSE(net::onSubnet(ipv4("192.168.1.77"), {}));
    // Loopback is up on every machine, and the beacon's own tests probe from it.
    EXPECT_TRUE(net::onSubnet(ipv4("127.0.0.1"), net::localSubnets()));
}

TEST(LanWire, ProbesAndAnswersComeBackAsTheyWent) {
    std::string error;
    const std::vector<uint8_t> probe = lan::encode(lan::Probe{0xDEADBEEF});
    // A probe encodes to 9 bytes.
    EXPECT_EQ(probe.size(), 9U);
    EXPECT_EQ(lan::decodeProbe(probe, error), lan::Probe{0xDEADBEEF}) << error;

    const std::vector<uint8_t> answer = lan::encode(sampleAnswer());
    // Every answer fits in 54 bytes, because the settings and the name both have caps.
    EXPECT_LE(answer.size(), 54U);
    EXPECT_EQ(lan::decodeAnswer(answer, error), sampleAnswer()) << error;
    // Neither is taken for the other.
    EXPECT_FALSE(lan::decodeAnswer(probe, error).has_value());
    EXPECT_FALSE(lan::decodeProbe(answer, error).has_value());

    // A name is made printable and cut to its limit before it goes.
    lan::Answer odd = sampleAnswer();
    // A newline followed by 60 characters is 63 in all. It comes back cut to kMaxName, with the
    // newline replaced by '?'.
    odd.name = std::string("a\nb") + std::string(60, 'x');
    const std::optional<lan::Answer> back = lan::decodeAnswer(lan::encode(odd), error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(back->name.size(), lan::kMaxName);
    EXPECT_EQ(back->name.substr(0, 3), "a?b");
}

TEST(LanWire, RefusesWhatIsNotExactlyOneMessage) {
    const std::vector<uint8_t> good = lan::encode(sampleAnswer());
    // Byte 12 holds the settings count, which is 5 for sampleAnswer. Those five bytes follow from
    // byte 13, so the name's length byte sits at 18.
    const std::size_t nameLengthAt = 13 + 5;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // Each case breaks one field of a good answer: byte 3 the magic, byte 4 the version, bytes 9
    // and 10 the port, byte 11 the flags, byte 12 the settings count. Setting the count to 8 stays
    // under the limit that 9 breaks, but the decoder then reads into the name and the total no
    // longer fits. 33 is one past the longest name taken.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"cut in the head", [](std::vector<uint8_t>& b) { b.resize(12); }},
        {"cut in the name", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"a byte after the end", [](std::vector<uint8_t>& b) { b.push_back('x'); }},
        {"another magic", [](std::vector<uint8_t>& b) { b[3] = 'Q'; }},
        {"another version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"port 0", [](std::vector<uint8_t>& b) { b[9] = b[10] = 0; }},
        {"an unknown flag", [](std::vector<uint8_t>& b) { b[11] = 2; }},
        {"settings longer than allowed", [](std::vector<uint8_t>& b) { b[12] = 9; }},
        {"settings running past the end", [](std::vector<uint8_t>& b) { b[12] = 8; }},
        {"an empty name", [](std::vector<uint8_t>& b) { b[nameLengthAt] = 0; }},
        {"a name longer than allowed", [](std::vector<uint8_t>& b) { b[nameLengthAt] = 33; }},
        {"a control character in the name", [](std::vector<uint8_t>& b) { b.back() = '\n'; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        std::string error;
        EXPECT_FALSE(lan::decodeAnswer(bytes, error).has_value()) << c.what;
        // A refusal must also leave a reason in error.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string error;
    std::vector<uint8_t> probe = lan::encode(lan::Probe{1});
    // One trailing byte after a probe is refused, and so is a probe cut to its first 8 bytes.
    probe.push_back(0);
    EXPECT_FALSE(lan::decodeProbe(probe, error).has_value());
    EXPECT_FALSE(lan::decodeProbe(std::vector<uint8_t>(probe.begin(), probe.begin() + 8), error)
                     .has_value());
}

class LanLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system choose the port. The search then aims at whatever port was bound,
        // read back through port().
        beacon_ = net::LanBeacon::open(0, error, "127.0.0.1");
        ASSERT_NE(beacon_, nullptr) << error;
        lan::Answer answer = sampleAnswer();
        answer.busy = false;
        beacon_->setAnswer(answer);
        search_ = net::LanSearch::open({net::Endpoint{0x7F000001, beacon_->port()}}, error);
        ASSERT_NE(search_, nullptr) << error;
    }
    // Polls both until `done` holds, at most `ms`.
    bool until(const std::function<bool()>& done, uint64_t ms) {
        const uint64_t end = wallMs() + ms;
        while (wallMs() < end) {
            // Both sides are polled with the real clock on every round, so the search keeps
            // probing and the beacon keeps answering.
            beacon_->poll(wallMs());
            search_->poll(wallMs());
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::unique_ptr<net::LanBeacon> beacon_;
    std::unique_ptr<net::LanSearch> search_;
};

TEST_F(LanLoopback, ASearchFindsTheHostWithItsNamePortAndSettings) {
    ASSERT_TRUE(until([this] { return !search_->hosts(wallMs()).empty(); }, 2000));
    // Probes go on; the host stays listed once.
    const uint64_t answeredBefore = beacon_->answered();
    // Waiting for two more answers shows that the search probes again and again. The listing still
    // holds one host, because repeated answers from the same beacon do not add a second entry.
    ASSERT_TRUE(until([&] { return beacon_->answered() >= answeredBefore + 2; }, 3000));
    const std::vector<net::LanSearch::Host> hosts = search_->hosts(wallMs());
    ASSERT_EQ(hosts.size(), 1U);
    // The game endpoint pairs the sender's address with the answer's gamePort of 28461, not with
    // the beacon's own port.
    EXPECT_EQ(hosts[0].game, (net::Endpoint{0x7F000001, 28461}));
    EXPECT_EQ(hosts[0].name, "kitchen-pc");
    EXPECT_EQ(hosts[0].settings, sampleAnswer().settings);
    EXPECT_FALSE(hosts[0].busy);
}

// A stranger's datagrams get nothing back; a flood of probes from one sender gets one answer
// per its time, however many it sends.
TEST_F(LanLoopback, TheBeaconAnswersOnlyProbesAndKeepsToItsRate) {
    // A bare nonblocking UDP socket plays the stranger. It sends from its own port, so any reply
    // can be read back on it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(beacon_->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto sendBytes = [&](const std::vector<uint8_t>& bytes) {
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    };
    // Two datagrams that are not probes: 200 bytes of junk, and a well-formed answer. With the 50
    // probes after them, the ignored count of 51 is these 2 plus the 49 probes that came too soon.
    sendBytes(std::vector<uint8_t>(200, 'C'));
    sendBytes(lan::encode(sampleAnswer()));
    const std::vector<uint8_t> probe = lan::encode(lan::Probe{77});
    for (int i = 0; i < 50; ++i) {
        sendBytes(probe);
    }
    // One moment for all of it: the first probe is answered, the rest come too soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Every queued datagram is judged at the one time 1000, so only the first probe falls within
    // the sender's rate.
    beacon_->poll(1000);
    EXPECT_EQ(beacon_->answered(), 1U);
    EXPECT_EQ(beacon_->ignored(), 51U);
    std::array<uint8_t, 128> buffer{};
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    ASSERT_GT(got, 0);
    EXPECT_LE(got, 54);
    std::string error;
    const std::optional<lan::Answer> answer =
        lan::decodeAnswer({buffer.data(), static_cast<std::size_t>(got)}, error);
    ASSERT_TRUE(answer.has_value()) << error;
    // The reply carries back the nonce of the probe it answers.
    EXPECT_EQ(answer->nonce, 77U);
    // The socket is nonblocking, so a second recv returns -1 at once, proving exactly one reply
    // was sent.
    EXPECT_LT(::recv(fd, buffer.data(), buffer.size(), 0), 0);  // nothing more
    ::close(fd);
}

}  // namespace
