/*
 * Keeps the host's watchers and the matches they are sent. service() takes up to 256 link events
 * per call, and handle() adds a watcher when it connects, forgets it when it is lost, and reads
 * each packet as an introduction (checked by introduce()) or a receipt; anything else drops the
 * watcher. matchStarted(), poll() and frame() fill the shared Record of the match being played,
 * and matchEnded() moves it to last_, where only the watchers still reading it keep it alive.
 * send() calls sendNext() for each introduced watcher until its window is full or nothing is left,
 * then flushes the links. drop() erases the watcher, so no iterator or reference to it may be used
 * after that call.
 */
#include "game/netplay/Watchers.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/net/Greeting.h"
#include "engine/net/KeySamples.h"

namespace netplay {

namespace {
// Events taken from the watchers per call: more wait for the next.
constexpr int kEventsPerService = 256;
}  // namespace

Watchers::Watchers(net::WatcherLinks& links, net::Presence own, Clock now, Say log)
    : links_(links), own_(std::move(own)), now_(std::move(now)), log_(std::move(log)) {}

std::size_t Watchers::watching() const {
    // Only introduced watchers count; a connection still waiting to say who it is does not.
    return static_cast<std::size_t>(std::count_if(watchers_.begin(), watchers_.end(),
                                                  [](const Watcher& w) { return w.introduced; }));
}

void Watchers::service() {
    // The cap keeps one call bounded while watchers flood the link; the rest wait in the link for
    // the next call.
    for (int handled = 0; handled < kEventsPerService; ++handled) {
        std::optional<net::WatcherEvent> event = links_.receiveFromWatcher();
        if (!event) {
            break;
        }
        handle(*event);
    }
    const uint64_t t = now_();
    // The ids are gathered first and dropped after the loop, because drop() erases from watchers_
    // and would invalidate the loop's iterators.
    std::vector<uint32_t> silent;
    for (const Watcher& w : watchers_) {
        if (!w.introduced && t - w.connectedMs > kIntroductionMs) {
            silent.push_back(w.id);
        }
    }
    for (const uint32_t id : silent) {
        drop(id, "a watcher that did not say who it is was dropped");
    }
}

void Watchers::handle(const net::WatcherEvent& event) {
    // The lookup is made once, before the switch; every path that erases the watcher returns at
    // once, so found is never used after an erase.
    auto found = std::find_if(watchers_.begin(), watchers_.end(),
                              [&event](const Watcher& w) { return w.id == event.watcher; });
    switch (event.kind) {
        case net::WatcherEvent::Kind::Connected:
            // A second Connected for a known id is ignored, so its introduction timer and message
            // counts are kept.
            if (found == watchers_.end()) {
                Watcher w;
                w.id = event.watcher;
                w.connectedMs = now_();
                watchers_.push_back(std::move(w));
            }
            return;
        case net::WatcherEvent::Kind::Lost:
            if (found != watchers_.end()) {
                // Only an introduced watcher was announced as joined, so only its departure is
                // logged.
                if (found->introduced) {
                    log_("a watcher has left");
                }
                watchers_.erase(found);
            }
            return;
        case net::WatcherEvent::Kind::Packet:
            break;
    }
    // A packet from an id that never connected, or was already dropped, is ignored rather than
    // dropped again.
    if (found == watchers_.end()) {
        return;
    }
    const net::Decoded decoded = net::decode(event.bytes);
    if (!decoded.message) {
        drop(event.watcher, "a watcher sent a message that cannot be read: " + decoded.error);
        return;
    }
    // A Presence after the introduction, or a receipt before it, falls through to the last branch
    // and drops the watcher.
    if (const auto* presence = std::get_if<net::Presence>(&*decoded.message);
        presence != nullptr && !found->introduced) {
        introduce(*found, *presence);
    } else if (const auto* ack = std::get_if<net::WatchAck>(&*decoded.message);
               ack != nullptr && found->introduced) {
        // A receipt must lie between the last one and what was sent: with sent 10 and received 4,
        // a receipt of 3 or 11 drops the watcher, and 4 to 10 is taken. This keeps received <=
        // sent, which the unsigned window test in sendNext() relies on.
        if (ack->received > found->sent || ack->received < found->received) {
            drop(event.watcher, "a watcher receipted what it was never sent");
            return;
        }
        found->received = ack->received;
    } else {
        // A watcher has nothing else to say; keys in particular never reach the match.
        drop(event.watcher, "a watcher sent something only a player sends");
    }
}

void Watchers::introduce(Watcher& watcher, const net::Presence& theirs) {
    net::Hello host;
    host.fromHost = true;
    host.protocol = own_.protocol;
    host.version = own_.version;
    host.packHash = own_.packHash;
    net::Hello joiner;
    joiner.protocol = theirs.protocol;
    joiner.version = theirs.version;
    joiner.packHash = theirs.packHash;
    if (const std::optional<net::Refusal> refusal = net::checkHello(host, joiner)) {
        // The refusal is sent before the drop, so that the watcher is told why it was turned away.
        links_.sendToWatcher(watcher.id, net::encode(*refusal));
        drop(watcher.id, "a watcher was turned away: " + refusal->text);
        return;
    }
    watcher.introduced = true;
    // current_ is null between matches; such a watcher is given the next match when matchStarted()
    // runs.
    watcher.record = current_;
    log_("a watcher has joined");
}

void Watchers::drop(uint32_t id, const std::string& why) {
    log_(why);
    links_.dropWatcher(id);
    std::erase_if(watchers_, [id](const Watcher& w) { return w.id == id; });
}

void Watchers::matchStarted(uint32_t seed, const MatchSettings& settings) {
    // A start with no matchEnded() before it ends the old match first, so that its watchers are
    // sent its end.
    if (current_ != nullptr) {
        matchEnded();
    }
    // previous is read before current_ is replaced; it is null once no watcher holds the match
    // before.
    const std::shared_ptr<const Record> previous = last_.lock();
    current_ = std::make_shared<Record>();
    current_->start.fromHost = true;
    current_->start.protocol = own_.protocol;
    current_->start.version = own_.version;
    current_->start.packHash = own_.packHash;
    current_->start.seed = seed;
    current_->start.settings = settings.encode();
    // A watcher is kept at most one match behind: what the host keeps for watchers is the
    // match being played and the one before it.
    std::vector<uint32_t> behind;
    for (Watcher& w : watchers_) {
        if (!w.introduced) {
            continue;
        }
        // A watcher with no record, introduced between matches or finished with its last one,
        // starts on the new match from its greeting.
        if (w.record == nullptr) {
            w.record = current_;
            w.startSent = false;
            w.pollsSent = 0;
            w.hashesSent = 0;
        } else if (w.record != previous) {
            behind.push_back(w.id);
        }
    }
    for (const uint32_t id : behind) {
        drop(id, "a watcher two matches behind was dropped");
    }
}

void Watchers::poll(const uint8_t state[256]) {
    if (current_ == nullptr || current_->ended) {
        return;
    }
    net::KeyState keys{};
    std::copy(state, state + 256, keys.begin());
    const std::optional<std::pair<uint8_t, uint8_t>> samples = net::splitMerged(keys);
    // Every poll of a match is a merged state; should one not be, the watchers could not
    // follow, and are told the match is over for them rather than go out of step.
    if (!samples) {
        log_("a poll of this match cannot be sent to watchers");
        // Setting ended stops later polls and frames from being stored, and sendNext() can then
        // close the match with a Goodbye after what it holds.
        current_->ended = true;
        return;
    }
    current_->left.push_back(samples->first);
    current_->right.push_back(samples->second);
}

void Watchers::frame(uint64_t hash) {
    if (current_ != nullptr && !current_->ended) {
        current_->hashes.push_back(hash);
    }
}

void Watchers::matchEnded() {
    if (current_ != nullptr) {
        current_->ended = true;
    }
    // last_ is set before current_ is reset; send() then pushes out what is left, the Goodbye
    // included, as far as each window allows.
    last_ = current_;
    current_.reset();
    send();
}

void Watchers::send() {
    for (Watcher& w : watchers_) {
        while (w.introduced && sendNext(w)) {
        }
    }
    links_.flushWatchers();
}

bool Watchers::sendNext(Watcher& w) {
    // The subtraction cannot wrap, since a receipt is never taken above sent.
    if (w.sent - w.received >= kWindowMessages || w.record == nullptr) {
        return false;
    }
    const Record& record = *w.record;
    if (!w.startSent) {
        w.startSent = true;
        sendMessage(w, record.start);
        return true;
    }
    // Polls and states go out side by side, so that the watcher can check each frame soon
    // after it has played it.
    const bool pollsLeft = w.pollsSent < record.left.size();
    const bool hashesLeft = w.hashesSent < record.hashes.size();
    // Compares progress by cross products: hash runs are behind when hashesSent / kMaxHashesPerRun
    // is at most pollsSent / kMaxPollsPerRun. At the start both are 0, so a hash run goes first.
    const bool hashesBehind =
        w.hashesSent * net::kMaxPollsPerRun <= w.pollsSent * net::kMaxHashesPerRun;
    if (hashesLeft && (hashesBehind || !pollsLeft)) {
        const std::size_t n = std::min(record.hashes.size() - w.hashesSent, net::kMaxHashesPerRun);
        const auto from = record.hashes.begin() + static_cast<std::ptrdiff_t>(w.hashesSent);
        sendMessage(
            w, net::HashRun{static_cast<uint32_t>(w.hashesSent),
                            std::vector<uint64_t>(from, from + static_cast<std::ptrdiff_t>(n))});
        w.hashesSent += n;
        return true;
    }
    if (pollsLeft) {
        const std::size_t n = std::min(record.left.size() - w.pollsSent, net::kMaxPollsPerRun);
        const auto at = static_cast<std::ptrdiff_t>(w.pollsSent);
        const auto to = at + static_cast<std::ptrdiff_t>(n);
        sendMessage(w, net::PollRun{static_cast<uint32_t>(w.pollsSent),
                                    {record.left.begin() + at, record.left.begin() + to},
                                    {record.right.begin() + at, record.right.begin() + to}});
        w.pollsSent += n;
        return true;
    }
    // A match still being played has no more to send until more polls or hashes arrive.
    if (!record.ended) {
        return false;
    }
    sendMessage(w, net::Goodbye{net::GoodbyeReason::MatchOver});
    // On to the match being played now, if there is one.
    w.record = current_ != nullptr && current_.get() != &record ? current_ : nullptr;
    w.startSent = false;
    w.pollsSent = 0;
    w.hashesSent = 0;
    // True when there is another match, so that the caller's loop goes on to its greeting.
    return w.record != nullptr;
}

void Watchers::sendMessage(Watcher& watcher, const net::Message& message) {
    links_.sendToWatcher(watcher.id, net::encode(message));
    // Every message counts against the window, the greeting and the Goodbye included.
    ++watcher.sent;
}

}  // namespace netplay
