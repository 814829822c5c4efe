/*
 * Carries a joiner's state through taking its seat again. askIfKept reads the seat file and starts
 * a Reseat, ask() drives it, and takeRecord moves the host's record out and ends the asking.
 * startReplay then feeds the record's polls, one per call to replay(), until none are left;
 * meanwhile check() judges frames below the record's frame count by the record's hashes. keep()
 * writes the seat file when a match begins, and forget() removes it only if this run wrote it.
 */
#include "game/netplay/SeatReturn.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/net/KeySamples.h"
#include "game/netplay/CatchUp.h"
#include "game/netplay/SeatFile.h"

namespace netplay {

namespace {
// While the match so far is played, the lockstep answers the host at least this often.
constexpr uint32_t kReplayPumpMs = 10;
}  // namespace

SeatReturn::SeatReturn(std::string seatFile, std::string joinedAs, CatchUp* catchUp,
                       std::function<uint64_t()> now, std::function<void(const std::string&)> log)
    : seatFile_(std::move(seatFile)),
      joinedAs_(std::move(joinedAs)),
      catchUp_(catchUp),
      now_(std::move(now)),
      log_(std::move(log)) {}

bool SeatReturn::askIfKept(net::Transport& link) {
    if (seatFile_.empty() || joinedAs_.empty()) {
        return false;
    }
    std::string note;
    const std::optional<seatfile::Seat> kept = seatfile::load(seatFile_, joinedAs_, note);
    if (!kept) {
        if (!note.empty()) {
            log_(note);
        }
        return false;
    }
    // Kept here because reseat_ is destroyed by takeRecord and giveUp, while secret() is still
    // read after takeRecord.
    keptSecret_ = kept->secret;
    reseat_ = std::make_unique<Reseat>(link, kept->match, kept->secret, now_);
    return true;
}

void SeatReturn::giveUp() {
    reseat_.reset();
    seatfile::remove(seatFile_);
}

const MatchStream& SeatReturn::takeRecord() {
    // Needs reseat_ to exist (asking() true): the stream is copied out before the Reseat holding
    // it is destroyed.
    record_ = reseat_->stream();
    reseat_.reset();
    return record_;
}

void SeatReturn::startReplay() {
    replaying_ = true;
    replayed_ = 0;
    // Only frames the host recorded can be checked against the record; later frames go to the
    // lockstep's hash comparison.
    checkedFrames_ = record_.frames();
    replayFromMs_ = now_();
    log_("the seat is taken again: playing the " + std::to_string(record_.polls()) +
         " polls of the match so far");
}

void SeatReturn::hurry() {
    if (catchUp_ != nullptr && record_.polls() > 0) {
        catchUp_->setActive(true);
    }
}

uint32_t SeatReturn::firstPoll() const {
    return replaying_ ? static_cast<uint32_t>(record_.polls()) : 0;
}

uint32_t SeatReturn::firstFrame() const {
    return replaying_ ? static_cast<uint32_t>(record_.frames()) : 0;
}

SeatReturn::Poll SeatReturn::replay(net::Lockstep& lockstep, uint8_t state[256]) {
    // With a record of 300 polls, 300 calls return Played; the 301st returns CaughtUp, and that
    // poll is the lockstep's.
    if (replayed_ >= record_.polls()) {
        replaying_ = false;
        if (catchUp_ != nullptr) {
            catchUp_->setActive(false);
        }
        log_("caught up with the match: back in the seat at poll " + std::to_string(replayed_) +
             ", " + std::to_string(now_() - replayFromMs_) + " ms after taking it");
        return Poll::CaughtUp;
    }
    const uint64_t t = now_();
    // lastPumpMs_ starts at 0, so the first call pumps; after that it pumps at most once per 10 ms
    // of real time, however fast the game runs.
    if (t - lastPumpMs_ >= kReplayPumpMs) {
        lastPumpMs_ = t;
        lockstep.pump();
        if (lockstep.ended()) {
            return Poll::Ended;
        }
    }
    const net::KeyState keys = net::mergeSamples(record_.left(replayed_), record_.right(replayed_));
    ++replayed_;
    std::copy(keys.begin(), keys.end(), state);
    return Poll::Played;
}

SeatReturn::Frame SeatReturn::check(uint32_t frame, uint64_t hash) const {
    if (frame >= checkedFrames_) {
        return Frame::Unchecked;
    }
    return hash == record_.hash(frame) ? Frame::Agrees : Frame::Differs;
}

void SeatReturn::stopReplay() {
    if (replaying_ && catchUp_ != nullptr) {
        catchUp_->setActive(false);
    }
    replaying_ = false;
}

void SeatReturn::keep(uint32_t match, const net::SeatSecret& secret) {
    if (seatFile_.empty() || joinedAs_.empty()) {
        return;
    }
    std::string error;
    // seatKept_ remembers whether this run wrote the file, so forget() removes only a file written
    // here.
    seatKept_ = seatfile::save(seatFile_, seatfile::Seat{joinedAs_, match, secret}, error);
    if (!seatKept_) {
        log_("the seat is not kept for a restart: " + error);
    }
}

void SeatReturn::forget() {
    if (seatKept_) {
        seatfile::remove(seatFile_);
        seatKept_ = false;
    }
}

void SeatReturn::matchEnded() {
    forget();
    stopReplay();
    // Zero makes check() return Unchecked for every frame of the next match.
    checkedFrames_ = 0;
}

}  // namespace netplay
