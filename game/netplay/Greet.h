// The one greeting routine of both sides: the host's at "start!", the joiner's when the
// host's greeting has arrived. It blocks until the greeting is agreed, refused or has timed
// out, resting between tries until something arrives and ending the program if asked to
// meanwhile.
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

// Waits up to the given milliseconds for something to arrive on the link (the real
// transport's waitForTraffic); true when something did.
using RestOnTraffic = std::function<bool(uint32_t)>;

// `now` reads milliseconds; stale match traffic on `link` is passed over from here on.
// Between tries it rests on `rest` when given, else it sleeps a millisecond on `clock`.
Greeted greet(Pushback& link, const net::Hello& mine, const std::function<uint64_t()>& now,
              uint32_t timeoutMs, platform::Clock& clock, GameShell& shell,
              const RestOnTraffic& rest = {});

}  // namespace netplay
