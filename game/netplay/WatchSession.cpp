/*
 * Turns the host's stream into matches played here: service() drains the transport, take() checks
 * each message and appends it to the `incoming_` queue, menuFrame() starts the front match, and
 * each keyboard poll of that match is answered by answer() from the queued polls, waiting in
 * waitForPoll() and switching catch-up on and off. frameEnded() hashes every frame and
 * compareHashes() matches those hashes against the host's in order. finishMatch() closes a match
 * when the shell is back in its menu. Phases run Idle → Match → Idle, or through breakOff()/lose()
 * to Ending and then Alone, from which nothing is served again. attach() must come before the
 * shell's frames.
 */
#include "game/netplay/WatchSession.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/net/KeySamples.h"
#include "game/GameShell.h"
#include "game/netplay/CatchUp.h"
#include "game/netplay/ClockMs.h"
#include "game/netplay/MatchFinder.h"
#include "game/netplay/Screens.h"
#include "game/netplay/SessionKeyboard.h"
#include "platform/KeyCodes.h"

namespace netplay {

namespace {
// A notice stays on screen this long, counted from the first overlay that draws it, not from when
// it was said.
constexpr uint32_t kNoticeMs = 8000;
// While waitForPoll() blocks, the window's events are pumped and the shell's stop checked at most
// this often.
constexpr uint32_t kWindowPumpMs = 10;
// Between matches the connection is looked after at most this often from the key polls.
constexpr uint32_t kServiceMs = 10;
// Events handled per call: more wait for the next.
constexpr int kEventsPerService = 256;
// Matches received and not yet played, at most (the host keeps a watcher at most one
// behind; this allows for the one it is sending now).
constexpr std::size_t kMaxMatchesAhead = 3;
}  // namespace

// The finder is made only when a match server, a code and the real transport are all given; its
// errors are kept in finderError_, and service() reports them through lose() once the finder's
// poll fails.
WatchSession::WatchSession(WatchSetup setup, platform::Platform& machine)
    : setup_(std::move(setup)), machine_(machine) {
    if (setup_.matchServer && setup_.code && setup_.enet != nullptr) {
        finder_ = std::make_unique<MatchFinder>(
            *setup_.enet, *setup_.matchServer, setup_.code, [this] { return now(); },
            [this](const std::string& text) { finderError_ = text; },
            [this](const std::string& text) { log(text); }, setup_.rendezvousTiming, true);
    }
}

// The keyboard is handed back last; if another keyboard was put over it since, giveKeyboardBack()
// leaves the machine's keyboard as it is.
WatchSession::~WatchSession() {
    journal_.reset();  // abandoned: the program ends in the middle of a match
    finder_.reset();   // unhooks the socket before it is disconnected
    if (setup_.enet != nullptr) {
        setup_.enet->disconnect();
    }
    giveKeyboardBack(machine_, keys_);
}

// The wrapped keyboard answers through poll(), not answer(), so the journal sees every poll the
// game gets.
void WatchSession::attach(GameShell& shell) {
    shell_ = &shell;
    keys_ = takeKeyboard(machine_, [this](const uint8_t local[256], bool ok, uint8_t state[256]) {
        return poll(local, ok, state);
    });
    // Every match it shows is a network match.
    shell.namePausers(true);
    shell.addObserver(*this);
}

// When the keyboard cannot be given back, this returns before the shell is touched, so the session
// stays its observer.
bool WatchSession::detach() {
    if (shell_ == nullptr) {
        return true;
    }
    if (!giveKeyboardBack(machine_, keys_)) {
        return false;
    }
    shell_->namePausers(false);  // the game's own matches from now on
    shell_->removeObserver(*this);
    shell_ = nullptr;
    return true;
}

uint64_t WatchSession::now() const {
    // Timeouts run on real time, also while the game's clock runs fast.
    return setup_.catchUp != nullptr ? setup_.catchUp->realMs() : clockMs(*machine_.clock);
}

// Clearing the deadline makes drawOverlay() start a fresh kNoticeMs timer for this text on its
// next draw.
void WatchSession::say(const std::string& text) {
    notice_ = text;
    noticeUntilMs_.reset();
    log(text);
}

void WatchSession::log(const std::string& text) {
    if (setup_.report) {
        setup_.report(text);
    }
}

// Alone means the transport was disconnected, so nothing more is read. A Lost event returns at
// once, skipping the receipt and the link check below; a Packet falls through to be decoded and
// taken.
void WatchSession::service() {
    if (phase_ == Phase::Alone) {
        return;
    }
    if (finder_ != nullptr && !finder_->poll(connected_)) {
        lose(finderError_);
        return;
    }
    for (int handled = 0; handled < kEventsPerService; ++handled) {
        std::optional<net::TransportEvent> event = setup_.transport->receive();
        if (!event) {
            break;
        }
        switch (event->kind) {
            case net::TransportEvent::Kind::Connected: {
                connected_ = true;
                everConnected_ = true;
                lastHeardMs_ = now();
                const net::Presence mine{net::kProtocolVersion, setup_.version, setup_.packHash,
                                         true};
                setup_.transport->send(net::encode(mine));
                setup_.transport->flush();
                say("connected to the host: watching its matches");
                continue;
            }
            case net::TransportEvent::Kind::Lost:
                lose(everConnected_ ? "the connection to the host was lost"
                                    : "the host could not be reached");
                return;
            case net::TransportEvent::Kind::Packet:
                break;
        }
        lastHeardMs_ = now();
        const net::Decoded decoded = net::decode(event->bytes);
        if (!decoded.message) {
            lose("the host sent a message that cannot be read: " + decoded.error);
            return;
        }
        if (!take(*decoded.message)) {
            return;
        }
    }
    // Receipts count accepted messages: with received_ 35 and receipted_ 16 the gap is 19 ≥ 16, so
    // WatchAck{35} goes out and receipted_ becomes 35.
    if (received_ - receipted_ >= kReceiptEvery) {
        receipted_ = received_;
        setup_.transport->send(net::encode(net::WatchAck{received_}));
        setup_.transport->flush();
    }
    // Catches the real link having gone without a Lost event reaching this loop.
    if (setup_.enet != nullptr && connected_ && !setup_.enet->connected()) {
        lose("the connection to the host was lost");
    }
}

// A match is open from its Hello until its MatchOver Goodbye. Runs must continue exactly where the
// open match stands: with 120 polls held, the next PollRun must have firstPoll 120, and HashRun
// works the same with its frames. A Hello is refused while a match is open or kMaxMatchesAhead are
// queued, and a Goodbye is refused outside an open match. Only accepted messages count towards the
// receipts.
bool WatchSession::take(const net::Message& message) {
    if (const auto* refusal = std::get_if<net::Refusal>(&message)) {
        lose(refusal->text.empty() ? "the host refused to be watched" : refusal->text);
        return false;
    }
    const bool open = !incoming_.empty() && !incoming_.back().ended;
    if (const auto* hello = std::get_if<net::Hello>(&message)) {
        const std::optional<MatchSettings> settings = MatchSettings::decode(hello->settings);
        if (!hello->fromHost || !settings || open || incoming_.size() >= kMaxMatchesAhead) {
            lose("the host sent a match that cannot be watched");
            return false;
        }
        Incoming match;
        match.start = *hello;
        match.settings = *settings;
        incoming_.push_back(std::move(match));
    } else if (const auto* polls = std::get_if<net::PollRun>(&message)) {
        if (!open || polls->firstPoll != incoming_.back().left.size() ||
            buffered() + polls->left.size() > kMaxBufferedPolls) {
            lose("the host sent polls out of their order");
            return false;
        }
        Incoming& match = incoming_.back();
        match.left.insert(match.left.end(), polls->left.begin(), polls->left.end());
        match.right.insert(match.right.end(), polls->right.begin(), polls->right.end());
    } else if (const auto* hashes = std::get_if<net::HashRun>(&message)) {
        if (!open || hashes->firstFrame != incoming_.back().hashes.size() ||
            incoming_.back().hashes.size() + hashes->hashes.size() > kMaxBufferedPolls) {
            lose("the host sent states out of their order");
            return false;
        }
        Incoming& match = incoming_.back();
        match.hashes.insert(match.hashes.end(), hashes->hashes.begin(), hashes->hashes.end());
    } else if (const auto* goodbye = std::get_if<net::Goodbye>(&message);
               goodbye != nullptr && goodbye->reason == net::GoodbyeReason::MatchOver && open) {
        incoming_.back().ended = true;
    } else {
        lose("the host sent something a host never sends to a watcher");
        return false;
    }
    ++received_;
    return true;
}

// nextPoll_ indexes the front match only: with 100 polls in the front match, 50 in the next and
// nextPoll_ 30, this gives 120; std::min keeps the subtraction from wrapping.
std::size_t WatchSession::buffered() const {
    std::size_t total = 0;
    for (const Incoming& match : incoming_) {
        total += match.left.size();
    }
    return total - std::min(total, nextPoll_);
}

// service() runs first so that a Hello taken this frame starts its match at once. The per-match
// counters are reset before startSeededMatch() because the match's first poll reads index 0 of the
// front match. The journal path is numbered by matches_. False only once Alone.
bool WatchSession::menuFrame() {
    service();
    if (phase_ == Phase::Alone) {
        return false;
    }
    if (phase_ == Phase::Idle && !incoming_.empty()) {
        const Incoming& match = incoming_.front();
        nextPoll_ = 0;
        frame_ = 0;
        ownHashes_.clear();
        nextCompare_ = 0;
        escapeDown_ = false;
        escapeWasUp_ = false;
        lastHeardMs_ = now();
        phase_ = Phase::Match;
        notice_.clear();
        log("watching a match of the host's from its start");
        if (!setup_.journalPath.empty()) {
            std::string error;
            journal_ = MatchJournal::open(
                MatchJournal::pathFor(setup_.journalPath, matches_), setup_.version,
                setup_.packHash, match.start.seed, match.settings, setup_.replaceJournals,
                [this](const std::string& line) { say(line); }, error);
            if (journal_ == nullptr) {
                say("this match is not recorded: " + error);
            }
        }
        shell_->startSeededMatch(match.settings, match.start.seed);
        return true;
    }
    drawWaitingScreen(*shell_, connected_, std::nullopt);
    if (setup_.escapeLeaves) {
        drawWayLine(*shell_, "escape stops watching");
    }
    if (setup_.escapeLeaves && shell_->keyHit(DIK_ESCAPE)) {
        // This frame's Escape is spent here: the menu that comes back does not see it.
        lose("you have stopped watching");
    } else {
        shell_->offerExit();
    }
    return true;
}

// The journal records exactly what the game was given, a false answer included.
bool WatchSession::poll(const uint8_t local[256], bool ok, uint8_t state[256]) {
    const bool given = answer(local, ok, state);
    if (journal_ != nullptr) {
        journal_->poll(given, state);
    }
    return given;
}

// escapeWasUp_ needs one poll with Escape up since the match began, so an Escape still held from
// the intro does not stop the watching. When waitForPoll() fails, breakOff() has moved the phase
// to Ending, and the same call falls into the Ending branches below.
bool WatchSession::answer(const uint8_t local[256], bool ok, uint8_t state[256]) {
    if (phase_ == Phase::Match) {
        const bool escape = ok && (local[DIK_ESCAPE] & 0x80) != 0;
        // The one key of a watcher's own, pressed in the match (not one still held from the
        // intro it cut short): it stops watching.
        escapeWasUp_ = escapeWasUp_ || (ok && !escape);
        if (escape && escapeWasUp_) {
            breakOff("you have stopped watching");
        } else if (waitForPoll()) {
            const Incoming& match = incoming_.front();
            const net::KeyState keys =
                net::mergeSamples(match.left[nextPoll_], match.right[nextPoll_]);
            ++nextPoll_;
            std::copy(keys.begin(), keys.end(), state);
            return true;
        }
    }
    // Once the shell is back in its menu, the ended match is over: every key reads as up, so the
    // made-up Escape presses stop reaching the menu.
    if (phase_ == Phase::Ending && shell_->inMenu()) {
        std::fill(state, state + 256, 0);
        return true;
    }
    if (phase_ == Phase::Ending) {
        // As the players' session ends a broken-off match: Escape, let go, pressed again.
        escapeDown_ = !escapeDown_;
        std::fill(state, state + 256, 0);
        state[DIK_ESCAPE] = escapeDown_ ? 0x80 : 0;
        return true;
    }
    // Outside a match the local keys pass through: the intro and the Alone game are played from
    // this machine's keyboard.
    if (phase_ == Phase::Idle) {
        // Through the intro too the connection is looked after, or the host would give it up.
        const uint64_t t = now();
        if (t - lastServiceMs_ >= kServiceMs) {
            lastServiceMs_ = t;
            service();
        }
    }
    if (ok) {
        std::copy(local, local + 256, state);
    }
    return ok;
}

// Catch-up has two thresholds: it turns on with more than kBehindPolls waiting or another match
// queued, and turns off only at kLivePolls + 1 or fewer, so between 10 and 40 waiting the mode
// stays as it was. Level with the players, a poll is given only when more than 8 are waiting: with
// exactly 8 and the match not ended, it sleeps 1 ms and services again. The silence limit counts
// from the last message heard.
bool WatchSession::waitForPoll() {
    uint64_t lastPump = now();
    for (;;) {
        const Incoming& match = incoming_.front();
        const std::size_t available = match.left.size() - nextPoll_;
        if (available > kBehindPolls || incoming_.size() > 1) {
            setCatchingUp(true);
        } else if (available <= kLivePolls + 1) {
            setCatchingUp(false);
        }
        if (available > 0 && (catchingUp_ || match.ended || available > kLivePolls)) {
            return true;
        }
        const uint64_t t = now();
        if (t - lastHeardMs_ > setup_.silenceLimitMs) {
            lose("the host has gone silent");
            return false;
        }
        if (t - lastPump >= kWindowPumpMs) {
            lastPump = t;
            keys_->pump();
            shell_->checkStop();
        }
        machine_.clock->sleepMs(1);
        service();
        if (phase_ != Phase::Match) {
            return false;
        }
    }
}

// Acts only on a change. The "caught up" line is logged only when catch-up ends during a match, so
// calls made after the phase has changed leave no line.
void WatchSession::setCatchingUp(bool fast) {
    if (fast != catchingUp_) {
        catchingUp_ = fast;
        if (fast) {
            catchUpFromMs_ = now();
            catchUpFromFrame_ = frame_;
        } else if (phase_ == Phase::Match) {
            log("caught up with the players: " + std::to_string(frame_ - catchUpFromFrame_) +
                " frames in " + std::to_string(now() - catchUpFromMs_) + " ms");
        }
        if (setup_.catchUp != nullptr) {
            setup_.catchUp->setActive(fast);
        }
    }
}

// The front of ownHashes_ is frame nextCompare_; comparison runs as far as both sides have hashes.
// On a mismatch the hashes not yet compared stay queued, and breakOff() stops any further
// comparing. framesChecked_ adds up across matches.
void WatchSession::compareHashes() {
    const Incoming& match = incoming_.front();
    while (!ownHashes_.empty() && nextCompare_ < match.hashes.size()) {
        if (ownHashes_.front() != match.hashes[nextCompare_]) {
            outOfStepFrame_ = nextCompare_;
            breakOff("this program went out of step with the players at frame " +
                     std::to_string(nextCompare_));
            return;
        }
        ownHashes_.pop_front();
        ++nextCompare_;
        ++framesChecked_;
    }
}

// Choosing quit disconnects and goes Alone without a notice. In Ending the frames still go to the
// journal but are no longer compared or counted in frame_.
void WatchSession::frameEnded() {
    if (shell_->quitChosen() && phase_ != Phase::Alone) {
        if (setup_.enet != nullptr) {
            setup_.enet->disconnect();
        }
        phase_ = Phase::Alone;
    }
    if (phase_ == Phase::Match || phase_ == Phase::Ending) {
        const uint64_t hash = shell_->matchStateHash();
        if (journal_ != nullptr) {
            journal_->frame(hash);
        }
        if (phase_ == Phase::Match) {
            ownHashes_.push_back(hash);
            ++frame_;
            compareHashes();
        }
        if (shell_->inMenu()) {
            finishMatch();
        }
    }
}

// After a match played through, it waits up to silenceLimitMs for the host's MatchOver so the last
// hashes can still be compared; a broken-off match skips the wait.
void WatchSession::finishMatch() {
    if (phase_ == Phase::Match) {
        // The host's last states come with the end of its match, at most a frame behind
        // its last poll: the last frames are checked before the next match begins.
        const uint64_t since = now();
        while (phase_ == Phase::Match && !incoming_.front().ended &&
               now() - since <= setup_.silenceLimitMs) {
            machine_.clock->sleepMs(1);
            service();
            shell_->checkStop();
        }
        if (phase_ == Phase::Match) {
            compareHashes();
        }
    }
    ++matches_;
    if (journal_ != nullptr) {
        journal_->finish();
        journal_.reset();
    }
    lastSummary_ =
        "watched a match: " + std::to_string(frame_) + " frames, " +
        (outOfStepFrame_ ? "out of step at frame " + std::to_string(*outOfStepFrame_)
                         : std::to_string(nextCompare_) + " checked in step with the players");
    log(lastSummary_);
    // After a match played through, the next queued match becomes the front one; after a break-off
    // the rest of the queue is dropped and the watching ends.
    if (phase_ == Phase::Match) {
        incoming_.pop_front();
        nextPoll_ = 0;
        phase_ = Phase::Idle;
    } else {
        incoming_.clear();
        phase_ = Phase::Alone;
    }
    escapeDown_ = false;
    // Called after the phase has left Match, so catch-up is switched off here without a "caught
    // up" line.
    setCatchingUp(false);
}

void WatchSession::idleUntil(uint64_t /*deadline*/) {
    // What is left of the frame is slept; the host's messages are taken in once a frame.
    if (phase_ == Phase::Match) {
        service();
    }
}

// Disconnecting stops any more of the host's messages; answer() then ends the match with
// alternating Escape presses.
void WatchSession::breakOff(const std::string& message) {
    say(message);
    phase_ = Phase::Ending;
    escapeDown_ = false;
    setCatchingUp(false);
    connected_ = false;
    if (setup_.enet != nullptr) {
        setup_.enet->disconnect();
    }
}

// During a match the match has to be ended in the game, so this goes through breakOff(); in Ending
// the first reason given stands.
void WatchSession::lose(const std::string& message) {
    if (phase_ == Phase::Match) {
        breakOff(message);
        return;
    }
    if (phase_ == Phase::Ending) {
        return;  // already said why
    }
    say(message);
    connected_ = false;
    incoming_.clear();
    phase_ = Phase::Alone;
    if (setup_.enet != nullptr) {
        setup_.enet->disconnect();
    }
}

// The status line says "catching up" for as long as the game runs fast, whether or not a notice
// shows.
void WatchSession::drawOverlay() {
    if (!notice_.empty() && !noticeUntilMs_) {
        noticeUntilMs_ = now() + kNoticeMs;
    }
    const bool noticeShowing = !notice_.empty() && noticeUntilMs_ && now() < *noticeUntilMs_;
    drawStatus(*shell_, catchingUp_ ? "catching up with the players" : std::string(),
               noticeShowing ? notice_ : std::string());
}

}  // namespace netplay
