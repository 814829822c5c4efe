#include "game/netplay/MatchFinder.h"

#include <utility>

namespace netplay {

namespace {
// A way that punches got through but whose connection has not come up in this time is given
// up for the relay, well before the transport itself would call the connection lost.
constexpr uint64_t kConnectMs = 2000;
// Between a refused search and the next, while the joiner keeps trying: its wrong codes are
// counted, and a few a minute are all it may have.
constexpr uint64_t kRetryMs = 2000;
}  // namespace

MatchFinder::MatchFinder(net::EnetTransport& transport, const net::Endpoint& server,
                         std::optional<net::MatchCode> code, Clock clock, Say say, Say log,
                         net::RendezvousTiming timing, bool watching)
    : transport_(transport),
      server_(server),
      code_(code),
      clock_(std::move(clock)),
      say_(std::move(say)),
      log_(std::move(log)),
      timing_(timing),
      watching_(watching) {
    open();
}

MatchFinder::~MatchFinder() = default;

void MatchFinder::open() {
    // The old rendezvous unhooks the socket as it goes: it must be gone before the new one
    // hooks it.
    rendezvous_.reset();
    codeTold_ = false;
    connectingSince_.reset();
    if (!code_) {
        rendezvous_ = net::Rendezvous::host(transport_, server_, clock_, timing_);
    } else if (watching_) {
        rendezvous_ = net::Rendezvous::watch(transport_, server_, *code_, clock_, timing_);
    } else {
        rendezvous_ = net::Rendezvous::join(transport_, server_, *code_, clock_, timing_);
    }
}

void MatchFinder::keepTrying(uint64_t ms) {
    tryUntil_ = clock_() + ms;
}

bool MatchFinder::poll(bool connected) {
    const bool hosting = !code_;
    if (retryAt_ && clock_() >= *retryAt_) {
        retryAt_.reset();
        open();
    } else if (retryAt_) {
        return true;
    }
    if (failed_) {
        return true;
    }
    if (hosting && wasConnected_ && !connected) {
        // The player found through this room has left; the next one needs a new code.
        wasConnected_ = false;
        open();
    }
    // A player who came by the address rather than the code leaves the room as it was.
    wasConnected_ = wasConnected_ || (connected && rendezvous_->connectable());
    rendezvous_->poll();
    using Stage = net::Rendezvous::Stage;
    if (rendezvous_->stage() == Stage::Failed && !hosting && clock_() + kRetryMs < tryUntil_) {
        log_("the match server: " + rendezvous_->error() + "; asking again");
        retryAt_ = clock_() + kRetryMs;
        return true;
    }
    if (rendezvous_->stage() == Stage::Failed) {
        failed_ = true;
        say_(rendezvous_->error());
        return hosting;
    }
    if (hosting && !codeTold_ && rendezvous_->stage() == Stage::Waiting) {
        codeTold_ = true;
        log_("match code " + rendezvous_->code());
    }
    if (hosting || connected) {
        return true;
    }
    const uint64_t now = clock_();
    if (!connectingSince_ && rendezvous_->connectable()) {
        if (!transport_.connect(rendezvous_->peer(), watching_)) {
            failed_ = true;
            say_("the connection to the host could not be started");
            return false;
        }
        connectingSince_ = now;
        log_("the host was found, connection " + path());
    } else if (connectingSince_ && now - *connectingSince_ >= kConnectMs &&
               rendezvous_->stage() != Stage::Relay) {
        // The punches got through, the connection does not: the relay carries it instead.
        transport_.disconnect();
        connectingSince_.reset();
        rendezvous_->fallBackToRelay();
    }
    return true;
}

std::string MatchFinder::code() const {
    // A room the server no longer answers for cannot be joined: its code is not shown.
    return rendezvous_ != nullptr && !failed_ ? rendezvous_->code() : std::string();
}

std::string MatchFinder::path() const {
    return rendezvous_ != nullptr ? std::string(net::pathName(rendezvous_->stage()))
                                  : std::string();
}

}  // namespace netplay
