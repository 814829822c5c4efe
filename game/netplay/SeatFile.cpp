/*
 * Keeps a joiner's seat (host, match number, secret) as four text lines: a fixed first line, then
 * "host", "match" and "secret" key lines with the secret in lowercase hex. save writes a ".new"
 * file created with mode 0600, syncs it and renames it over the target. load checks the file's
 * type and size, parses it strictly and rejects a seat for another host, giving its reason in
 * `note`.
 */
#include "game/netplay/SeatFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "game/XdgPath.h"

namespace netplay::seatfile {

namespace {

// parse accepts a file only if its first line equals this exactly.
constexpr const char* kFirstLine = "corvana seat 1";
// Far more than a seat takes; a larger file is not one.
constexpr std::uintmax_t kMaxFileSize = 1024;
constexpr std::size_t kMaxHostLength = 256;

// High nibble first, two characters per byte.
std::string hex(const net::SeatSecret& secret) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : secret) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Only lowercase digits are accepted. For example, "a3" gives 10 << 4 for the first character plus
// 3 for the second, which is 163.
std::optional<net::SeatSecret> fromHex(const std::string& text) {
    if (text.size() != net::kSeatSecretSize * 2) {
        return std::nullopt;
    }
    net::SeatSecret secret{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int value = 0;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // The secret starts zeroed, so OR-ing each nibble into place builds the byte.
        secret[i / 2] = static_cast<uint8_t>(secret[i / 2] | (value << (i % 2 == 0 ? 4 : 0)));
    }
    return secret;
}

// The value of a "key value" line, or nothing.
std::optional<std::string> field(const std::string& line, const std::string& key) {
    // The key must be followed by exactly one space. "host " yields an empty value, which parse
    // then rejects.
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(key.size() + 1);
}

std::optional<uint32_t> number(const std::string& text) {
    // A uint32 has at most ten digits. Summing in 64 bits lets "4294967296" be caught as too large
    // instead of wrapping.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

bool printable(const std::string& text) {
    for (const char c : text) {
        // Control characters and DEL are refused, so a kept host cannot carry a newline that would
        // shift the file's lines.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string defaultPath() {
    return xdgPath("XDG_STATE_HOME", ".local/state", "seat");
}

bool save(const std::string& path, const Seat& seat, std::string& error) {
    // The same host rules parse enforces, so any saved file loads back.
    if (seat.host.empty() || seat.host.size() > kMaxHostLength || !printable(seat.host)) {
        error = "the host's name cannot be kept";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            error = target.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    const std::string text = std::string(kFirstLine) + "\nhost " + seat.host + "\nmatch " +
                             std::to_string(seat.match) + "\nsecret " + hex(seat.secret) + "\n";
    const std::string temporary = path + ".new";
    // Readable by its owner alone from the start: the secret is the seat.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    // open's mode applies only when it creates the file and is masked by the umask, so an existing
    // ".new" is set to 0600 here as well.
    bool written = ::fchmod(fd, 0600) == 0;
    std::size_t at = 0;
    while (written && at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        at += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    // close runs whether or not the writes succeeded, because it stands first in the &&.
    written = ::close(fd) == 0 && written;
    // rename replaces `path` in one step, so a reader sees the old seat or the new one; on failure
    // the temporary file is removed.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

std::optional<Seat> load(const std::string& path, const std::string& host, std::string& note) {
    std::error_code ec;
    // A missing file, or one whose status cannot be read, means no seat and leaves no note.
    const auto status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    const std::string ignored = "the seat kept in " + path + " is ignored: ";
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Directories, special files and oversized files are refused before any reading.
    if (status.type() != std::filesystem::file_type::regular || ec || size > kMaxFileSize) {
        note = ignored + "it is not a seat";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    if (!in) {
        note = ignored + "it cannot be read";
        return std::nullopt;
    }
    std::string why;
    std::optional<Seat> seat = parse(whole.str(), why);
    if (!seat) {
        note = ignored + why;
        return std::nullopt;
    }
    // A seat for another host stays on disk; it is only ignored for this match.
    if (seat->host != host) {
        note = ignored + "it is for the match with " + seat->host;
        return std::nullopt;
    }
    return seat;
}

// Exactly four lines are allowed. A trailing newline is fine, but a fifth line, even an empty one,
// makes `more` true and the text damaged.
std::optional<Seat> parse(const std::string& text, std::string& why) {
    if (text.size() > kMaxFileSize) {
        why = "it is not a seat";
        return std::nullopt;
    }
    std::istringstream lines(text);
    std::string first;
    std::string hostLine;
    std::string matchLine;
    std::string secretLine;
    std::string rest;
    std::getline(lines, first);
    std::getline(lines, hostLine);
    std::getline(lines, matchLine);
    std::getline(lines, secretLine);
    const bool more = static_cast<bool>(std::getline(lines, rest));
    const std::optional<std::string> keptHost = field(hostLine, "host");
    const std::optional<std::string> matchText = field(matchLine, "match");
    const std::optional<std::string> secretText = field(secretLine, "secret");
    const std::optional<uint32_t> match = matchText ? number(*matchText) : std::nullopt;
    const std::optional<net::SeatSecret> secret = secretText ? fromHex(*secretText) : std::nullopt;
    if (first != kFirstLine || more || !keptHost || keptHost->empty() ||
        keptHost->size() > kMaxHostLength || !printable(*keptHost) || !match || !secret) {
        why = "it is damaged";
        return std::nullopt;
    }
    return Seat{*keptHost, *match, *secret};
}

// An empty path is skipped, and a file that cannot be removed is passed over without an error.
void remove(const std::string& path) {
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

}  // namespace netplay::seatfile
