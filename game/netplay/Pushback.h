// The connection as the session reads it: an event taken out to look at can be put back for
// the greeting, and while a greeting is under way what is left of the previous match
// (inputs, states, probes) is passed over.
#pragma once

#include <deque>
#include <optional>
#include <span>

#include "engine/net/Transport.h"

namespace netplay {

class Pushback final : public net::Transport {
public:
    // `inner` is not owned and must outlive this.
    explicit Pushback(net::Transport& inner) : inner_(inner) {}
    void send(std::span<const uint8_t> bytes) override { inner_.send(bytes); }
    void sendUnordered(std::span<const uint8_t> bytes) override { inner_.sendUnordered(bytes); }
    void flush() override { inner_.flush(); }
    bool redial() override {
        front_.clear();  // what the last connection left has nothing to do with the next
        return inner_.redial();
    }
    // What was put back first, in order; then what arrives, without the stale match traffic
    // while `skipStale` is set.
    std::optional<net::TransportEvent> receive() override;
    void putBack(net::TransportEvent event) { front_.push_back(std::move(event)); }

    bool skipStale = true;

private:
    net::Transport& inner_;
    std::deque<net::TransportEvent> front_;
};

}  // namespace netplay
