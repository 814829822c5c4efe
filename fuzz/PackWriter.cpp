/*
 * Builds and splits pack files in memory for the fuzz entries, and makes small WAV inputs.
 * buildPack hands its entries to the test pack writer, and splitPack reads a pack back into name
 * and bytes pairs. A pack is a 4-byte little-endian entry count followed by one fixed record per
 * entry. splitPack rejects the whole pack, returning nothing, as soon as any count, offset or size
 * points past its end.
 */
#include "fuzz/PackWriter.h"

#include <algorithm>
#include <cstring>

#include "tests/support/TestFiles.h"

namespace {

// One record is an 80-byte name field followed by a 4-byte offset and a 4-byte size, both
// little-endian.
constexpr size_t kRecordBytes = 88;
constexpr size_t kNameBytes = 80;

// Assembles the four bytes from the highest down, so bytes 01 02 00 00 give 0x201 = 513; the
// caller must have checked that at + 4 is within the string.
uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    }
    return v;
}

}  // namespace

std::string buildPack(const PackFiles& files) {
    testfiles::Files entries;
    for (const auto& [name, bytes] : files) {
        // The game's own pack never holds a name without its terminator: cut to fit.
        entries.emplace_back(name.substr(0, kNameBytes - 1),
                             std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    const std::vector<uint8_t> pack = testfiles::packBytes(entries);
    return {pack.begin(), pack.end()};
}

PackFiles splitPack(const std::string& pack) {
    PackFiles files;
    if (pack.size() < 4) {
        return {};
    }
    const uint64_t count = le32(pack, 0);
    // Dividing rather than multiplying cannot overflow; a 180-byte pack, for example, allows at
    // most (180 - 4) / 88 = 2 records.
    if (count > (pack.size() - 4) / kRecordBytes) {
        return {};
    }
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = 4 + static_cast<size_t>(i) * kRecordBytes;
        const uint64_t offset = le32(pack, at + kNameBytes);
        const uint64_t size = le32(pack, at + kNameBytes + 4);
        // Offset and size each come from 32 bits and are held in 64, so their sum cannot wrap.
        if (offset + size > pack.size()) {
            return {};
        }
        // strnlen stops at the first NUL or after all 80 bytes, so a name without a terminator is
        // still read.
        files.emplace_back(std::string(pack.c_str() + at, strnlen(pack.c_str() + at, kNameBytes)),
                           pack.substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
    }
    return files;
}

std::string tinyWav(int samples) {
    testfiles::WavFormat format;
    format.rate = 11025;
    format.blockAlign = 1;
    format.bits = 8;
    // A negative sample count gives an empty data chunk.
    std::vector<uint8_t> data(static_cast<size_t>(std::max(samples, 0)));
    for (size_t i = 0; i < data.size(); ++i) {
        // (i * 37) % 64 lies in 0..63, so samples stay within 96..159 around the 8-bit midpoint
        // 128; i = 1 gives 128 + 37 - 32 = 133.
        data[i] = static_cast<uint8_t>(128 + ((i * 37) % 64) - 32);
    }
    const std::vector<uint8_t> wav = testfiles::makeWav(format, data);
    return {wav.begin(), wav.end()};
}
