/*
 * Turns a stream of 5-5-5 frames and sound calls into the bytes of a ".uan" file. Each addFrame
 * compares the frame with `previous_`, writes the changed runs into `words_`, and appends them to
 * `commands_` as a frame command. `previous_` then becomes that frame. bytes() puts the header in
 * front of `commands_` and the end code after them without changing either, so it can be called at
 * any point and frames can still be added afterwards.
 */
#include "engine/media/UanEncoder.h"

#include <algorithm>

#include "engine/media/UanFormat.h"

namespace {

// Joining two runs across a gap of this many unchanged pixels costs no more than the skip
// and count words of a new run.
constexpr int32_t kJoinGap = 2;

}  // namespace

UanEncoder::UanEncoder(int32_t width, int32_t height, int32_t periodMs)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), periodMs_(periodMs) {
    // Starting from all zeros means a frame's zero pixels count as unchanged from the very start.
    previous_.assign(static_cast<size_t>(width_) * height_, 0);
}

void UanEncoder::setBasePicture(const std::vector<uint16_t>& pixels555) {
    // Input shorter than width*height leaves the remaining pixels 0, and input longer than that is
    // cut off.
    std::fill(previous_.begin(), previous_.end(), 0);
    std::copy_n(pixels555.begin(), std::min(pixels555.size(), previous_.size()), previous_.begin());
    haveBase_ = true;
}

uint16_t UanEncoder::pack555(uint8_t red, uint8_t green, uint8_t blue) {
    // Example: (255, 128, 0) gives (31<<10)|(16<<5)|0 = 0x7E00.
    return static_cast<uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}

void UanEncoder::putInt(int32_t value) {
    // Little-endian: the value 1 becomes the bytes 01 00 00 00.
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        commands_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void UanEncoder::emitRun(int32_t column, int32_t start, const uint16_t* pixels, int32_t count) {
    // `column` is where the previous run ended on this row, or 0 after a line move.
    int32_t skip = start - column;
    // A skip too large for one word becomes skip-only pieces with a count of 0. Example: 40000
    // gives (32767, 0), and then 7233 precedes the pixels.
    while (skip > uan::kMaxSkip) {
        words_.push_back(uan::kMaxSkip);
        words_.push_back(0);
        skip -= uan::kMaxSkip;
    }
    // Counts above 0xFFFF are split, and later pieces use a skip of 0 so they continue straight
    // after the earlier ones.
    while (count > 0) {
        int32_t part = std::min(count, 0xFFFF);
        words_.push_back(static_cast<uint16_t>(skip));
        words_.push_back(static_cast<uint16_t>(part));
        words_.insert(words_.end(), pixels, pixels + part);
        pixels += part;
        count -= part;
        skip = 0;
    }
}

void UanEncoder::encodeDelta(const std::vector<uint16_t>& pixels, bool whole) {
    words_.clear();
    // `line` is the row the decoder's write position is on. Rows with no change emit nothing, so
    // trailing unchanged rows cost only the end word.
    int32_t line = 0;
    for (int32_t row = 0; row < height_; ++row) {
        const uint16_t* now = pixels.data() + static_cast<size_t>(row) * width_;
        const uint16_t* before = previous_.data() + static_cast<size_t>(row) * width_;
        int32_t column = 0;
        int32_t x = 0;
        while (x < width_) {
            // In whole mode every pixel counts as changed, so each row becomes one run of `width`
            // pixels.
            if (!whole && now[x] == before[x]) {
                ++x;
                continue;
            }
            // A run starts at x; extend it over changes and over gaps short enough to join.
            int32_t end = x + 1;
            while (end < width_) {
                if (whole || now[end] != before[end]) {
                    ++end;
                    continue;
                }
                int32_t next = end;
                // Scans at most kJoinGap+1 unchanged pixels past `end`. Example: changes at 5 and
                // 6, equal at 7 and 8, a change at 9: the scan stops at 9, the gap 9-7 is 2, so
                // the run grows to cover 9.
                while (next < width_ && next - end <= kJoinGap && now[next] == before[next]) {
                    ++next;
                }
                if (next < width_ && next - end <= kJoinGap) {
                    end = next;  // the gap is short and followed by a change: take it in
                } else {
                    // A gap of 3 or more, or a gap reaching the row's end, ends the run; unchanged
                    // pixels at the end of a row are never sent.
                    break;
                }
            }
            // Moves are emitted only when a run follows. Example: runs on row 0 and then row 3 put
            // the word 0xFFFD between them.
            while (line < row) {
                int32_t down = std::min(row - line, uan::kMaxLineMove);
                words_.push_back(uan::lineMoveWord(down));
                line += down;
                column = 0;
            }
            emitRun(column, x, now + x, end - x);
            column = end;
            x = end;
        }
    }
    words_.push_back(uan::kEndOfFrame);
}

void UanEncoder::addFrame(const std::vector<uint16_t>& pixels555) {
    std::vector<uint16_t> frame(previous_.size(), 0);
    std::copy_n(pixels555.begin(), std::min(pixels555.size(), frame.size()), frame.begin());
    for (uint16_t& p : frame) {
        // Bit 15 is unused by the format; clearing it lets equal colours compare equal.
        p &= 0x7FFF;
    }
    // Only the very first frame is written whole, and only when no base picture was given.
    encodeDelta(frame, frames_ == 0 && !haveBase_);
    putInt(uan::kCodeFrame);
    // The payload size is in bytes, two for each word, and the words follow low byte first.
    putInt(static_cast<int32_t>(words_.size() * 2));
    for (uint16_t w : words_) {
        commands_.push_back(static_cast<uint8_t>(w & 0xFF));
        commands_.push_back(static_cast<uint8_t>(w >> 8));
    }
    previous_ = std::move(frame);
    ++frames_;
}

int32_t UanEncoder::loadSound(const std::string& name) {
    putInt(uan::kCodeLoadSound);
    uint8_t field[uan::kSoundNameBytes] = {};
    // The field stays NUL-terminated: at most all but its last byte is copied.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), uan::kSoundNameBytes - 1), field);
    commands_.insert(commands_.end(), field, field + uan::kSoundNameBytes);
    // The index is taken before the increment, so the first sound is 0.
    return sounds_++;
}

void UanEncoder::playSound(int32_t index, bool loop) {
    putInt(uan::kCodePlaySound);
    putInt(index);
    putInt(loop ? 1 : 0);
}

void UanEncoder::stopSound(int32_t index) {
    putInt(uan::kCodeStopSound);
    putInt(index);
}

void UanEncoder::pause(int32_t ms) {
    putInt(uan::kCodePause);
    putInt(ms);
}

std::vector<uint8_t> UanEncoder::bytes() const {
    std::vector<uint8_t> out;
    // 4 for the end code, which is appended here and never stored in `commands_`.
    out.reserve(uan::kHeaderBytes + commands_.size() + 4);
    auto put = [&out](int32_t value) {
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    put(width_);
    put(height_);
    put(periodMs_);
    out.insert(out.end(), commands_.begin(), commands_.end());
    put(uan::kCodeEnd);
    return out;
}
