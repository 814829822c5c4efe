/*
 * Plays an animation file as a command stream: process reads commands until it meets a frame or
 * the end, so each call shows at most one frame. A frame's run-length words are read into
 * frameBuffer, checked and converted by checkFrame, then copied by drawFrame onto the back buffer
 * at (x, y). Sound commands load Sounds into a list, and later play and stop commands address them
 * by index. Malformed input ends the program through fail().
 */
#include "engine/media/Animator.h"

#include <bit>
#include <cstring>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/UanFormat.h"

namespace {

// Assembles a little-endian 32-bit value byte by byte, so the file reads the same on any host.
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

Animator::Animator(KorDX* device, const std::string& fileName, int32_t bufferWords)
    : KorBase(device), target(device->backBuffer.get()), bufferSize(bufferWords) {
    // With no file name there is no stream, and process returns at once until openAnimation is
    // called.
    if (!fileName.empty()) {
        openAnimation(fileName);
    }
}

Animator::~Animator() = default;

void Animator::reject(const std::string& text) {
    owner->fail("Animator::process()", text, -1);
}

void Animator::openAnimation(const std::string& fileName) {
    stream = owner->fileManager->openFile(fileName);
    uint8_t header[uan::kHeaderBytes] = {};
    if (stream->read(header, sizeof header) != sizeof header) {
        owner->fail("Animator::openAnimation()",
                    "Animation file " + fileName + " is too short for its header", -1);
    }
    auto field = [&header](int at) { return le32(header + at); };
    width = field(0);
    height = field(4);
    framePeriod = field(8);

    // A bufferWords of zero or less from the caller means the buffer size comes from the header's
    // width and height.
    int64_t words = bufferSize;
    if (words <= 0) {
        if (width < 0 || height < 0) {
            owner->fail("Animator::openAnimation()",
                        "Negative animation size " + std::to_string(width) + " x " +
                            std::to_string(height) + " in " + fileName,
                        -1);
        }
        words = uan::defaultBufferWords(width, height);
    }
    if (words > kMaxBufferWords) {
        owner->fail("Animator::openAnimation()",
                    "Animation frame buffer of " + std::to_string(words) + " words too large in " +
                        fileName,
                    -1);
    }
    // The buffer grows with the frames actually read, each of which must lie inside the file,
    // so a header declaring a huge buffer costs nothing until a frame really needs it.
    frameBuffer.clear();
    // From here on, bufferSize counts bytes rather than words, because readFrame compares it with
    // frame sizes in bytes; the size limit is checked on the word count before doubling.
    bufferSize = static_cast<int32_t>(words * 2);
    decodePosition = 0;
    finished = false;
}

int32_t Animator::readInt() {
    uint8_t bytes[4];
    if (stream->read(bytes, 4) != 4) {
        reject("Animation file ends without its end command");
    }
    return le32(bytes);
}

Sound* Animator::soundAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= sounds.size()) {
        reject("Animation plays sound " + std::to_string(index) + " but loaded only " +
               std::to_string(sounds.size()));
    }
    return sounds[static_cast<size_t>(index)].get();
}

void Animator::process() {
    if (!stream) {
        return;
    }
    for (;;) {
        // Pause and sound commands loop back for the next code; only the end and frame codes
        // return, so a call consumes everything up to and including one frame.
        const int32_t code = readInt();
        switch (code) {
            case uan::kCodeEnd:
                // The end frees the buffer and drops the stream, so later calls return at once and
                // finished reports that the animation is over.
                frameBuffer.clear();
                frameBuffer.shrink_to_fit();
                finished = true;
                stream.reset();
                return;
            case uan::kCodeFrame:
                readFrame();
                return;
            case uan::kCodePause:
                // However long: the wait checks Escape at every 100 ms step, so a long pause
                // is slow, never stuck.
                owner->wait(readInt());
                break;
            case uan::kCodeLoadSound: {
                // One spare zero byte past the fixed-size name field keeps the string terminated
                // even when the name fills the whole field.
                char name[uan::kSoundNameBytes + 1] = {};
                if (stream->read(name, uan::kSoundNameBytes) != uan::kSoundNameBytes) {
                    reject("Animation file ends without its end command");
                }
                sounds.push_back(std::make_unique<Sound>(owner, std::string(name)));
                break;
            }
            case uan::kCodePlaySound: {
                const int32_t index = readInt();
                const int32_t flags = readInt();
                // Only the flag word's first byte counts.
                soundAt(index)->play((static_cast<uint32_t>(flags) & 0xFF) != 0);
                break;
            }
            case uan::kCodeStopSound:
                soundAt(readInt())->stop();
                break;
            default:
                break;  // unknown codes carry no payload
        }
    }
}

void Animator::readFrame() {
    // n is the frame's size in bytes: it must be below the buffer's byte size, at least 0, and no
    // more than the file still holds, all checked before the buffer grows.
    const int32_t n = readInt();
    if (n >= bufferSize) {
        owner->fail("Animator::process()", "Frame size bigger than buffer!", n);
    }
    if (n < 0) {
        reject("Negative frame size " + std::to_string(n));
    }
    if (static_cast<size_t>(n) > stream->remaining()) {
        reject("Frame of " + std::to_string(n) + " bytes runs past the end of the animation file");
    }
    const size_t words = static_cast<size_t>(n) / 2;
    if (frameBuffer.size() * 2 < static_cast<size_t>(n)) {
        // Rounds up to whole words, so n = 7 gives 4 words; only 3 full words are decoded, and a
        // trailing odd byte is ignored.
        frameBuffer.resize((static_cast<size_t>(n) + 1) / 2);
    }
    stream->read(frameBuffer.data(), static_cast<size_t>(n));
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < words; ++i) {
            frameBuffer[i] = static_cast<uint16_t>((frameBuffer[i] << 8) | (frameBuffer[i] >> 8));
        }
    }
    // Validation comes before drawing, so drawFrame can walk the words without checks of its own.
    checkFrame(words, owner->pixelFormat == 565);
    drawFrame();
}

void Animator::checkFrame(size_t words, bool convert) {
    // Without a target the surface size is 0, so any run with pixels is rejected.
    const int64_t targetWidth = target != nullptr ? target->width : 0;
    const int64_t targetHeight = target != nullptr ? target->height : 0;
    int64_t column = x;
    int64_t line = y;
    size_t i = 0;
    for (;;) {
        if (i >= words) {
            reject("Animation frame has no end mark");
        }
        // Word grammar: kEndOfFrame ends the frame; a larger word moves down linesMoved lines and
        // back to column x; a smaller one skips that many pixels and is followed by a pixel count
        // and that many pixels.
        const uint16_t word = frameBuffer[i++];
        if (word == uan::kEndOfFrame) {
            return;
        }
        if (word > uan::kEndOfFrame) {
            // A move writes nothing; only runs with pixels are held to the surface.
            line += uan::linesMoved(word);
            column = x;
            continue;
        }
        column += word;
        if (i >= words) {
            reject("Animation frame has no end mark");
        }
        const size_t count = frameBuffer[i++];
        if (count > words - i) {
            reject("Animation frame has no end mark");
        }
        // Example: with x = 10, a skip of 5 and a count of 3, the run covers columns 15 to 17 and
        // needs a target at least 18 wide; the next run on that line continues from column 18.
        if (count > 0 && (line < 0 || line >= targetHeight || column < 0 ||
                          column + static_cast<int64_t>(count) > targetWidth)) {
            reject("Animation frame draws outside the screen");
        }
        // Pixels are converted in place, so drawFrame copies them as they are.
        if (convert) {
            for (size_t k = i; k < i + count; ++k) {
                frameBuffer[k] = uan::to565(frameBuffer[k]);
            }
        }
        i += count;
        column += static_cast<int64_t>(count);
    }
}

void Animator::drawFrame() {
    if (target == nullptr) {
        return;
    }
    uint16_t* pixels = nullptr;
    int32_t pitchBytes = 0;
    int32_t result;
    // Locking is retried for as long as the surface reports that it is still being drawn.
    do {
        result = target->lock(pixels, pitchBytes);
    } while (result == DDERR_WASSTILLDRAWING);
    if (result != DD_OK) {
        return;  // the frame is lost; the next one goes on from the next command
    }
    // Offsets, not pointers: the frame's origin may lie off the surface even though every
    // run has been checked to land on it.
    const int64_t pitch = pitchBytes / 2;
    int64_t lineStart = static_cast<int64_t>(y) * pitch + x;
    int64_t at = lineStart;
    decodePosition = 0;
    for (;;) {
        const uint16_t word = frameBuffer[decodePosition++];
        if (word == uan::kEndOfFrame) {
            break;
        }
        if (word > uan::kEndOfFrame) {
            lineStart += uan::linesMoved(word) * pitch;
            at = lineStart;
            continue;
        }
        at += word;
        const size_t count = frameBuffer[decodePosition++];
        if (count > 0) {
            std::memcpy(pixels + at, &frameBuffer[decodePosition], count * sizeof(uint16_t));
        }
        at += static_cast<int64_t>(count);
        decodePosition += count;
    }
    target->unlock();
}
