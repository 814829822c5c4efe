/*
 * Builds and parses the pack image: a little-endian 32-bit entry count, then one 88-byte record
 * per entry with an 80-byte NUL-terminated name, the data offset at byte 80 and the size at byte
 * 84, then the data areas back to back. encode and decodeDirectory work in memory, readFile and
 * writeFile move whole files, and readPack and writePack join the two.
 */
#include "tools/packfile/PackFile.h"

#include <cstring>
#include <fstream>
#include <limits>

namespace packfile {

namespace {

// Writes into bytes already allocated, so the caller must have sized out to at least at + 4.
void putInt32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::int32_t getInt32(const std::vector<std::uint8_t>& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    }
    // Values of 2^31 or more come back negative, which decodeDirectory rejects as counts, offsets
    // or sizes.
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::string nameProblem(const std::string& name) {
    if (name.empty()) {
        return "empty name";
    }
    // The field is 80 bytes and must keep room for the NUL, so 79 bytes is the longest name.
    if (name.size() >= kNameField) {
        return "name of " + std::to_string(name.size()) + " bytes (at most 79 fit)";
    }
    if (name.find('\0') != std::string::npos) {
        return "name holds a NUL byte";
    }
    if (name.find('\\') != std::string::npos) {
        return "name holds a backslash";
    }
    if (name.front() == '/') {
        return "absolute path";
    }
    std::size_t start = 0;
    // Using <= lets a trailing slash yield one last empty component: for "a/" the second part is
    // empty and refused, as are the empty middle of "a//b" and the "." of "./x".
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return "path component \"" + part + "\" not allowed";
        }
        start = end + 1;
    }
    return {};
}

bool encode(const std::vector<Entry>& entries, std::vector<std::uint8_t>& out, std::string& error) {
    // Sizes are summed in 64 bits so a large entry count or data total cannot wrap before the 2 GB
    // check.
    const std::uint64_t headerSize = 4 + kRecordSize * static_cast<std::uint64_t>(entries.size());
    std::uint64_t total = headerSize;
    for (const Entry& e : entries) {
        if (std::string why = nameProblem(e.name); !why.empty()) {
            error = "refused \"" + e.name + "\": " + why;
            return false;
        }
        total += e.data.size();
    }
    // Keeping the total within int32 guarantees that every offset and size fits the signed 32-bit
    // record fields.
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        error = "pack would exceed 2 GB";
        return false;
    }
    // Zero-filling leaves the rest of each name field as NULs, which terminates every name because
    // each is under 80 bytes.
    out.assign(static_cast<std::size_t>(total), 0);
    putInt32(out, 0, static_cast<std::int32_t>(entries.size()));
    // Data starts right after the directory; with two entries that is 4 + 2 * 88 = 180.
    std::size_t offset = static_cast<std::size_t>(headerSize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t rec = 4 + kRecordSize * i;
        std::memcpy(&out[rec], entries[i].name.data(), entries[i].name.size());
        putInt32(out, rec + 80, static_cast<std::int32_t>(offset));
        putInt32(out, rec + 84, static_cast<std::int32_t>(entries[i].data.size()));
        // When the last entry is empty, offset equals out.size(), where &out[offset] would be out
        // of range.
        if (!entries[i].data.empty()) {
            std::memcpy(&out[offset], entries[i].data.data(), entries[i].data.size());
        }
        offset += entries[i].data.size();
    }
    return true;
}

bool decodeDirectory(const std::vector<std::uint8_t>& pack, std::vector<Record>& records,
                     std::string& error) {
    records.clear();
    if (pack.size() < 4) {
        error = "pack shorter than its entry count";
        return false;
    }
    const std::int32_t count = getInt32(pack, 0);
    if (count < 0) {
        error = "negative entry count";
        return false;
    }
    const std::uint64_t dirEnd = 4 + kRecordSize * static_cast<std::uint64_t>(count);
    if (dirEnd > pack.size()) {
        error = "directory of " + std::to_string(count) + " entries runs past the end";
        return false;
    }
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t rec = 4 + kRecordSize * static_cast<std::size_t>(i);
        const char* field = reinterpret_cast<const char*>(&pack[rec]);
        // A name must end inside its 80-byte field; a field with no NUL is rejected rather than
        // read past.
        const void* nul = std::memchr(field, 0, kNameField);
        if (nul == nullptr) {
            error = "entry " + std::to_string(i) + ": name not terminated";
            return false;
        }
        Record r;
        r.name.assign(field, static_cast<const char*>(nul));
        r.offset = getInt32(pack, rec + 80);
        r.size = getInt32(pack, rec + 84);
        // Offset plus size is summed in 64 bits so two large values cannot wrap below the pack
        // size.
        if (r.offset < 0 || r.size < 0 ||
            static_cast<std::uint64_t>(r.offset) + static_cast<std::uint64_t>(r.size) >
                pack.size()) {
            error = "entry \"" + r.name + "\": data lies outside the pack";
            return false;
        }
        records.push_back(std::move(r));
    }
    return true;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        error = "cannot read " + path;
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
               std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // One check covers both a failed open and a failed write.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readPack(const std::string& path, std::vector<Entry>& entries, std::string& error) {
    std::vector<std::uint8_t> pack;
    std::vector<Record> records;
    if (!readFile(path, pack, error) || !decodeDirectory(pack, records, error)) {
        return false;
    }
    entries.clear();
    for (const Record& r : records) {
        Entry e;
        e.name = r.name;
        // decodeDirectory has already checked that offset + size lies inside the pack, so these
        // iterators stay in range.
        e.data.assign(pack.begin() + r.offset, pack.begin() + r.offset + r.size);
        entries.push_back(std::move(e));
    }
    return true;
}

bool writePack(const std::string& path, const std::vector<Entry>& entries, std::string& error) {
    std::vector<std::uint8_t> pack;
    // Short-circuiting means a refused name or an oversize pack leaves any existing file at path
    // untouched.
    return encode(entries, pack, error) && writeFile(path, pack, error);
}

}  // namespace packfile
