#include "engine/replay/Journal.h"

#include <cstring>
#include <memory>

namespace journal {
namespace {

constexpr char kMagic[8] = {'C', 'V', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr uint8_t kKeys = 'K';
constexpr uint8_t kSame = 'S';
constexpr uint8_t kFailed = 'F';
constexpr uint8_t kFrame = 'H';
constexpr uint8_t kEnd = 'E';
// Pending output goes to the file at this size even within the second.
constexpr size_t kWriteChunk = 16 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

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
    uint64_t h = 0xcbf29ce484222325ULL;
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ buffer[i]) * 0x100000001b3ULL;
        }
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
    if (!have(sizeof kMagic) || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a Corvana! replay";
        return false;
    }
    pos_ = sizeof kMagic;
    if (!have(3)) {
        error = "replay header is cut short";
        return false;
    }
    header_.format = static_cast<uint16_t>(readLe(2));
    if (header_.format != kFormatVersion && !hasSettings(header_.format)) {
        error = "replay format version " + std::to_string(header_.format) +
                ", this program reads versions " + std::to_string(kFormatVersion) + " to " +
                std::to_string(kRunWithSettingsFormatVersion);
        return false;
    }
    const size_t versionLength = readLe(1);
    if (versionLength > kMaxProgramVersion) {
        error = "replay header is damaged (program version too long)";
        return false;
    }
    if (!have(versionLength + 12)) {
        error = "replay header is cut short";
        return false;
    }
    header_.programVersion.clear();
    for (size_t i = 0; i < versionLength; ++i) {
        const auto c = static_cast<char>(bytes_[pos_ + i]);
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
    keys_.fill(0);
    repeatLeft_ = 0;
    finished_ = false;
    polls_ = 0;
    frames_ = 0;
    return true;
}

Reader::Item Reader::damaged(const std::string& why) {
    error_ = "replay is damaged at byte " + std::to_string(pos_) + ": " + why;
    finished_ = true;
    return Item::Damaged;
}

Reader::Item Reader::next() {
    if (finished_) {
        return error_.empty() ? Item::End : Item::Damaged;
    }
    if (repeatLeft_ > 0) {
        --repeatLeft_;
        pollOk_ = repeatOk_;
        ++polls_;
        return Item::Poll;
    }
    if (!have(1)) {
        return Item::EndedEarly;
    }
    const size_t start = pos_;
    const uint8_t tag = bytes_[pos_];
    switch (tag) {
        case kKeys: {
            if (!have(3)) {
                return Item::EndedEarly;
            }
            ++pos_;
            const uint64_t n = readLe(2);
            if (n == 0 || n > 256) {
                pos_ = start;
                return damaged("a poll lists " + std::to_string(n) + " changed keys");
            }
            if (!have(2 * n)) {
                pos_ = start;
                return Item::EndedEarly;
            }
            // Checked in full before any byte is applied.
            int previous = -1;
            for (size_t i = 0; i < n; ++i) {
                const int code = bytes_[pos_ + 2 * i];
                if (code <= previous) {
                    pos_ = start;
                    return damaged("a poll lists its keys out of order");
                }
                previous = code;
            }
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
                return Item::EndedEarly;
            }
            ++pos_;
            const auto n = static_cast<uint32_t>(readLe(4));
            if (n == 0 || n > kMaxRun) {
                pos_ = start;
                return damaged("a run of " + std::to_string(n) + " polls");
            }
            repeatOk_ = tag == kSame;
            repeatLeft_ = n - 1;
            pollOk_ = repeatOk_;
            ++polls_;
            return Item::Poll;
        }
        case kFrame:
            if (!have(9)) {
                return Item::EndedEarly;
            }
            ++pos_;
            digest_ = readLe(8);
            ++frames_;
            return Item::Frame;
        case kEnd: {
            if (!have(17)) {
                return Item::EndedEarly;
            }
            ++pos_;
            const uint64_t polls = readLe(8);
            const uint64_t frames = readLe(8);
            if (polls != polls_ || frames != frames_) {
                pos_ = start;
                return damaged("the end mark counts " + std::to_string(frames) + " frames and " +
                               std::to_string(polls) + " polls, the journal holds " +
                               std::to_string(frames_) + " and " + std::to_string(polls_));
            }
            if (pos_ != bytes_.size()) {
                return damaged("bytes after the end mark");
            }
            finished_ = true;
            return Item::End;
        }
        default:
            return damaged("unknown record " + std::to_string(tag));
    }
}

// --- Encoder

Encoder::Encoder(const Header& header) {
    for (char c : kMagic) {
        bytes_.push_back(static_cast<uint8_t>(c));
    }
    putLe(header.format, 2);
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
}

void Encoder::putLe(uint64_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void Encoder::flushRepeats() {
    if (sameCount_ > 0) {
        bytes_.push_back(kSame);
        putLe(sameCount_, 4);
        sameCount_ = 0;
    }
    if (failCount_ > 0) {
        bytes_.push_back(kFailed);
        putLe(failCount_, 4);
        failCount_ = 0;
    }
}

void Encoder::poll(bool ok, const uint8_t keys[256]) {
    ++polls_;
    if (!ok) {
        if (sameCount_ > 0 || failCount_ == kMaxRun) {
            flushRepeats();
        }
        ++failCount_;
        return;
    }
    uint8_t changed[512];
    size_t n = 0;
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
    flushRepeats();
    bytes_.push_back(kKeys);
    putLe(n / 2, 2);
    for (size_t i = 0; i < n; ++i) {
        bytes_.push_back(changed[i]);
    }
}

void Encoder::frame(uint64_t digest) {
    flushRepeats();
    ++frames_;
    bytes_.push_back(kFrame);
    putLe(digest, 8);
}

void Encoder::end() {
    flushRepeats();
    bytes_.push_back(kEnd);
    putLe(polls_, 8);
    putLe(frames_, 8);
}

// --- Writer

Writer::~Writer() {
    finish();
}

bool Writer::open(const std::string& path, const Header& header, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    encoder_ = Encoder(header);
    writeOut(true);
    return file_ != nullptr;
}

void Writer::writeOut(bool force) {
    if (file_ == nullptr) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool due = now - lastFlush_ >= std::chrono::milliseconds(500);
    if (!force && !due && encoder_.bytes().size() < kWriteChunk) {
        return;
    }
    if (force || due) {
        // A run of polls is written as far as it has come; the next poll starts a new one.
        encoder_.flushRepeats();
    }
    auto& bytes = encoder_.bytes();
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    bytes.clear();
    if (force || due) {
        lastFlush_ = now;
    }
    if (!written || ((force || due) && std::fflush(file_) != 0)) {
        {
            std::fprintf(stderr, "Corvana!: the replay %s could not be written; recording stops\n",
                         path_.c_str());
            std::fclose(file_);
            file_ = nullptr;
        }
    }
}

void Writer::poll(bool ok, const uint8_t keys[256]) {
    if (file_ == nullptr) {
        return;
    }
    encoder_.poll(ok, keys);
    writeOut(false);
}

void Writer::frame(uint64_t digest) {
    if (file_ == nullptr) {
        return;
    }
    encoder_.frame(digest);
    writeOut(false);
}

void Writer::abandon() {
    writeOut(true);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void Writer::finish() {
    if (file_ == nullptr) {
        return;
    }
    encoder_.end();
    writeOut(true);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

}  // namespace journal
