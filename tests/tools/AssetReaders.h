// Small readers for the pack, BMP and WAV files, written from the formats alone so that the
// generated data is checked independently of the engine's own loaders.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace assetcheck {

// Reads the whole file; a missing or unreadable file gives an empty vector rather than an error,
// which the readers below then refuse as too short.
inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Reinterprets the unsigned value as signed, so 0xFFFFFFFF reads as -1 and negative counts,
// offsets or sizes can be caught.
inline std::int32_t s32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(u32(b, at));
}

struct PackDirectory {
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::string error;  // empty when the pack is well formed
};

// Count, 88-byte records (80-byte NUL-terminated name, offset, size), data anywhere inside.
inline PackDirectory readPack(const std::vector<std::uint8_t>& pack) {
    PackDirectory dir;
    if (pack.size() < 4) {
        dir.error = "short";
        return dir;
    }
    const std::int32_t count = s32(pack, 0);
    // The 64-bit product keeps a huge count from wrapping; the whole directory must fit inside the
    // file.
    if (count < 0 || 4 + 88ull * count > pack.size()) {
        dir.error = "bad count";
        return dir;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t rec = 4 + 88 * static_cast<std::size_t>(i);
        const char* name = reinterpret_cast<const char*>(&pack[rec]);
        const std::size_t len = strnlen(name, 80);
        const std::int32_t offset = s32(pack, rec + 80), size = s32(pack, rec + 84);
        // A name filling all 80 bytes has no NUL and is refused; offset plus size is summed in 64
        // bits and must end inside the file, so data may sit anywhere, even overlapping other
        // files.
        if (len == 80 || offset < 0 || size < 0 ||
            static_cast<std::uint64_t>(offset) + size > pack.size()) {
            dir.error = "bad record " + std::to_string(i);
            return dir;
        }
        const std::string n(name, len);
        // A name seen twice makes the whole pack an error instead of one entry replacing the
        // other.
        if (dir.files.count(n) != 0) {
            dir.error = "duplicate " + n;
            return dir;
        }
        dir.order.push_back(n);
        dir.files[n].assign(pack.begin() + offset, pack.begin() + offset + size);
    }
    return dir;
}

struct Bmp {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// Uncompressed 24-bit BMP with a 40-byte info header, bottom-up.
inline std::optional<Bmp> readBmp(const std::vector<std::uint8_t>& f) {
    // Offsets 14, 28 and 30 hold the info header size, bits per pixel and compression; anything
    // but a 40-byte header, 24 bits and no compression is refused.
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || u32(f, 14) != 40 || u16(f, 28) != 24 ||
        u32(f, 30) != 0) {
        return std::nullopt;
    }
    Bmp bmp;
    bmp.width = s32(f, 18);
    bmp.height = s32(f, 22);
    const std::uint32_t offset = u32(f, 10);
    // Each row is padded to a multiple of four bytes: width 3 needs 9 bytes and is stored as 12.
    const std::size_t stride = (static_cast<std::size_t>(bmp.width) * 3 + 3) & ~std::size_t{3};
    // Negative heights, which would mean top-down rows, are refused along with zero sizes.
    if (bmp.width <= 0 || bmp.height <= 0 || offset + stride * bmp.height > f.size()) {
        return std::nullopt;
    }
    bmp.rgb.resize(static_cast<std::size_t>(bmp.width) * bmp.height * 3);
    for (int y = 0; y < bmp.height; ++y) {
        // Output row y comes from file row height - 1 - y, since the file stores the bottom row
        // first; each pixel's bytes are swapped from blue, green, red order.
        const std::uint8_t* row = &f[offset + stride * (bmp.height - 1 - y)];
        for (int x = 0; x < bmp.width; ++x) {
            std::uint8_t* p = &bmp.rgb[(static_cast<std::size_t>(y) * bmp.width + x) * 3];
            p[0] = row[x * 3 + 2];
            p[1] = row[x * 3 + 1];
            p[2] = row[x * 3];
        }
    }
    return bmp;
}

struct Wav {
    int format = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    std::vector<std::int16_t> samples;  // interleaved
    double seconds() const { return channels ? double(samples.size()) / channels / rate : 0; }
};

// The plain layout only: RIFF, WAVE, a 16-byte "fmt " chunk, then "data" at byte 36.
inline std::optional<Wav> readPlainWav(const std::vector<std::uint8_t>& f) {
    // Both size fields must match the file exactly: the RIFF size is the length minus 8 and the
    // data size the length minus 44, so trailing or missing bytes are refused.
    if (f.size() < 44 || std::memcmp(&f[0], "RIFF", 4) != 0 || std::memcmp(&f[8], "WAVE", 4) != 0 ||
        std::memcmp(&f[12], "fmt ", 4) != 0 || u32(f, 16) != 16 ||
        std::memcmp(&f[36], "data", 4) != 0 || u32(f, 4) != f.size() - 8 ||
        u32(f, 40) != f.size() - 44) {
        return std::nullopt;
    }
    Wav w;
    w.format = u16(f, 20);
    w.channels = u16(f, 22);
    w.rate = static_cast<int>(u32(f, 24));
    w.byteRate = static_cast<int>(u32(f, 28));
    w.blockAlign = u16(f, 32);
    w.bits = u16(f, 34);
    // Reads 16-bit samples from byte 44 on; a final odd byte is dropped.
    for (std::size_t i = 44; i + 1 < f.size(); i += 2) {
        w.samples.push_back(static_cast<std::int16_t>(u16(f, i)));
    }
    return w;
}

}  // namespace assetcheck
