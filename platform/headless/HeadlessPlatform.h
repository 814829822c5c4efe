// The headless back end: the machine as tests and benchmarks want it. Time is virtual (a
// sleep advances it and costs no wall time), keys come from a script, presented pages are
// captured, window events are queued by the test, and the message box is a line on stderr.
// Every piece can be told to fail the way the real devices do, so the engine's failure
// paths are reachable from a test.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Gamepads.h"
#include "platform/Platform.h"

namespace platform {

// A clock that only moves when someone sleeps or advances it. Counts microseconds.
class HeadlessClock final : public Clock {
public:
    static constexpr uint64_t kTicksPerSecond = 1000000;

    uint64_t counter() override { return ticks; }
    uint64_t frequency() override { return frequencyValue; }
    // Advances the time by ms (nothing for ms <= 0) and records the call if asked to.
    void sleepMs(int32_t ms) override;
    // Moves the time to exactly `deadline`; recorded as a sleep of whole ms, rounded up.
    void sleepUntil(uint64_t deadline) override;

    // Moves the time on without counting a sleep (work that took time).
    void advanceMs(int64_t ms);
    // Milliseconds since the clock's origin.
    int64_t elapsedMs() const { return static_cast<int64_t>(ticks / 1000); }

    uint64_t ticks = 0;
    uint64_t frequencyValue = kTicksPerSecond;  // 0 imitates a machine without a counter
    std::vector<int32_t> sleeps;                // every sleepMs argument, in call order
    // Long runs (fuzzing, soaks) turn the record off instead of clearing it by hand.
    bool recordSleeps = true;
};

// The window and presentation, captured. Holds the last page shown and, on request, all.
class HeadlessDisplay final : public Display {
public:
    int32_t open(const WindowSpec& windowSpec, std::string& error) override;
    int32_t setMode(int width, int height, int depth) override;
    void clientSize(int& width, int& height) const override;
    int32_t present(const uint16_t* pixels, int width, int height, int pitchBytes) override;
    int32_t restore() override;
    void leaveFullScreen() override;
    void showPointer(bool shown) override;
    void pumpEvents(const std::function<void(WindowEvent)>& sink) override;
    void close() override;

    // Makes the next present report kStillDrawing `count` times before it is accepted.
    void stillDrawingFor(int count) { stillDrawingLeft = count; }
    // Makes the next present report kSurfaceLost (the page is not shown).
    void loseSurfaceAtNextPresent() { loseNext = true; }
    // Queues a window event for the next pumpEvents.
    void queueEvent(WindowEvent event) { pendingEvents.push_back(event); }
    void setClientSize(int width, int height) {
        clientWidth = width;
        clientHeight = height;
    }

    // Settings a test may change before the device opens the display.
    int clientWidth = 640;
    int clientHeight = 480;
    int32_t openResult = kOk;     // what open() reports
    int32_t modeResult = kOk;     // what setMode() reports
    int32_t restoreResult = kOk;  // what restore() reports
    bool keepAllPages = false;    // keep a copy of every page shown, not only the last

    // What happened.
    bool isOpen = false;
    bool fullScreen = false;
    WindowSpec lastSpec;
    int openCalls = 0;
    std::vector<std::array<int, 3>> modes;  // every setMode(width, height, depth)
    int presentCalls = 0;                   // every call, whatever it reported
    int pagesShown = 0;                     // calls that showed a page
    int restoreCalls = 0;
    int leaveFullScreenCalls = 0;
    int closeCalls = 0;
    // The pointer over the window: shown until someone hides it, as a new window's is; the
    // message box shows it again, as the real one does.
    bool pointerShown = true;
    int pagesWithPointer = 0;  // pages shown while the pointer was visible
    int pageWidth = 0;
    int pageHeight = 0;
    std::vector<uint16_t> lastPage;               // pageWidth * pageHeight, rows top down
    std::vector<std::vector<uint16_t>> allPages;  // only with keepAllPages

private:
    int stillDrawingLeft = 0;
    bool loseNext = false;
    std::deque<WindowEvent> pendingEvents;
};

// Key states from a script. A read takes, in this order: the next queued per-poll state if
// any, else the held keys after applying every timed change whose time has come.
class HeadlessKeyboard final : public Keyboard {
public:
    using KeyState = std::array<uint8_t, 256>;

    explicit HeadlessKeyboard(const HeadlessClock* clock) : clock_(clock) { held.fill(0); }

    bool read(uint8_t state[256]) override;

    // Holds or lets go of a key from now on (bit 7 set while held).
    void press(uint8_t code) { held[code] = 0x80; }
    void release(uint8_t code) { held[code] = 0; }
    void releaseAll() { held.fill(0); }
    // Queues one whole state for one future read.
    void queueState(const KeyState& state) { perPoll.push_back(state); }
    // Queues the state "exactly these keys down" for one future read.
    void queueKeys(std::initializer_list<uint8_t> codes);
    // From virtual millisecond `atMs` on, the key is held (down) or released.
    void scheduleKey(int64_t atMs, uint8_t code, bool down);
    // Makes the next `count` reads fail (the state passed in is left untouched).
    void failReads(int count) { failuresLeft = count; }

    KeyState held;
    // Simulated game controllers; what they hold is added to every successful read. They
    // hold only their own codes until given a table of keys (`pads = Gamepads(keys)`).
    Gamepads pads;
    int reads = 0;        // every call
    int failedReads = 0;  // calls that failed

private:
    struct Timed {
        int64_t atMs;
        uint8_t code;
        bool down;
    };
    const HeadlessClock* clock_;
    std::deque<KeyState> perPoll;
    std::vector<Timed> timed;  // kept in time order
    int failuresLeft = 0;
};

// The message box as a record and a line on stderr.
class HeadlessDialog final : public Dialog {
public:
    struct Message {
        std::string caption;
        std::string text;
    };
    void show(const std::string& caption, const std::string& text) override;

    std::vector<Message> messages;
    // The window the box belongs to (may be null); showing the box shows its pointer.
    HeadlessDisplay* display = nullptr;
};

// Requests to end the program, sent by a test at virtual milliseconds: a close request of
// the window system or a termination signal, as the real back end reports them.
class HeadlessStops final : public StopRequests {
public:
    explicit HeadlessStops(const HeadlessClock* clock) : clock_(clock) {}

    std::optional<int> pending() override;

    // From virtual millisecond `atMs` on, the window system asks the window to close.
    void closeAt(int64_t atMs) { schedule(atMs, 0); }
    // From virtual millisecond `atMs` on, signal `signo` has arrived.
    void signalAt(int64_t atMs, int signo) { schedule(atMs, 128 + signo); }
    // The window system asks to close `ms` virtual milliseconds from now.
    void closeIn(int64_t ms) { schedule((clock_ != nullptr ? clock_->elapsedMs() : 0) + ms, 0); }
    // Takes back what was scheduled (a harness reusing one engine for many runs).
    void cancel() { atMs_.reset(); }

    int checks = 0;   // every pending() call
    int reports = 0;  // calls that reported a request

private:
    void schedule(int64_t atMs, int exitCode);

    const HeadlessClock* clock_;
    std::optional<int64_t> atMs_;
    int exitCode_ = 0;
};

// A headless platform with typed access to its pieces for tests. The pointers stay valid
// while `platform` (or whatever it is moved into) lives; they do not own.
struct HeadlessPlatform {
    Platform platform;
    HeadlessClock* clock = nullptr;
    HeadlessDisplay* display = nullptr;
    HeadlessKeyboard* keyboard = nullptr;
    HeadlessDialog* dialog = nullptr;
    HeadlessStops* stops = nullptr;
};

// Clock, display, keyboard, dialog and stop requests; audio, images and text are left null for the
// caller to fill.
HeadlessPlatform makeHeadlessParts();
Platform makeHeadlessPlatform();

}  // namespace platform
