#include "game/netplay/Session.h"

#include <algorithm>
#include <random>
#include <utility>

#include "engine/net/LocalAddresses.h"
#include "game/GameShell.h"
#include "game/netplay/CatchUp.h"
#include "game/netplay/ClockMs.h"
#include "game/netplay/Greet.h"
#include "game/netplay/LanAnnounce.h"
#include "game/netplay/LanPicker.h"
#include "game/netplay/MatchFinder.h"
#include "game/netplay/Reseat.h"
#include "game/netplay/Screens.h"
#include "game/netplay/SessionKeyboard.h"
#include "platform/KeyCodes.h"

namespace netplay {

namespace {
constexpr uint32_t kNoticeMs = 8000;
// Between matches the connection is looked after at most this often from the key polls.
constexpr uint32_t kServiceMs = 10;

net::SeatSecret newSecret() {
    // The system's entropy source (getrandom on Linux), not a seeded generator.
    std::random_device source;
    net::SeatSecret secret{};
    for (std::size_t i = 0; i < secret.size(); i += 4) {
        const uint32_t word = source();
        for (std::size_t b = 0; b < 4 && i + b < secret.size(); ++b) {
            secret[i + b] = static_cast<uint8_t>(word >> (8 * b));
        }
    }
    return secret;
}
}  // namespace

Session::Session(Setup setup, platform::Platform& machine)
    : setup_(std::move(setup)),
      machine_(machine),
      connection_(
          *setup_.transport, setup_.enet, setup_.hosting,
          net::Presence{net::kProtocolVersion, setup_.version, setup_.packHash, false},
          [this](const std::string& text) { say(text); },
          [this](const std::string& text) { log(text); }),
      seatReturn_(
          setup_.seatFile, setup_.joinedAs, setup_.catchUp, [this] { return now(); },
          [this](const std::string& text) { log(text); }) {
    if (setup_.hosting && setup_.enet != nullptr) {
        // What a friend on the same network types; a line has room for two.
        addresses_ = net::localAddresses();
        addresses_.resize(std::min<std::size_t>(addresses_.size(), 2));
    }
    if (setup_.matchServer && setup_.enet != nullptr) {
        finder_ = std::make_unique<MatchFinder>(
            *setup_.enet, *setup_.matchServer, setup_.code, [this] { return now(); },
            [this](const std::string& text) { say(text); },
            [this](const std::string& text) { log(text); }, setup_.rendezvousTiming);
    }
    const auto logLine = [this](const std::string& text) { log(text); };
    if (setup_.hosting && setup_.enet != nullptr && setup_.lanPort != 0) {
        announce_ = std::make_unique<LanAnnounce>(setup_.port, setup_.lanPort, logLine);
    }
    if (!setup_.hosting && setup_.browse && setup_.enet != nullptr) {
        std::string error;
        picker_ = LanPicker::open(setup_.lanTargets, error);
        if (picker_ == nullptr) {
            // With no way to look and no address, there is nobody to wait for.
            say(error);
            phase_ = Phase::Alone;
        }
    }
    if (setup_.hosting && setup_.watcherLinks != nullptr) {
        watchers_ = std::make_unique<Watchers>(
            *setup_.watcherLinks,
            net::Presence{net::kProtocolVersion, setup_.version, setup_.packHash, false},
            [this] { return now(); }, [this](const std::string& text) { log(text); });
    }
    if (!setup_.hosting && phase_ != Phase::Alone && seatReturn_.askIfKept(connection_.link())) {
        if (finder_ != nullptr) {
            finder_->keepTrying(Reseat::kGiveUpMs);
        }
        log("taking the seat in the match with " + setup_.joinedAs + " again");
    }
}

Session::~Session() {
    journal_.reset();  // abandoned: the program ends in the middle of a match
    if (lockstep_ != nullptr && phase_ == Phase::Match) {
        lockstep_->leave(net::GoodbyeReason::Quit);
    }
    if (setup_.enet != nullptr) {
        setup_.enet->disconnect();
    }
    seatReturn_.forget();  // the match is left: nothing to come back to
    // The machine gets its own keyboard back.
    giveKeyboardBack(machine_, keys_);
}

void Session::attach(GameShell& shell) {
    shell_ = &shell;
    keys_ = takeKeyboard(machine_, [this](const uint8_t local[256], bool ok, uint8_t state[256]) {
        return poll(local, ok, state);
    });
    shell.addObserver(*this);
}

bool Session::detach() {
    if (shell_ == nullptr) {
        return true;
    }
    if (!giveKeyboardBack(machine_, keys_)) {
        return false;
    }
    shell_->removeObserver(*this);
    shell_ = nullptr;
    return true;
}

uint64_t Session::now() const {
    // Timeouts run on real time, also while the game's clock runs fast.
    return setup_.catchUp != nullptr ? setup_.catchUp->realMs() : clockMs(*machine_.clock);
}

void Session::say(const std::string& text) {
    notice_ = text;
    noticeUntilMs_.reset();  // its time runs once it is drawn where it is read
    log(text);
}

void Session::log(const std::string& text) {
    if (setup_.report) {
        setup_.report(text);
    }
}

std::string Session::matchCode() const {
    return finder_ != nullptr ? finder_->code() : std::string();
}

std::string Session::path() const {
    return finder_ != nullptr ? finder_->path() : picked_;
}

std::string Session::statusLine() const {
    const bool connected = connection_.connected();
    const std::string code = matchCode();
    if (setup_.hosting && !code.empty()) {
        if (!connected) {
            return "waiting for the other player, match code " + code;
        }
        const std::string how = path().empty() ? "" : " (" + path() + ")";
        return (connection_.joinerWaiting() ? "the other player is connected"
                                            : "the other player is connected, still in the intro") +
               how;
    }
    if (setup_.hosting) {
        if (!connected && addresses_.empty()) {
            return "waiting for the other player on port " + std::to_string(setup_.port);
        }
        if (!connected) {
            std::string where;
            for (const std::string& address : addresses_) {
                where +=
                    (where.empty() ? "" : " or ") + address + ":" + std::to_string(setup_.port);
            }
            return "waiting for the other player at " + where;
        }
        return connection_.joinerWaiting() ? "the other player is connected"
                                           : "the other player is connected, still in the intro";
    }
    if (phase_ == Phase::Alone) {
        return "";
    }
    return connected ? "" : "connecting to the host";
}

void Session::service() {
    if (phase_ == Phase::Alone || seatReturn_.asking()) {
        return;  // a joiner asking for its seat reads the link itself
    }
    if (finder_ != nullptr && !finder_->poll(connection_.connected())) {
        phase_ = Phase::Alone;
        return;
    }
    if (!connection_.service()) {
        phase_ = Phase::Alone;
        return;
    }
    if (watchers_ != nullptr) {
        watchers_->service();
        watchers_->send();
    }
    if (setup_.hosting && !leftChosen_ && shell_->menuSettings()) {
        // The host's left player is the one at its keyboard, unless they choose otherwise.
        shell_->setMenuLeftHuman();
        leftChosen_ = true;
    }
    if (announce_ != nullptr) {
        announce_->poll(now(), shell_->menuSettings(), connection_.connected());
    }
    shell_->showRightRemote(setup_.hosting && connection_.connected());
    connection_.sendPresence(waitingScreen_);
    if (phase_ == Phase::Idle) {
        if (const std::optional<MatchSettings> settings = shell_->menuSettings()) {
            connection_.sendLobby(*settings);
        }
    }
}

void Session::keepRoom() {
    if (setup_.hosting && finder_ != nullptr && phase_ == Phase::Match) {
        // The match holds the seat for its player while the connection is away: the room's
        // code brings the player back.
        finder_->poll(connection_.connected() || pause_ != nullptr);
    }
}

RestOnTraffic Session::restOnTraffic() const {
    if (setup_.enet == nullptr) {
        return {};
    }
    return [enet = setup_.enet](uint32_t ms) { return enet->waitForTraffic(ms); };
}

net::Hello Session::greeting() const {
    net::Hello mine;
    mine.fromHost = setup_.hosting;
    mine.version = setup_.version;
    mine.packHash = setup_.packHash;
    return mine;
}

bool Session::menuFrame() {
    waitingScreen_ = !setup_.hosting;
    if (seatReturn_.asking() && phase_ == Phase::Idle && reseatFrame()) {
        return true;
    }
    service();
    if (setup_.hosting || phase_ != Phase::Idle) {
        return false;
    }
    if (connection_.helloWaiting()) {
        connection_.takeHello();
        const Greeted greeted = greet(
            connection_.link(), greeting(), [this] { return now(); }, setup_.handshakeTimeoutMs,
            *machine_.clock, *shell_, restOnTraffic());
        if (greeted.agreed) {
            const std::optional<MatchSettings> settings =
                MatchSettings::decode(greeted.theirs.settings);
            if (!settings) {
                say("the host sent settings that cannot be read");
                connection_.disconnect();
                phase_ = Phase::Alone;
                return false;
            }
            seat_ = connection_.seat();
            beginMatch(greeted.theirs.seed, false, *settings);
            shell_->startSeededMatch(*settings, greeted.theirs.seed);
            return true;
        }
        say(greeted.message);
    }
    if (picker_ != nullptr) {
        picker_->poll(now());
        if (const std::optional<net::LanSearch::Host> host = picker_->takeChoice()) {
            picker_.reset();
            setup_.enet->connect(host->game);
            picked_ = "local network";
            log("joining " + host->name + " at " + net::toString(host->game));
        } else {
            picker_->draw(*shell_);
            shell_->offerExit();
            return true;
        }
    }
    // The joining side before a match: sky and sea, and what it waits for.
    drawWaitingScreen(*shell_, connection_.connected(), connection_.hostSettings());
    if (finder_ != nullptr) {
        drawWayLine(*shell_, connection_.connected() && !path().empty()
                                 ? "connection " + path()
                                 : "looking for match " + matchCode());
    }
    shell_->offerExit();
    return true;
}

bool Session::startChosen() {
    service();
    if (!setup_.hosting || !connection_.connected()) {
        return false;  // a local match
    }
    if (!connection_.joinerWaiting()) {
        // A greeting now would go unanswered, and be found long after it was given up.
        say("the other player is still in the intro");
        return true;
    }
    // The right side is the other player's; both play the settings as they travel.
    MatchSettings settings = shell_->menuSettings().value_or(MatchSettings{}).clamped();
    settings.rightComputer = false;
    net::Hello mine = greeting();
    mine.seed = setup_.newSeed ? setup_.newSeed() : 0;
    mine.settings = settings.encode();
    // The seat's secret goes first, to the joiner alone: with it, and only with it, a program
    // takes the joiner's seat again after the connection went.
    const net::SeatSecret secret = newSecret();
    connection_.link().send(net::encode(net::Seat{secret}));
    connection_.link().flush();
    const Greeted greeted = greet(
        connection_.link(), mine, [this] { return now(); }, setup_.handshakeTimeoutMs,
        *machine_.clock, *shell_, restOnTraffic());
    if (!greeted.agreed) {
        say(greeted.message);
        connection_.checkStillConnected();
        shell_->showRightRemote(connection_.connected());
        return true;  // the menu stays
    }
    seat_ = secret;
    beginMatch(mine.seed, true, settings);
    shell_->startSeededMatch(settings, mine.seed);
    return true;
}

bool Session::reseatFrame() {
    // By a code, the host is found first; the seat is asked for once connected.
    if (finder_ != nullptr && !finder_->poll(setup_.enet->connected())) {
        seatReturn_.giveUp();
        phase_ = Phase::Alone;
        return false;
    }
    switch (seatReturn_.ask()) {
        case Reseat::Status::Asking:
            drawWaitingScreen(*shell_, false, std::nullopt);
            drawWayLine(*shell_, "taking the seat in the match again");
            shell_->offerExit();
            return true;
        case Reseat::Status::Seated:
            takeSeatAgain();
            return true;
        case Reseat::Status::Failed:
            break;
    }
    say("the seat in the match was not given back: " + seatReturn_.failure());
    seatReturn_.giveUp();
    // As any joiner from here: the host is called again and greets for its next match.
    if (!connection_.link().redial()) {
        phase_ = Phase::Alone;
    }
    return false;
}

void Session::takeSeatAgain() {
    const MatchStream& record = seatReturn_.takeRecord();
    const std::optional<MatchSettings> settings = MatchSettings::decode(record.start().settings);
    if (!settings) {
        say("the host sent settings that cannot be read");
        connection_.disconnect();
        phase_ = Phase::Alone;
        return;
    }
    const uint32_t seed = record.start().seed;
    connection_.rejoined();
    seat_ = seatReturn_.secret();
    seatReturn_.startReplay();
    beginMatch(seed, false, *settings);
    seatReturn_.hurry();
    shell_->startSeededMatch(*settings, seed);
}

void Session::beginMatch(uint32_t seed, bool asHost, const MatchSettings& settings) {
    connection_.link().skipStale = false;
    net::LockstepConfig config = setup_.config;
    config.match = seed;
    config.pollMs = static_cast<uint32_t>(shell_->framePeriodMs());
    // Without a seat's secret there is no way back into the match: it ends as the link does.
    config.resumable = seat_.has_value();
    // A joiner started again goes on where the host holds the match.
    config.firstPoll = seatReturn_.firstPoll();
    config.firstFrame = seatReturn_.firstFrame();
    lockstep_ = std::make_unique<net::Lockstep>(
        asHost ? net::kLeft : net::kRight, connection_.link(), [this] { return now(); }, config);
    polls_ = std::make_unique<LockstepPolls>(
        *lockstep_, *machine_.clock, *shell_, [this] { keys_->pump(); },
        setup_.config.silenceLimitMs);
    polls_->restOnTraffic(restOnTraffic());
    if (seat_) {
        MatchPause::Parts parts;
        parts.hosting = asHost;
        parts.match = seed;
        parts.secret = *seat_;
        parts.now = [this] { return now(); };
        parts.escapeHeld = [this] { return keys_->held(DIK_ESCAPE); };
        parts.hangUp = [this] { connection_.disconnect(); };
        parts.rejoined = [this] { connection_.rejoined(); };
        parts.sendMatch = [this](net::Transport& link) {
            // The record must end exactly where the lockstep waits, or the new program would
            // take up the match somewhere else.
            if (!recordable_ || record_.polls() != lockstep_->poll() ||
                record_.frames() != frame_) {
                return false;
            }
            record_.sendTo(link);
            return true;
        };
        parts.log = [this](const std::string& text) { log(text); };
        pause_ = std::make_unique<MatchPause>(connection_.link(), *shell_, std::move(parts));
        polls_->whileInterrupted([this] {
            keepRoom();
            return pause_->step(*lockstep_);
        });
    }
    if (asHost) {
        net::Hello start = greeting();
        start.seed = seed;
        start.settings = settings.encode();
        record_.begin(start);
        recordable_ = true;
    }
    if (!setup_.hosting && seat_) {
        seatReturn_.keep(seed, *seat_);
    }
    frame_ = 0;
    report_.start();
    escapeDown_ = false;
    notice_.clear();
    phase_ = Phase::Match;
    shell_->namePausers(true);
    if (watchers_ != nullptr) {
        watchers_->matchStarted(seed, settings);
        streaming_ = true;
    }
    if (!setup_.journalPath.empty()) {
        std::string error;
        journal_ = MatchJournal::open(
            MatchJournal::pathFor(setup_.journalPath, matches_), setup_.version, setup_.packHash,
            seed, settings, setup_.replaceJournals, [this](const std::string& line) { say(line); },
            error);
        if (journal_ == nullptr) {
            say("this match is not recorded: " + error);
        }
    }
}

bool Session::poll(const uint8_t local[256], bool ok, uint8_t state[256]) {
    const bool given = answer(local, ok, state);
    if (setup_.hosting && phase_ == Phase::Match && given && recordable_) {
        recordable_ = record_.poll(state);
    }
    // The journal is open from the match's start to the menu's return: every poll between.
    if (journal_ != nullptr) {
        journal_->poll(given, state);
    }
    if (streaming_) {
        watchers_->poll(state);
    }
    return given;
}

bool Session::answer(const uint8_t local[256], bool ok, uint8_t state[256]) {
    if (phase_ == Phase::Match && seatReturn_.replaying()) {
        switch (seatReturn_.replay(*lockstep_, state)) {
            case SeatReturn::Poll::Played:
                return true;
            case SeatReturn::Poll::Ended:
                breakOff(lockstep_->endMessage());
                break;
            case SeatReturn::Poll::CaughtUp:
                break;
        }
    }
    if (phase_ == Phase::Match) {
        if (polls_->poll(local, ok, state) == LockstepPolls::Result::Ready) {
            return true;
        }
        breakOff(polls_->endMessage());
    }
    if (phase_ == Phase::Ending && shell_->inMenu()) {
        std::fill(state, state + 256, 0);  // the menu is back: nothing held into it
        return true;
    }
    if (phase_ == Phase::Ending) {
        // Escape, let go and pressed again: it ends the phase intro, the match and the end
        // screen wherever the game is, and nothing local interferes until the menu is back.
        escapeDown_ = !escapeDown_;
        std::fill(state, state + 256, 0);
        state[DIK_ESCAPE] = escapeDown_ ? 0x80 : 0;
        return true;
    }
    if (phase_ == Phase::Idle) {
        // Between matches (and in the intro) the connection is looked after at every poll as
        // well, so that a player can join while the other program still shows its intro.
        const uint64_t t = now();
        if (t - lastServiceMs_ >= kServiceMs) {
            lastServiceMs_ = t;
            service();
        }
    }
    if (ok && picker_ != nullptr) {
        picker_->keys(local);
    }
    if (ok) {
        std::copy(local, local + 256, state);
    }
    return ok;
}

void Session::idleUntil(uint64_t deadline) {
    // Outside a match the frames look after the connection often enough, and the frame timer
    // sleeps the rest in one go: waiting on the socket here would add a wake-up a frame.
    if (phase_ == Phase::Match && polls_ != nullptr) {
        polls_->idleUntil(deadline);
    }
}

void Session::breakOff(const std::string& message) {
    say(message);
    seatReturn_.stopReplay();
    phase_ = Phase::Ending;
    escapeDown_ = false;
    // Whatever ended it, this connection has no more matches in it; a host listens again.
    connection_.disconnect();
    shell_->showRightRemote(false);
}

void Session::frameEnded() {
    if (shell_->quitChosen() && phase_ != Phase::Alone && !quitTold_) {
        // The closing pictures take seconds: the other program hears of it now.
        quitTold_ = true;
        if (lockstep_ != nullptr && phase_ == Phase::Match) {
            lockstep_->leave(net::GoodbyeReason::Quit);
        }
        connection_.disconnect();
    }
    if (phase_ == Phase::Match) {
        keepRoom();
        report_.frameEnded(now(), *lockstep_);
        const uint64_t hash = shell_->matchStateHash();
        if (journal_ != nullptr) {
            journal_->frame(hash);
        }
        if (streaming_) {
            watchers_->frame(hash);
        }
        if (setup_.hosting) {
            record_.frame(hash);
        }
        switch (seatReturn_.check(frame_, hash)) {
            case SeatReturn::Frame::Differs:
                breakOff("this program went out of step with the match so far at frame " +
                         std::to_string(frame_));
                break;
            case SeatReturn::Frame::Agrees:
                ++frame_;  // the host has checked it already; the lockstep compares from here on
                break;
            case SeatReturn::Frame::Unchecked:
                lockstep_->submitHash(frame_++, hash);
                break;
        }
        if (phase_ == Phase::Match) {
            lockstep_->pump();
            if (lockstep_->ended()) {
                breakOff(lockstep_->endMessage());
            }
        }
    } else if (phase_ == Phase::Ending && (journal_ != nullptr || streaming_)) {
        const uint64_t hash = shell_->matchStateHash();
        if (journal_ != nullptr) {
            journal_->frame(hash);
        }
        if (streaming_) {
            watchers_->frame(hash);
        }
    }
    if ((phase_ == Phase::Match || phase_ == Phase::Ending) && shell_->inMenu()) {
        finishMatch();
    }
    if (watchers_ != nullptr && phase_ != Phase::Idle) {
        // In the menu the connection's service looks after them.
        watchers_->service();
        watchers_->send();
    }
}

void Session::finishMatch() {
    ++matches_;
    lastSummary_ = report_.line(*lockstep_, shell_->lastScores(), setup_.enet);
    if (!path().empty()) {
        lastSummary_ += ", connection " + path();
    }
    if (journal_ != nullptr) {
        journal_->finish();
        journal_.reset();
    }
    if (streaming_) {
        watchers_->matchEnded();
        streaming_ = false;
    }
    if (setup_.report) {
        setup_.report(lastSummary_);
    }
    const bool broken = phase_ == Phase::Ending;
    // A match that ended normally ends quietly: the other side has played the same polls and
    // ends at the same frame, and a goodbye could reach it before its own last input.
    polls_.reset();
    pause_.reset();
    seat_.reset();
    seatReturn_.matchEnded();
    recordable_ = false;
    if (std::optional<net::TransportEvent> greeting = lockstep_->takeGreeting()) {
        connection_.link().putBack(std::move(*greeting));
    }
    lockstep_.reset();
    shell_->namePausers(false);
    connection_.link().skipStale = true;
    phase_ = broken && !setup_.hosting ? Phase::Alone : Phase::Idle;
    escapeDown_ = false;
}

void Session::drawOverlay() {
    const bool betweenMatches = phase_ == Phase::Idle || phase_ == Phase::Alone;
    // A notice given while the intro plays is kept for the menu (or the waiting screen),
    // where it is read.
    const bool readable = phase_ == Phase::Match || shell_->menuSettings().has_value();
    if (!notice_.empty() && readable && !noticeUntilMs_) {
        noticeUntilMs_ = now() + kNoticeMs;
    }
    const bool noticeShowing = !notice_.empty() && noticeUntilMs_ && now() < *noticeUntilMs_;
    drawStatus(*shell_, betweenMatches && shell_->inMenu() ? statusLine() : std::string(),
               noticeShowing ? notice_ : std::string());
}

}  // namespace netplay
