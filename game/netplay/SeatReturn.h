// The joiner's way back into a match after its program went down: the seat kept on disk while
// a match is played (SeatFile), the request for it when the program is started again (Reseat),
// and then the host's record of the match so far, played from its start and checked frame by
// frame against the record's states, fast (CatchUp) until the lockstep takes the polls over.
// The session decides when each step happens; this keeps what they need between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/Lockstep.h"
#include "engine/net/Messages.h"
#include "engine/net/Transport.h"
#include "game/netplay/MatchStream.h"
#include "game/netplay/Reseat.h"

namespace netplay {

class CatchUp;

class SeatReturn final {
public:
    // What a frame's state is to the record.
    enum class Frame {
        Unchecked,  // past the record: the lockstep compares it with the host's
        Agrees,     // the host checked it already
        Differs,    // this program went out of step with the match so far
    };
    // One poll while the match so far is played.
    enum class Poll {
        Played,    // the record's next poll is in the state
        CaughtUp,  // the record is played: this poll and those after are the lockstep's
        Ended,     // the lockstep ended meanwhile
    };

    // `seatFile` is where the seat is kept ("": nowhere) and `joinedAs` the host as it was
    // given, which a kept seat must name; `catchUp` (not owned, may be null) runs the game fast
    // while the match so far is played; `now` gives real milliseconds.
    SeatReturn(std::string seatFile, std::string joinedAs, CatchUp* catchUp,
               std::function<uint64_t()> now, std::function<void(const std::string&)> log);
    SeatReturn(const SeatReturn&) = delete;
    SeatReturn& operator=(const SeatReturn&) = delete;

    // Started again: looks for a seat kept for this host and, when there is one, asks for it
    // over `link` (which must outlive the asking). False when there is nothing to ask for; a
    // kept seat that cannot be used is logged and passed over.
    bool askIfKept(net::Transport& link);
    bool asking() const { return reseat_ != nullptr; }
    // One look at the link while asking.
    Reseat::Status ask() { return reseat_->step(); }
    // Why the seat was not given back, after ask() said Failed.
    const std::string& failure() const { return reseat_->failure(); }
    // No seat will come: the asking ends and the kept seat is removed.
    void giveUp();
    // After ask() said Seated: the host's record of the match so far, now this program's to
    // play, and the seat's secret it was taken with.
    const MatchStream& takeRecord();
    const net::SeatSecret& secret() const { return keptSecret_; }

    // The record is played from its first poll; its frames are checked against its states.
    void startReplay();
    // The game runs fast while there are polls to play (once the match is set up).
    void hurry();
    bool replaying() const { return replaying_; }
    // Where the lockstep begins: the record's end while replaying, else the match's start.
    uint32_t firstPoll() const;
    uint32_t firstFrame() const;
    // One poll while replaying: the record's next merged poll goes into `state`. Meanwhile
    // `lockstep` is pumped, so that the host hears from this program.
    Poll replay(net::Lockstep& lockstep, uint8_t state[256]);
    Frame check(uint32_t frame, uint64_t hash) const;
    // The match broke off: the rest is played at the usual pace.
    void stopReplay();

    // The joiner's seat in the match `match`, kept on disk for a restart (nothing happens
    // without a place for it); a failure to write is logged.
    void keep(uint32_t match, const net::SeatSecret& secret);
    // The seat this program kept is removed: nothing to come back to.
    void forget();
    // The match is over, ended or broken off.
    void matchEnded();

private:
    std::string seatFile_;
    std::string joinedAs_;
    CatchUp* catchUp_;
    std::function<uint64_t()> now_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<Reseat> reseat_;  // while the seat is asked for
    net::SeatSecret keptSecret_{};    // the seat asked for
    MatchStream record_;              // the match so far, as the host sent it
    bool replaying_ = false;          // record_'s polls are played
    std::size_t replayed_ = 0;        // of those, played
    std::size_t checkedFrames_ = 0;   // frames checked against record_, not the lockstep
    uint64_t lastPumpMs_ = 0;
    uint64_t replayFromMs_ = 0;  // when the seat was taken again
    bool seatKept_ = false;      // the seat file is written
};

}  // namespace netplay
