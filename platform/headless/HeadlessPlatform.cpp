/*
 * Implements the scripted devices of the headless back end. Time exists only in HeadlessClock's
 * ticks: sleeps and advances move it, and the keyboard and stop requests read it through
 * elapsedMs. A key change or stop scheduled for a virtual millisecond therefore takes effect at
 * the first read after the clock reaches it. The display copies each accepted page and counts
 * calls. makeHeadlessParts wires the pieces together and passes their ownership to the Platform,
 * keeping typed pointers to them.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

void HeadlessClock::sleepMs(int32_t ms) {
    if (recordSleeps) {
        sleeps.push_back(ms);
    }
    if (ms > 0) {
        advanceMs(ms);
    }
}

void HeadlessClock::sleepUntil(uint64_t deadline) {
    // A deadline at or before now neither moves the clock nor counts as a sleep.
    if (deadline <= ticks) {
        return;
    }
    if (recordSleeps) {
        // The wait is rounded up to whole ms: at the default 1000 ticks per ms, a wait of 1500
        // ticks is recorded as 2.
        const uint64_t ticksPerMs = frequencyValue / 1000;
        sleeps.push_back(static_cast<int32_t>((deadline - ticks + ticksPerMs - 1) / ticksPerMs));
    }
    ticks = deadline;
}

void HeadlessClock::advanceMs(int64_t ms) {
    if (ms > 0) {
        // Uses the fixed kTicksPerSecond, so 1 ms is always 1000 ticks, whatever frequencyValue
        // reports.
        ticks += static_cast<uint64_t>(ms) * (kTicksPerSecond / 1000);
    }
}

int32_t HeadlessDisplay::open(const WindowSpec& windowSpec, std::string& error) {
    ++openCalls;
    lastSpec = windowSpec;
    // A refused open still records the call and the spec, but leaves isOpen and fullScreen as they
    // were.
    if (openResult != kOk) {
        error = "headless display told to refuse opening";
        return openResult;
    }
    isOpen = true;
    fullScreen = windowSpec.fullScreen;
    return kOk;
}

int32_t HeadlessDisplay::setMode(int width, int height, int depth) {
    modes.push_back({width, height, depth});
    return modeResult;
}

void HeadlessDisplay::clientSize(int& width, int& height) const {
    width = clientWidth;
    height = clientHeight;
}

int32_t HeadlessDisplay::present(const uint16_t* pixels, int width, int height, int pitchBytes) {
    ++presentCalls;
    // The forced results come first, in this order. Neither copies the page or counts it as shown.
    if (stillDrawingLeft > 0) {
        --stillDrawingLeft;
        return kStillDrawing;
    }
    if (loseNext) {
        loseNext = false;
        return kSurfaceLost;
    }
    // The pitch must hold a whole row of 2-byte pixels: a 320-wide page needs pitchBytes of at
    // least 640.
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes < width * 2) {
        return kGenericError;
    }
    pageWidth = width;
    pageHeight = height;
    lastPage.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto* row = reinterpret_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        // Rows are packed tightly, so any padding beyond width pixels in the source pitch is
        // dropped.
        std::memcpy(lastPage.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                    row + static_cast<size_t>(y) * static_cast<size_t>(pitchBytes),
                    static_cast<size_t>(width) * 2);
    }
    if (keepAllPages) {
        allPages.push_back(lastPage);
    }
    ++pagesShown;
    if (pointerShown) {
        ++pagesWithPointer;
    }
    return kOk;
}

int32_t HeadlessDisplay::restore() {
    ++restoreCalls;
    return restoreResult;
}

void HeadlessDisplay::leaveFullScreen() {
    ++leaveFullScreenCalls;
    fullScreen = false;
}

void HeadlessDisplay::showPointer(bool shown) {
    pointerShown = shown;
}

void HeadlessDisplay::pumpEvents(const std::function<void(WindowEvent)>& sink) {
    // Events queued by a handler while this runs wait for the next pump, as a real
    // message loop would deliver them.
    std::deque<WindowEvent> now;
    now.swap(pendingEvents);
    for (WindowEvent event : now) {
        sink(event);
    }
}

void HeadlessDisplay::close() {
    ++closeCalls;
    isOpen = false;
}

bool HeadlessKeyboard::read(uint8_t state[256]) {
    ++reads;
    // A failing read returns before any queued state or timed change is consumed.
    if (failuresLeft > 0) {
        --failuresLeft;
        ++failedReads;
        return false;
    }
    if (!perPoll.empty()) {
        std::memcpy(state, perPoll.front().data(), 256);
        perPoll.pop_front();
        // A queued state wins over the held keys, and the timed changes stay pending. The pads add
        // their keys on top.
        pads.apply(state);
        return true;
    }
    const int64_t now = clock_ != nullptr ? clock_->elapsedMs() : 0;
    size_t applied = 0;
    // Because timed is in time order, applying stops at the first change still in the future. Each
    // applied change stays in held for later reads.
    while (applied < timed.size() && timed[applied].atMs <= now) {
        held[timed[applied].code] = timed[applied].down ? 0x80 : 0;
        ++applied;
    }
    timed.erase(timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(applied));
    std::memcpy(state, held.data(), 256);
    pads.apply(state);
    return true;
}

void HeadlessKeyboard::queueKeys(std::initializer_list<uint8_t> codes) {
    KeyState state{};
    for (uint8_t code : codes) {
        state[code] = 0x80;
    }
    perPoll.push_back(state);
}

void HeadlessKeyboard::scheduleKey(int64_t atMs, uint8_t code, bool down) {
    Timed change{atMs, code, down};
    // Stable in time order, so two changes at one time apply in the order given.
    auto at = std::upper_bound(timed.begin(), timed.end(), change,
                               [](const Timed& a, const Timed& b) { return a.atMs < b.atMs; });
    timed.insert(at, change);
}

void HeadlessDialog::show(const std::string& caption, const std::string& text) {
    messages.push_back({caption, text});
    if (display != nullptr) {
        display->showPointer(true);
    }
    std::string line = caption + ": " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

std::optional<int> HeadlessStops::pending() {
    ++checks;
    // Without a clock, no request ever becomes due. Once a request is due, every later check
    // reports it again until cancel().
    if (!atMs_ || clock_ == nullptr || clock_->elapsedMs() < *atMs_) {
        return std::nullopt;
    }
    ++reports;
    return exitCode_;
}

void HeadlessStops::schedule(int64_t atMs, int exitCode) {
    // The first request is the one the program acts on.
    if (!atMs_ || atMs < *atMs_) {
        // A later call with an earlier time replaces the pending request. An equal time keeps the
        // first exit code.
        atMs_ = atMs;
        exitCode_ = exitCode;
    }
}

HeadlessPlatform makeHeadlessParts() {
    HeadlessPlatform parts;
    auto clock = std::make_unique<HeadlessClock>();
    auto display = std::make_unique<HeadlessDisplay>();
    // The keyboard and stop requests keep the clock's address. Moving the unique_ptr later does
    // not move the clock object.
    auto keyboard = std::make_unique<HeadlessKeyboard>(clock.get());
    auto dialog = std::make_unique<HeadlessDialog>();
    auto stops = std::make_unique<HeadlessStops>(clock.get());
    dialog->display = display.get();
    // The typed pointers are taken before the moves below empty the local unique_ptrs.
    parts.clock = clock.get();
    parts.display = display.get();
    parts.keyboard = keyboard.get();
    parts.dialog = dialog.get();
    parts.stops = stops.get();
    parts.platform.clock = std::move(clock);
    parts.platform.display = std::move(display);
    parts.platform.keyboard = std::move(keyboard);
    parts.platform.dialog = std::move(dialog);
    parts.platform.stops = std::move(stops);
    return parts;
}

Platform makeHeadlessPlatform() {
    // The typed pointers are dropped, and the Platform alone owns the pieces.
    return std::move(makeHeadlessParts().platform);
}

}  // namespace platform
