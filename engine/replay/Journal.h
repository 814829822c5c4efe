// The journal of a run: a header (format, program version, data pack digest, seed), then
// every keyboard poll's result in order and the state digest after every main-loop frame.
// Everything after start-up follows from these, so a journal replays and verifies a run.
// A match journal (format 2) holds one match played over the network instead: it begins
// where the match begins, with the match's settings in the header, and its polls are the
// keys both players pressed as the game saw them. A run journal with settings (format 3) is
// a whole run whose menu started from the settings in its header instead of the design's.
//
// Layout, little-endian throughout:
//   header  "CVREPLAY", u16 format, u8 n + n bytes program version, u64 pack digest, u32 seed
//           formats 2 and 3: u8 n + n bytes match settings (1 to kMaxMatchSettings)
//   'K' u16 n, n x (u8 code, u8 value)  a successful poll; the codes (strictly increasing)
//                                       whose bytes changed since the last successful poll
//   'S' u32 n                           n successful polls with no change
//   'F' u32 n                           n failed polls (the caller's keys stay as they were)
//   'H' u64 digest                      a main-loop frame ended with this state digest
//   'E' u64 polls, u64 frames           the run ended normally; nothing follows
// A journal without its 'E' (a killed program) is valid up to its last whole record.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace journal {

constexpr uint16_t kFormatVersion = 1;
constexpr uint16_t kMatchFormatVersion = 2;
constexpr uint16_t kRunWithSettingsFormatVersion = 3;

// Whether a journal of `format` carries settings in its header.
constexpr bool hasSettings(uint16_t format) {
    return format == kMatchFormatVersion || format == kRunWithSettingsFormatVersion;
}
constexpr size_t kMaxMatchSettings = 32;
constexpr size_t kMaxProgramVersion = 64;
// Far above a day of play (a minute is tens of KB); a larger file is refused unread.
constexpr uint64_t kMaxFileBytes = 256ULL * 1024 * 1024;

// The longest run of like polls one record holds. The writer starts a new record at least
// twice a second, and the game rests a millisecond between the polls of its waits, so no
// recording comes near it; a reader refuses more.
constexpr uint32_t kMaxRun = 1U << 20;

using KeyState = std::array<uint8_t, 256>;

struct Header {
    uint16_t format = kFormatVersion;
    std::string programVersion;
    uint64_t packDigest = 0;
    uint32_t seed = 0;
    // Formats 2 and 3 only; their reader gives them meaning.
    std::vector<uint8_t> matchSettings;
};

// A 64-bit digest of a byte string (FNV-1a), for the data pack's identity.
uint64_t digestBytes(std::span<const uint8_t> bytes);
// The digest of a whole file; false with `error` when it cannot be read.
bool digestFile(const std::string& path, uint64_t& digest, std::string& error);

// Reads a journal held in memory. Never reads outside `bytes`, never allocates more than a
// fixed amount, whatever they hold.
class Reader {
public:
    enum class Item { Poll, Frame, End, EndedEarly, Damaged };

    // Reads the header; false with a one-line reason when the bytes are not a journal of
    // this format.
    bool open(std::span<const uint8_t> bytes, std::string& error);
    const Header& header() const { return header_; }

    // The next poll or frame. Poll: pollOk() and keys() tell its result. Frame: digest().
    // End: the run ended normally and every record agreed. EndedEarly: the bytes stop before
    // the end mark (a killed recording or a cut file). Damaged: error() says why.
    Item next();
    bool pollOk() const { return pollOk_; }
    const KeyState& keys() const { return keys_; }
    uint64_t digest() const { return digest_; }
    const std::string& error() const { return error_; }
    uint64_t polls() const { return polls_; }
    uint64_t frames() const { return frames_; }

private:
    bool have(size_t n) const { return bytes_.size() - pos_ >= n; }
    uint64_t readLe(size_t n);
    Item damaged(const std::string& why);

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    Header header_;
    KeyState keys_{};
    bool pollOk_ = false;
    uint64_t digest_ = 0;
    uint32_t repeatLeft_ = 0;  // polls still owed by the current 'S' or 'F' record
    bool repeatOk_ = false;
    bool finished_ = false;
    uint64_t polls_ = 0;
    uint64_t frames_ = 0;
    std::string error_;
};

// Encodes a journal into bytes: the header at construction, then the records. Runs of
// unchanged or failed polls are held back until something else comes (or flushRepeats).
class Encoder {
public:
    explicit Encoder(const Header& header);
    void poll(bool ok, const uint8_t keys[256]);
    void frame(uint64_t digest);
    // Writes the held-back run of polls, if any.
    void flushRepeats();
    void end();
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    void putLe(uint64_t value, size_t n);
    std::vector<uint8_t> bytes_;
    KeyState last_{};
    uint32_t sameCount_ = 0;
    uint32_t failCount_ = 0;
    uint64_t polls_ = 0;
    uint64_t frames_ = 0;
};

// Writes a journal to a file as the run goes, flushed at least once a second so that a
// killed program leaves a journal valid to its last second. finish() (or the destructor)
// writes the end mark.
class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    bool open(const std::string& path, const Header& header, std::string& error);
    void poll(bool ok, const uint8_t keys[256]);
    void frame(uint64_t digest);
    // Writes what is pending and the end mark, and closes the file. Once only.
    void finish();
    // Writes what is pending, without the end mark, and closes the file: the journal of a
    // run that was cut off, which reads as ending early.
    void abandon();
    bool isOpen() const { return file_ != nullptr; }

private:
    void writeOut(bool force);

    std::FILE* file_ = nullptr;
    std::string path_;
    Encoder encoder_{Header{}};
    std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace journal
