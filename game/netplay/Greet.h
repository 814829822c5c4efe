// The one greeting routine of both sides: the host's at "start!", the joiner's when the
// host's greeting has arrived. It blocks until the greeting is agreed, refused or has timed
// out, resting a millisecond between tries and ending the program if asked to meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/net/Messages.h"
#include "platform/Platform.h"

class GameShell;

namespace netplay {

class Pushback;

struct Greeted {
    bool agreed = false;
    net::Hello theirs;    // the other side's greeting, once agreed
    std::string message;  // why not, when not agreed
};

// `now` reads milliseconds; stale match traffic on `link` is passed over from here on.
Greeted greet(Pushback& link, const net::Hello& mine, const std::function<uint64_t()>& now,
              uint32_t timeoutMs, platform::Clock& clock, GameShell& shell);

}  // namespace netplay
