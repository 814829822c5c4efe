// Plays ".uan" animations (the format is described in UanFormat.h): delta-coded 16-bit
// frames drawn straight into the back buffer, pauses, and sounds loaded, played and
// stopped by the file. KorDX::playAnimation drives one at its frame rate; placed in an
// object list, an Animator would advance one frame per frame cycle.
//
// The file is outside input: every frame is checked against the target surface before a
// pixel is written, and a file that would write outside it, that lacks a frame's end word,
// that ends without its end command or that names a sound it never loaded is rejected
// through the error dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KorBase.h"
#include "engine/media/ReadStream.h"
#include "engine/media/Sound.h"

class Surface;

class Animator final : public KorBase {
public:
    // Frame buffers beyond this many words are refused (a 4096 x 4096 animation fits).
    static constexpr int64_t kMaxBufferWords = int64_t{1} << 25;

    // Draws into owner->backBuffer at (0, 0). A non-empty name opens the file at once.
    // bufferWords: frame buffer capacity in words, 0 = from the file's width and height.
    Animator(KorDX* owner, const std::string& fileName, int32_t bufferWords);
    // Destroys the sounds the file loaded (which silences them).
    ~Animator() override;

    // One frame per call.
    void update() override { process(); }

    // Opens the file (a missing file is fatal in the file manager), reads the header and
    // sizes the frame buffer.
    void openAnimation(const std::string& fileName);
    // Runs commands until one frame is drawn or the end command is read. Does nothing once
    // finished or before a file is open.
    void process();

    bool finished = false;
    Surface* target;  // not owned
    int32_t x = 0;
    int32_t y = 0;
    int32_t framePeriod = 0;                     // ms per frame; 0 = the display's period
    std::vector<std::unique_ptr<Sound>> sounds;  // in load order, as the file numbers them
    std::unique_ptr<ReadStream> stream;          // null before opening and after the end
    std::vector<uint16_t> frameBuffer;
    size_t decodePosition = 0;  // next word of frameBuffer to decode
    int32_t width = 0;
    int32_t height = 0;
    int32_t bufferSize;  // words until opened, bytes from then on

private:
    int32_t readInt();
    void readFrame();
    // Walks the frame's words: every run must land inside the target and the frame must end
    // with its end word. Converts the pixels to 5-6-5 on the way when the display wants it.
    void checkFrame(size_t words, bool convert);
    void drawFrame();
    Sound* soundAt(int32_t index);
    // The error dialog for a damaged file, then the end of the program.
    [[noreturn]] void reject(const std::string& text);
};
