// The seam between the engine and the machine. Engine and game code reach the display,
// clock, keyboard, audio device, message box, image decoder and text rasteriser only through
// these interfaces; no SDL type appears here. Two back ends implement them: `sdl` (the real
// program) and `headless` (tests and benchmarks: virtual clock, scripted keys, captured pages).
// A `Platform` is assembled once at start and handed to the engine at construction, so one
// test binary can mix pieces (for example headless display with the SDL image decoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Result codes the engine tests by value; the same numbers as the display API the design
// was written against, so the error table can describe them.
constexpr int32_t kOk = 0;
constexpr int32_t kStillDrawing = static_cast<int32_t>(0x8876021CU);
constexpr int32_t kSurfaceLost = static_cast<int32_t>(0x887601C2U);
constexpr int32_t kGenericError = static_cast<int32_t>(0x80004005U);
constexpr int32_t kInvalidMode = static_cast<int32_t>(0x88760078U);

// Milliseconds and ticks. Monotonic; `counter` / `frequency` gives seconds since an
// arbitrary origin. frequency() is never 0 on a working back end.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t counter() = 0;        // ticks, monotonic
    virtual uint64_t frequency() = 0;      // ticks per second
    virtual void sleepMs(int32_t ms) = 0;  // ms <= 0 returns at once
    // Sleeps until counter() has reached `deadline` (returns at once if it has). Never wakes
    // early: this default sleeps whole milliseconds, rounded up; a back end with a finer
    // sleep overrides it.
    virtual void sleepUntil(uint64_t deadline) {
        const uint64_t now = counter();
        const uint64_t ticksPerSecond = frequency();
        if (deadline <= now || ticksPerSecond == 0) {
            return;
        }
        const uint64_t ticks = deadline - now;
        const uint64_t ms = ticks / ticksPerSecond * 1000 +
                            ((ticks % ticksPerSecond) * 1000 + ticksPerSecond - 1) / ticksPerSecond;
        sleepMs(static_cast<int32_t>(ms < INT32_MAX ? ms : INT32_MAX));
    }
};

// What the window system tells the main form between frames.
enum class WindowEvent { Activate, Paint, Close };

struct WindowSpec {
    std::string caption;
    int width = 640;  // logical page size
    int height = 480;
    bool fullScreen = true;
};

// The game window and the presenting of finished 640 x 480 RGB565 pages.
class Display {
public:
    virtual ~Display() = default;
    // Opens (or re-opens) the window. Returns kOk, or a failure code with `error` set.
    virtual int32_t open(const WindowSpec& windowSpec, std::string& error) = 0;
    // Shows the open window's pages at width x height pixels of `depth` bits (full screen:
    // the logical size on the desktop). kOk, or kInvalidMode for a mode it cannot show.
    virtual int32_t setMode(int width, int height, int depth) = 0;
    // Client area in pixels (the window's drawable size in windowed mode).
    virtual void clientSize(int& width, int& height) const = 0;
    // Shows one page. pitch is in bytes. Returns kOk, kStillDrawing or kSurfaceLost.
    virtual int32_t present(const uint16_t* pixels, int width, int height, int pitchBytes) = 0;
    // After kSurfaceLost: gets the display back. kOk or a failure code.
    virtual int32_t restore() = 0;
    // Leaves full screen so a dialog can be seen (used on the fatal path).
    virtual void leaveFullScreen() = 0;
    // Shows or hides the mouse pointer over the window.
    virtual void showPointer(bool shown) = 0;
    // Processes pending window-system events; each one meant for the main form goes to
    // `sink` (a closed window arrives as Close).
    virtual void pumpEvents(const std::function<void(WindowEvent)>& sink) = 0;
    virtual void close() = 0;
};

// The keyboard as 256 bytes indexed by the DirectInput key codes (DIK_*): bit 7 set = down.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Fills `state` with the current keys. Returns false when the read failed (the
    // caller keeps its previous state).
    virtual bool read(uint8_t state[256]) = 0;
};

// Audio output: the device pulls interleaved signed 16-bit stereo frames from `mix` on
// its own thread (SDL) or when the headless back end is told to render.
class Audio {
public:
    using MixCallback = std::function<void(int16_t* out, int frames)>;
    virtual ~Audio() = default;
    // Opens the device at `rate` Hz, stereo, 16-bit. false when there is no device.
    virtual bool open(int rate, MixCallback mix, std::string& error) = 0;
    virtual void close() = 0;
    // True once the open device has gone away (unplugged, its server gone): `mix` is no
    // longer pulled. close() and a new open() are the way back.
    virtual bool lost() = 0;
};

// Requests from outside to end the program: a termination signal (SIGINT, SIGTERM,
// SIGHUP) or the window system asking the window to close. Checking must be cheap: the
// engine asks once per frame and once per step of every blocking wait.
class StopRequests {
public:
    virtual ~StopRequests() = default;
    // The exit code a pending request asks for: 128 + the signal number for a signal, 0 for
    // a close request; nothing while no request has arrived. Once a request has been
    // reported, a further signal ends the process at once.
    virtual std::optional<int> pending() = 0;
};

// Message box for the fatal path and for non-fatal warnings. Implementations also write
// the message as one line to stderr (the box cannot show without a display).
class Dialog {
public:
    virtual ~Dialog() = default;
    virtual void show(const std::string& caption, const std::string& text) = 0;
};

// A decoded image in the display's pixel format (RGB565), rows top to bottom.
struct Image565 {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;  // width * height
};

// Decodes a Windows BMP held in memory. The engine checks the header itself before
// calling this; returns false with `error` set when the decoder refuses the bytes.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    virtual bool decodeBmp(const uint8_t* data, size_t size, Image565& out, std::string& error) = 0;
};

// An 8-bit coverage mask of rendered text, 0 = background, 255 = full ink.
struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width * height
};

// Renders a line of text in a system font. `face` is a family name ("Arial"); a back end
// substitutes a metric-compatible or any sans face when that family is missing.
// pixelHeight is the cell height. Returns false when no font at all is available.
class TextRasterizer {
public:
    virtual ~TextRasterizer() = default;
    virtual bool render(const std::string& face, int pixelHeight, const std::string& text,
                        TextMask& out) = 0;
};

// Everything the engine needs from the machine. Owned by whoever assembled it (main or
// a test fixture); the engine keeps a reference for its lifetime.
struct Platform {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Display> display;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<Dialog> dialog;
    std::unique_ptr<ImageDecoder> images;
    std::unique_ptr<TextRasterizer> text;
    std::unique_ptr<StopRequests> stops;  // may be null: nothing from outside ends the program
};

}  // namespace platform
