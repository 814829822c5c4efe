/*
 * Reads and writes the journal format laid out in Journal.h. Encoder writes the header into bytes_
 * at construction, then appends records, holding runs of like polls in two counters and, in
 * checked formats, gathering records in block_ until seal() wraps them in a length and a check.
 * Writer feeds each poll and frame to an Encoder, then writeOut decides whether the bytes go to
 * the PendingFile now; the file takes its path only once a frame has run or keep() is called.
 * Reader walks a span: open() validates the header, then each next() yields one item, entering and
 * checking the next block only when the current one runs out.
 */
#include "engine/replay/Journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace journal {
namespace {

// Appends the low n bytes of value, least significant first; value 0x0102 with n 2 appends 02 then
// 01.
void appendLe(std::vector<uint8_t>& out, uint64_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A block's check: its number (so that no block can stand in another's place), its length and
// its records.
uint32_t blockCheck(uint32_t number, std::span<const uint8_t> records) {
    // The number and the length, four little-endian bytes each, go through the CRC first and the
    // records continue it. The same records under another block number or length therefore give
    // another check.
    const auto n = static_cast<uint32_t>(records.size());
    uint8_t prefix[8];
    for (size_t i = 0; i < 4; ++i) {
        prefix[i] = static_cast<uint8_t>(number >> (8 * i));
        prefix[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    }
    return crc32(records, crc32(prefix));
}

// Every journal's first eight bytes; Reader::open and mayWriteOver both compare against them.
constexpr char kMagic[8] = {'C', 'V', 'R', 'E', 'P', 'L', 'A', 'Y'};
// One-byte tags that begin each record; Reader::next switches on them.
constexpr uint8_t kKeys = 'K';
constexpr uint8_t kSame = 'S';
constexpr uint8_t kFailed = 'F';
constexpr uint8_t kFrame = 'H';
constexpr uint8_t kStopped = 'T';
constexpr uint8_t kEnd = 'E';
// Pending output goes to the file at this size even within the second.
constexpr size_t kWriteChunk = 16 * 1024;
// An encoder closes its block at this size at the latest (a frame's end), far below kMaxBlock.
constexpr size_t kSealAt = 16 * 1024;

// Deleter that lets a unique_ptr close the file on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    // The 256-entry lookup table is built once, on the first call.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    // Inverting on entry and again on exit lets a call continue an earlier result: crc32(b,
    // crc32(a)) is the CRC of a followed by b. This is how blockCheck chains the prefix and the
    // records.
    crc = ~crc;
    for (uint8_t b : bytes) {
        crc = table[(crc ^ b) & 0xFFU] ^ (crc >> 8);
    }
    return ~crc;
}

// FNV-1a applies an xor and then a multiply to each byte; an empty span returns the starting value
// unchanged.
uint64_t digestBytes(std::span<const uint8_t> bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (uint8_t b : bytes) {
        h = (h ^ b) * 0x100000001b3ULL;
    }
    return h;
}

bool digestFile(const std::string& path, uint64_t& digest, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The same hash as digestBytes, fed 64 KB at a time, so a file's digest equals digestBytes of
    // its whole contents.
    uint64_t h = 0xcbf29ce484222325ULL;
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ buffer[i]) * 0x100000001b3ULL;
        }
        // A short read means end of file or a read error; ferror below tells which.
        if (n < buffer.size()) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        error = "cannot read " + path;
        return false;
    }
    digest = h;
    return true;
}

// --- Reader

uint64_t Reader::readLe(size_t n) {
    // Makes no bounds check: every caller first confirms the bytes with have(n).
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
    }
    pos_ += n;
    return v;
}

bool Reader::open(std::span<const uint8_t> bytes, std::string& error) {
    bytes_ = bytes;
    pos_ = 0;
    // limit_ starts at the span's end, so have() bounds the header reads by the whole input.
    limit_ = bytes_.size();
    if (!have(sizeof kMagic) || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a Corvana! replay";
        return false;
    }
    pos_ = sizeof kMagic;
    // Three bytes: two for the format and one for the version's length.
    if (!have(3)) {
        error = "replay header is cut short";
        return false;
    }
    header_.format = static_cast<uint16_t>(readLe(2));
    // Accepts the checked formats 3 to 5 and the unchecked 1 and 2, and refuses every other value.
    if (!isCheckedFormat(header_.format) && header_.format != kUncheckedFormatVersion &&
        header_.format != kUncheckedMatchFormatVersion) {
        error = "replay format version " + std::to_string(header_.format) +
                ", this program reads versions " + std::to_string(kUncheckedFormatVersion) +
                " to " + std::to_string(kRunWithSettingsFormatVersion);
        return false;
    }
    const size_t versionLength = readLe(1);
    if (versionLength > kMaxProgramVersion) {
        error = "replay header is damaged (program version too long)";
        return false;
    }
    // The 12 bytes are the 8-byte pack digest and the 4-byte seed that follow the version text.
    if (!have(versionLength + 12)) {
        error = "replay header is cut short";
        return false;
    }
    header_.programVersion.clear();
    for (size_t i = 0; i < versionLength; ++i) {
        const auto c = static_cast<char>(bytes_[pos_ + i]);
        // Only printable ASCII (0x20 to 0x7e) is accepted in the version.
        if (c < 0x20 || c > 0x7e) {
            error = "replay header is damaged (program version is not text)";
            return false;
        }
        header_.programVersion.push_back(c);
    }
    pos_ += versionLength;
    header_.packDigest = readLe(8);
    header_.seed = static_cast<uint32_t>(readLe(4));
    header_.matchSettings.clear();
    if (hasSettings(header_.format)) {
        if (!have(1)) {
            error = "replay header is cut short";
            return false;
        }
        const size_t settingsLength = readLe(1);
        // A length of zero is refused along with anything over kMaxMatchSettings.
        if (settingsLength == 0 || settingsLength > kMaxMatchSettings) {
            error = "replay header is damaged (match settings of " +
                    std::to_string(settingsLength) + " bytes)";
            return false;
        }
        if (!have(settingsLength)) {
            error = "replay header is cut short";
            return false;
        }
        header_.matchSettings.assign(
            bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + settingsLength));
        pos_ += settingsLength;
    }
    checked_ = isCheckedFormat(header_.format);
    if (checked_) {
        if (!have(4)) {
            error = "replay header is cut short";
            return false;
        }
        // The check covers every header byte from the magic up to the check itself.
        const uint32_t expected = crc32(bytes_.first(pos_));
        if (readLe(4) != expected) {
            error = "replay header is damaged (it fails its check)";
            return false;
        }
        // No block is open yet: the first record read opens the first.
        limit_ = pos_;
        // In unchecked formats limit_ stays at the span's end, so records are read straight
        // through to the file's end.
        nextBlockAt_ = pos_;
        block_ = 0;
    }
    // Resetting all read state lets one Reader be reopened on other bytes.
    keys_.fill(0);
    repeatLeft_ = 0;
    stopped_ = false;
    stopCode_ = 0;
    finished_ = false;
    polls_ = 0;
    frames_ = 0;
    return true;
}

// Sets finished_ with a non-empty error_, so every later next() returns Damaged again without
// reading.
Reader::Item Reader::damaged(const std::string& why) {
    error_ = "replay is damaged at byte " + std::to_string(pos_) + ": " + why;
    finished_ = true;
    return Item::Damaged;
}

// Rewinds to the record's start. Checked blocks hold only whole records, so an overrun there is
// damage; in formats 1 and 2 it is just a truncated file.
Reader::Item Reader::cut(size_t start) {
    pos_ = start;
    return checked_ ? damaged("a record runs past the end of its block") : Item::EndedEarly;
}

Reader::Item Reader::enterBlock() {
    pos_ = nextBlockAt_;
    limit_ = bytes_.size();
    const size_t start = pos_;
    // Fewer than four bytes left is a file cut between blocks. limit_ is set to start, so later
    // calls also end early.
    if (!have(4)) {
        limit_ = start;
        return Item::EndedEarly;
    }
    const auto n = static_cast<uint32_t>(readLe(4));
    // A length of 0 or above kMaxBlock (for example 70000) is damage, not a cut file.
    if (n == 0 || n > kMaxBlock) {
        pos_ = start;
        return damaged("a block of " + std::to_string(n) + " bytes");
    }
    // n record bytes plus the 4-byte check must all be present; if any are missing the file was
    // cut, which reads as ending early.
    if (!have(static_cast<size_t>(n) + 4)) {
        pos_ = start;
        limit_ = start;
        return Item::EndedEarly;
    }
    const uint32_t expected = blockCheck(block_, bytes_.subspan(pos_, n));
    limit_ = pos_ + n;
    // The next block starts after the 4-byte check that follows this block's records.
    nextBlockAt_ = limit_ + 4;
    const size_t records = pos_;
    // Reads the check at the block's end, then returns to the block's first record.
    pos_ = limit_;
    if (readLe(4) != expected) {
        pos_ = start;
        return damaged("block " + std::to_string(block_) + " fails its check");
    }
    pos_ = records;
    // The block number advances only after a block passes its check. Blocks are numbered in order
    // from 0, so a block moved to another place fails its check.
    ++block_;
    return Item::Poll;
}

Reader::Item Reader::next() {
    // After End or damage, repeats the same answer forever.
    if (finished_) {
        return error_.empty() ? Item::End : Item::Damaged;
    }
    // Hands out the rest of an 'S' or 'F' run one per call without reading bytes; keys_ stays as
    // it was.
    if (repeatLeft_ > 0) {
        --repeatLeft_;
        pollOk_ = repeatOk_;
        ++polls_;
        return Item::Poll;
    }
    // In formats 1 and 2, no bytes left means the end mark never came.
    if (!have(1)) {
        if (!checked_) {
            return Item::EndedEarly;
        }
        const Item entered = enterBlock();
        if (entered != Item::Poll) {
            return entered;
        }
    }
    const size_t start = pos_;
    const uint8_t tag = bytes_[pos_];
    // Once a stop mark is read, only the end mark may follow it.
    if (stopped_ && tag != kEnd) {
        return damaged("a record after the stop mark");
    }
    switch (tag) {
        case kKeys: {
            if (!have(3)) {
                return cut(start);
            }
            ++pos_;
            const uint64_t n = readLe(2);
            // Key codes are strictly increasing bytes, so 256 is the most that can be listed.
            if (n == 0 || n > 256) {
                pos_ = start;
                return damaged("a poll lists " + std::to_string(n) + " changed keys");
            }
            if (!have(2 * n)) {
                return cut(start);
            }
            // Checked in full before any byte is applied.
            int previous = -1;
            for (size_t i = 0; i < n; ++i) {
                const int code = bytes_[pos_ + 2 * i];
                // Strictly increasing also rules out a code listed twice.
                if (code <= previous) {
                    pos_ = start;
                    return damaged("a poll lists its keys out of order");
                }
                previous = code;
            }
            // The budget holds for every poll, not only for runs: a run that used it all up
            // cannot be followed by more polls.
            if (polls_ + 1 > kMaxPollsPerByte * bytes_.size()) {
                pos_ = start;
                return damaged("a poll after " + std::to_string(polls_) +
                               ": more than the game polls in a recording of " +
                               std::to_string(bytes_.size()) + " bytes");
            }
            // Only the listed codes change; every other key keeps its value from earlier polls.
            for (size_t i = 0; i < n; ++i) {
                keys_[bytes_[pos_ + 2 * i]] = bytes_[pos_ + 2 * i + 1];
            }
            pos_ += 2 * n;
            pollOk_ = true;
            ++polls_;
            return Item::Poll;
        }
        case kSame:
        case kFailed: {
            if (!have(5)) {
                return cut(start);
            }
            ++pos_;
            const auto n = static_cast<uint32_t>(readLe(4));
            if (n == 0 || n > kMaxRun) {
                pos_ = start;
                return damaged("a run of " + std::to_string(n) + " polls");
            }
            if (polls_ + n > kMaxPollsPerByte * bytes_.size()) {
                pos_ = start;
                return damaged("a run of " + std::to_string(n) + " polls after " +
                               std::to_string(polls_) + ": more than the game polls in a " +
                               "recording of " + std::to_string(bytes_.size()) + " bytes");
            }
            repeatOk_ = tag == kSame;
            // This call is the run's first poll, so 'S' 3 yields this Poll and two more from
            // repeatLeft_.
            repeatLeft_ = n - 1;
            pollOk_ = repeatOk_;
            ++polls_;
            return Item::Poll;
        }
        case kFrame:
            // The tag plus an 8-byte digest.
            if (!have(9)) {
                return cut(start);
            }
            ++pos_;
            digest_ = readLe(8);
            ++frames_;
            return Item::Frame;
        case kStopped:
            if (!have(2)) {
                return cut(start);
            }
            ++pos_;
            // The code is a single byte, so it ranges from 0 to 255.
            stopCode_ = static_cast<int>(readLe(1));
            stopped_ = true;
            return Item::Stopped;
        case kEnd: {
            if (!have(17)) {
                return cut(start);
            }
            ++pos_;
            const uint64_t polls = readLe(8);
            const uint64_t frames = readLe(8);
            // The end mark's counts must equal the polls and frames actually read.
            if (polls != polls_ || frames != frames_) {
                pos_ = start;
                return damaged("the end mark counts " + std::to_string(frames) + " frames and " +
                               std::to_string(polls) + " polls, the journal holds " +
                               std::to_string(frames_) + " and " + std::to_string(polls_));
            }
            // The end mark must close its block, and that block must end the file; in formats 1
            // and 2 it must end the file itself.
            if (pos_ != limit_ || (checked_ ? nextBlockAt_ : limit_) != bytes_.size()) {
                return damaged("bytes after the end mark");
            }
            finished_ = true;
            return Item::End;
        }
        default:
            // An unknown tag is damage in every format.
            return damaged("unknown record " + std::to_string(tag));
    }
}

// --- Encoder

Encoder::Encoder(const Header& header) {
    for (char c : kMagic) {
        bytes_.push_back(static_cast<uint8_t>(c));
    }
    putLe(header.format, 2);
    // A longer version is cut to kMaxProgramVersion bytes, the longest the Reader accepts.
    const size_t length = std::min(header.programVersion.size(), kMaxProgramVersion);
    putLe(length, 1);
    for (size_t i = 0; i < length; ++i) {
        bytes_.push_back(static_cast<uint8_t>(header.programVersion[i]));
    }
    putLe(header.packDigest, 8);
    putLe(header.seed, 4);
    if (hasSettings(header.format)) {
        const size_t n = std::min(header.matchSettings.size(), kMaxMatchSettings);
        putLe(n, 1);
        bytes_.insert(bytes_.end(), header.matchSettings.begin(),
                      header.matchSettings.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // checked_ is set only after the header is written, so putLe's out() puts the header into
    // bytes_ rather than into a block.
    if (isCheckedFormat(header.format)) {
        putLe(crc32(bytes_), 4);
        checked_ = true;
    }
}

// Writes through out(): into block_ in checked formats once the header is done, otherwise into
// bytes_.
void Encoder::putLe(uint64_t value, size_t n) {
    appendLe(out(), value, n);
}

void Encoder::seal() {
    // Formats 1 and 2 have no blocks, and an empty block_ is never sealed.
    if (!checked_ || block_.empty()) {
        return;
    }
    const auto n = static_cast<uint32_t>(block_.size());
    const uint32_t crc = blockCheck(blockNumber_, block_);
    appendLe(bytes_, n, 4);
    bytes_.insert(bytes_.end(), block_.begin(), block_.end());
    appendLe(bytes_, crc, 4);
    block_.clear();
    ++blockNumber_;
}

// poll() writes out one kind of run before starting the other, so at most one of these counters is
// non-zero.
void Encoder::flushRepeats() {
    if (sameCount_ > 0) {
        out().push_back(kSame);
        putLe(sameCount_, 4);
        sameCount_ = 0;
    }
    if (failCount_ > 0) {
        out().push_back(kFailed);
        putLe(failCount_, 4);
        failCount_ = 0;
    }
}

void Encoder::poll(bool ok, const uint8_t keys[256]) {
    ++polls_;
    if (!ok) {
        // A failed poll closes any run of unchanged polls. A run that has reached kMaxRun is
        // written out, so no record exceeds the reader's limit.
        if (sameCount_ > 0 || failCount_ == kMaxRun) {
            flushRepeats();
        }
        ++failCount_;
        return;
    }
    // 512 bytes holds 256 codes, each as a (code, value) pair.
    uint8_t changed[512];
    size_t n = 0;
    // Scanning codes upward gives the strictly increasing order the reader requires. last_ changes
    // only on successful polls, so failed polls leave it as it was.
    for (int code = 0; code < 256; ++code) {
        if (keys[code] != last_[static_cast<size_t>(code)]) {
            changed[n++] = static_cast<uint8_t>(code);
            changed[n++] = keys[code];
            last_[static_cast<size_t>(code)] = keys[code];
        }
    }
    if (n == 0) {
        if (failCount_ > 0 || sameCount_ == kMaxRun) {
            flushRepeats();
        }
        ++sameCount_;
        return;
    }
    // Any held run is written before this record, so records stay in poll order.
    flushRepeats();
    out().push_back(kKeys);
    // The count is of pairs, not bytes.
    putLe(n / 2, 2);
    for (size_t i = 0; i < n; ++i) {
        out().push_back(changed[i]);
    }
}

void Encoder::frame(uint64_t digest) {
    flushRepeats();
    ++frames_;
    out().push_back(kFrame);
    putLe(digest, 8);
    // A block is sealed only at a frame's end, once it has reached kSealAt.
    if (block_.size() >= kSealAt) {
        seal();
    }
}

void Encoder::stopped(int code) {
    flushRepeats();
    out().push_back(kStopped);
    // Only the low byte is kept; -1 is written as 255.
    putLe(static_cast<uint64_t>(code) & 0xff, 1);
}

void Encoder::end() {
    flushRepeats();
    out().push_back(kEnd);
    putLe(polls_, 8);
    putLe(frames_, 8);
    // Sealing here makes the end mark the last record of the final block, as Reader::next
    // requires.
    seal();
}

// --- Writer

namespace {

// Whether a recording may go to `path`: nothing there, an empty file, or (with `replace`) a
// journal; never anything else, whatever it is.
bool mayWriteOver(const std::string& path, bool replace, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A path that does not exist is accepted; any other stat failure is refused.
        if (errno == ENOENT) {
            return true;
        }
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string notReplay =
        path + " is not a replay; a recording goes only to a new file or over a replay";
    // Directories, devices and anything else that is not a regular file are refused.
    if (!S_ISREG(info.st_mode)) {
        error = notReplay;
        return false;
    }
    if (info.st_size == 0) {
        return true;
    }
    // Only the first eight bytes are compared against the magic.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    char magic[sizeof kMagic] = {};
    if (file == nullptr || std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        error = notReplay;
        return false;
    }
    if (!replace) {
        error = path + " already holds a replay; --force replaces it";
        return false;
    }
    return true;
}

}  // namespace

Writer::~Writer() {
    // The destructor writes the end mark if the journal is still open; finish() does nothing once
    // it is closed.
    finish();
}

bool Writer::open(const std::string& path, const Header& header, std::string& error, bool replace) {
    // Closes any journal this Writer already had open.
    close();
    if (!mayWriteOver(path, replace, error) || !pending_.create(path, replace, error)) {
        return false;
    }
    path_ = path;
    encoder_ = Encoder(header);
    // Forcing a write sends the header at once. If that write fails, fail() closes the file and
    // isOpen() returns false.
    writeOut(true);
    return isOpen();
}

void Writer::fail(const std::string& why) {
    const std::string line =
        "the replay " + path_ + " could not be written (" + why + "); " +
        (pending_.placed() ? "it keeps the run as far as it was written, and recording stops"
                           : "nothing is recorded");
    // After this close, isOpen() is false and every other call returns without doing anything.
    pending_.close();
    if (report_) {
        report_(line);
    } else {
        std::fprintf(stderr, "corvana: %s\n", line.c_str());
    }
}

void Writer::writeOut(bool force) {
    std::FILE* file = pending_.file();
    if (file == nullptr) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The 500 ms limit is what keeps the file flushed twice a second.
    const bool due = now - lastFlush_ >= std::chrono::milliseconds(500);
    // Not forced, not due and under kWriteChunk: the bytes stay buffered in the encoder.
    if (!force && !due && encoder_.pending() < kWriteChunk) {
        return;
    }
    if (force || due) {
        // A run of polls is written as far as it has come; the next poll starts a new one.
        encoder_.flushRepeats();
    }
    // Sealing first means the file receives only whole blocks.
    encoder_.seal();
    auto& bytes = encoder_.bytes();
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The buffer is cleared whether or not the write succeeded.
    bytes.clear();
    if (force || due) {
        lastFlush_ = now;
    }
    // The file is flushed only on a forced or timed write, not on a chunk-size one.
    if (!written || ((force || due) && std::fflush(file) != 0)) {
        fail(std::strerror(errno));
        return;
    }
}

void Writer::poll(bool ok, const uint8_t keys[256]) {
    if (!isOpen()) {
        return;
    }
    encoder_.poll(ok, keys);
    writeOut(false);
}

void Writer::frame(uint64_t digest) {
    if (!isOpen()) {
        return;
    }
    encoder_.frame(digest);
    // Before the file has taken its path, the first frame calls keep() instead.
    if (pending_.placed()) {
        writeOut(false);
        return;
    }
    // A frame has run: the game has started, and the journal is worth keeping.
    keep();
}

void Writer::keep() {
    if (!isOpen() || pending_.placed()) {
        return;
    }
    // Everything pending is written before the file takes its path.
    writeOut(true);
    std::string error;
    // writeOut may already have failed and closed the file.
    if (isOpen() && !pending_.place(error)) {
        fail(error);
    }
}

void Writer::close() {
    if (!isOpen()) {
        return;
    }
    // A journal that never reached a frame (nor was kept) holds nothing worth keeping.
    if (!pending_.placed() && encoder_.frames() > 0) {
        std::string error;
        if (!pending_.place(error)) {
            fail(error);
            return;
        }
    }
    if (!pending_.close()) {
        fail(std::strerror(errno));
    }
}

void Writer::abandon() {
    // Writes without the end mark, so a Reader reports EndedEarly.
    writeOut(true);
    close();
}

void Writer::finishStopped(int code) {
    if (!isOpen()) {
        return;
    }
    // The stop mark goes just before the end mark that finish() writes.
    encoder_.stopped(code);
    finish();
}

void Writer::finish() {
    if (!isOpen()) {
        return;
    }
    // Because close() leaves isOpen() false, a second finish() (or the destructor) does nothing.
    encoder_.end();
    writeOut(true);
    close();
}

}  // namespace journal
