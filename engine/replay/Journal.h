// The journal of a run: a header (format, program version, data pack digest, seed), then
// every keyboard poll's result in order and the state digest after every main-loop frame.
// Everything after start-up follows from these, so a journal replays and verifies a run.
// A match journal holds one match played over the network instead: it begins where the
// match begins, with the match's settings in the header, and its polls are the keys both
// players pressed as the game saw them. A run journal with settings (format 5) is a whole run
// whose menu started from the settings in its header instead of the design's.
//
// Layout, little-endian throughout:
//   header  "CVREPLAY", u16 format, u8 n + n bytes program version, u64 pack digest, u32 seed
//           formats 2, 4 and 5: u8 n + n bytes settings (1 to kMaxMatchSettings)
//           formats 3, 4 and 5: u32 CRC-32 of the header's bytes before it
//   records, in formats 1 and 2 one after another to the end of the file; in formats 3 to 5
//   in blocks: u32 n (1 to kMaxBlock), n bytes of whole records, u32 CRC-32 of the block's
//   number (u32, counted from 0), n and the records, so that damage anywhere reads as damage
//   and a cut file still reads to its last whole block:
//   'K' u16 n, n x (u8 code, u8 value)  a successful poll; the codes (strictly increasing)
//                                       whose bytes changed since the last successful poll
//   'S' u32 n                           n successful polls with no change
//   'F' u32 n                           n failed polls (the caller's keys stay as they were)
//   'H' u64 digest                      a main-loop frame ended with this state digest
//   'T' u8 code                         something outside ended the run here (a signal, the
//                                       window's close request) asking for exit code `code`;
//                                       the end mark follows
//   'E' u64 polls, u64 frames           the run ended; nothing follows
// A journal without its 'E' (a killed program) is valid up to its last whole record (formats
// 1 and 2) or block (3 to 5).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/replay/PendingFile.h"

namespace journal {

// What this program writes: a run, and a match journal, each in checked blocks.
constexpr uint16_t kFormatVersion = 3;
constexpr uint16_t kMatchFormatVersion = 4;
// A run whose menu started from a settings file that differs from the design's defaults;
// checked like 3 and 4. A run without such settings keeps writing format 3.
constexpr uint16_t kRunWithSettingsFormatVersion = 5;
// The formats before the check, still read: a run, and a match journal.
constexpr uint16_t kUncheckedFormatVersion = 1;
constexpr uint16_t kUncheckedMatchFormatVersion = 2;
// The largest block a reader takes; the writer's blocks stay far below.
constexpr uint32_t kMaxBlock = 64 * 1024;

constexpr bool isMatchFormat(uint16_t format) {
    return format == kMatchFormatVersion || format == kUncheckedMatchFormatVersion;
}
constexpr bool isCheckedFormat(uint16_t format) {
    return format == kFormatVersion || format == kMatchFormatVersion ||
           format == kRunWithSettingsFormatVersion;
}
// Whether a journal of `format` carries settings in its header.
constexpr bool hasSettings(uint16_t format) {
    return isMatchFormat(format) || format == kRunWithSettingsFormatVersion;
}
constexpr size_t kMaxMatchSettings = 32;
constexpr size_t kMaxProgramVersion = 64;
// Far above a day of play (a minute is tens of KB); a larger file is refused unread.
constexpr uint64_t kMaxFileBytes = 256ULL * 1024 * 1024;

// The longest run of like polls one record holds. The writer starts a new record at least
// twice a second, and the game rests a millisecond between the polls of its waits, so no
// recording comes near it; a reader refuses more.
constexpr uint32_t kMaxRun = 1U << 20;
// The most polls a journal may hold per byte of its file. A record of a run claims many
// polls in five bytes, and each costs the replay a poll of the game; a recording holds
// less than 3 per byte (a minute of play, some 17 KB, about 2500 polls), so this refuses
// only a file made to claim far more than the game could have polled, before it plays them,
// and keeps a replay's work in proportion to the file's size.
constexpr uint64_t kMaxPollsPerByte = 256;

using KeyState = std::array<uint8_t, 256>;

struct Header {
    uint16_t format = kFormatVersion;
    std::string programVersion;
    uint64_t packDigest = 0;
    uint32_t seed = 0;
    // Formats 2, 4 and 5 only; their reader gives them meaning.
    std::vector<uint8_t> matchSettings;
};

// The CRC-32 (ISO-HDLC, as zlib computes it) of `bytes`, continuing from `crc`.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// A 64-bit digest of a byte string (FNV-1a), for the data pack's identity.
uint64_t digestBytes(std::span<const uint8_t> bytes);
// The digest of a whole file; false with `error` when it cannot be read.
bool digestFile(const std::string& path, uint64_t& digest, std::string& error);

// Reads a journal held in memory. Never reads outside `bytes`, never allocates more than a
// fixed amount, whatever they hold.
class Reader {
public:
    enum class Item { Poll, Frame, Stopped, End, EndedEarly, Damaged };

    // Reads the header; false with a one-line reason when the bytes are not a journal of
    // this format.
    bool open(std::span<const uint8_t> bytes, std::string& error);
    const Header& header() const { return header_; }

    // The next poll or frame. Poll: pollOk() and keys() tell its result. Frame: digest().
    // Stopped: the run was ended from outside here, stopCode() says with which exit code; the
    // next item is its End (or Damaged, EndedEarly). End: the run ended and every record
    // agreed. EndedEarly: the bytes stop before the end mark (a killed recording or a cut
    // file). Damaged: error() says why.
    Item next();
    bool pollOk() const { return pollOk_; }
    int stopCode() const { return stopCode_; }
    const KeyState& keys() const { return keys_; }
    uint64_t digest() const { return digest_; }
    const std::string& error() const { return error_; }
    uint64_t polls() const { return polls_; }
    uint64_t frames() const { return frames_; }

private:
    bool have(size_t n) const { return limit_ - pos_ >= n; }
    uint64_t readLe(size_t n);
    Item damaged(const std::string& why);
    // A record that does not fit: the file's end in the old formats, damage inside a block.
    Item cut(size_t start);
    // At a block's end: checks the next block and makes it the one records are read from.
    // Returns Poll when there is one, else what the reader has come to.
    Item enterBlock();

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    size_t limit_ = 0;  // the end of what records may be read from: the file, or the block
    bool checked_ = false;
    uint32_t block_ = 0;      // the number of the next block
    size_t nextBlockAt_ = 0;  // where it begins
    Header header_;
    KeyState keys_{};
    bool pollOk_ = false;
    uint64_t digest_ = 0;
    uint32_t repeatLeft_ = 0;  // polls still owed by the current 'S' or 'F' record
    bool repeatOk_ = false;
    bool stopped_ = false;
    int stopCode_ = 0;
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
    // Closes the records so far into a block, with its check (checked formats; bytes() holds
    // whole blocks only after this).
    void seal();
    // Bytes not yet taken from bytes(), sealed or not.
    size_t pending() const { return bytes_.size() + block_.size(); }
    // The run was ended from outside, asking for exit code `code` (0 to 255); end() follows.
    void stopped(int code);
    void end();
    std::vector<uint8_t>& bytes() { return bytes_; }
    uint64_t frames() const { return frames_; }
    uint64_t polls() const { return polls_; }

private:
    void putLe(uint64_t value, size_t n);
    std::vector<uint8_t>& out() { return checked_ ? block_ : bytes_; }
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> block_;  // records not yet sealed into a block (checked formats)
    bool checked_ = false;
    uint32_t blockNumber_ = 0;
    KeyState last_{};
    uint32_t sameCount_ = 0;
    uint32_t failCount_ = 0;
    uint64_t polls_ = 0;
    uint64_t frames_ = 0;
};

// Writes a journal to a file as the run goes, flushed at least twice a second so that a
// killed program leaves a journal valid to its last half second. The file takes its path's
// place only once the run has started (keep(), or the first frame's end; a start that fails
// leaves the path as it was), and
// only a new path, an empty file or, when asked, a journal is ever written over. finish()
// (or the destructor) writes the end mark.
class Writer {
public:
    using Report = std::function<void(const std::string& line)>;

    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    // false with a one-line reason when `path` names something other than a journal or an
    // empty file, a journal while `replace` is false, or a folder that takes no new file.
    bool open(const std::string& path, const Header& header, std::string& error,
              bool replace = false);
    // Where a failure to write in the middle of a run goes (a full disk), as one line that
    // says what the file keeps; the line goes to stderr when none is set.
    void setFailureReport(Report report) { report_ = std::move(report); }
    void poll(bool ok, const uint8_t keys[256]);
    void frame(uint64_t digest);
    // The run has started (its window and pack are there): the file takes its path's place
    // now rather than at the first frame's end.
    void keep();
    // Writes what is pending and the end mark, and closes the file. Once only.
    void finish();
    // As finish(), for a run that something outside ended with exit code `code`.
    void finishStopped(int code);
    // Writes what is pending, without the end mark, and closes the file: the journal of a
    // run that was cut off, which reads as ending early.
    void abandon();
    bool isOpen() const { return pending_.file() != nullptr; }

private:
    void writeOut(bool force);
    void close();
    void fail(const std::string& why);

    PendingFile pending_;
    std::string path_;
    Encoder encoder_{Header{}};
    Report report_;
    std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace journal
