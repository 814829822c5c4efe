/*
 * Checks a BMP file held in memory before it is decoded: the signature, the header size, the
 * dimensions, the bit depth, and the pairing of compression with depth. It also checks that the
 * colour table, the pixel offset and, for uncompressed data, the pixel rows lie inside the buffer.
 * On success it fills `info` and returns true. On refusal it sets `why` to a readable reason and
 * returns false, leaving `info` untouched.
 */
#include "engine/graphics/BmpCheck.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool refuse(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

}  // namespace

bool checkBmpHeader(const uint8_t* data, size_t size, BmpHeaderInfo& info, std::string& why) {
    // Every size below is taken in 64 bits, so no header value can wrap a sum or product.
    const uint64_t total = size;
    // The header-size field sits in the 4 bytes just after the 14-byte file header, so 18 bytes
    // are the least that can be read.
    if (data == nullptr || total < kFileHeaderSize + 4) {
        return refuse(why, "file too short for a BMP header (" + std::to_string(total) + " bytes)");
    }
    if (data[0] != 'B' || data[1] != 'M') {
        return refuse(why, "no BM signature");
    }
    // The offset of the pixel data is the little-endian word at byte 10 of the file header.
    const uint32_t offBits = le32(data + 10);
    const uint32_t headerSize = le32(data + kFileHeaderSize);
    switch (headerSize) {
        case 12:
        case 40:
        case 52:
        case 56:
        case 108:
        case 124:
            break;
        default:
            return refuse(why, "unknown BMP header size " + std::to_string(headerSize));
    }
    const uint64_t headerEnd = uint64_t{kFileHeaderSize} + headerSize;
    if (headerEnd > total) {
        return refuse(why, "BMP header cut off (" + std::to_string(total) + " of " +
                               std::to_string(headerEnd) + " bytes)");
    }

    const uint8_t* h = data + kFileHeaderSize;
    int64_t width;
    int64_t height;
    uint32_t bitCount;
    uint32_t compression = kBiRgb;
    uint64_t colours = 0;
    uint64_t paletteEntrySize = 4;
    // The 12-byte header has 16-bit unsigned dimensions, no compression or colour count fields,
    // and 3-byte palette entries.
    if (headerSize == 12) {
        width = le16(h + 4);
        height = le16(h + 6);
        bitCount = le16(h + 10);
        paletteEntrySize = 3;
    } else {
        // Longer headers store signed 32-bit dimensions; a negative height marks rows stored top
        // down.
        width = static_cast<int32_t>(le32(h + 4));
        height = static_cast<int32_t>(le32(h + 8));
        bitCount = le16(h + 14);
        compression = le32(h + 16);
        colours = le32(h + 32);
    }

    if (width < 1) {
        return refuse(why, "bitmap width " + std::to_string(width) + " below 1");
    }
    // 64-bit negation: the most negative 32-bit height does not wrap here, it is refused.
    const int64_t rows = height < 0 ? -height : height;
    if (rows < 1 || rows > kMaxBmpHeight) {
        return refuse(why, "bitmap height " + std::to_string(height) + " outside 1 to " +
                               std::to_string(kMaxBmpHeight));
    }
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return refuse(why, "unsupported bit depth " + std::to_string(bitCount));
    }
    // Each run-length form goes only with its own depth, and bit fields go only with 16 or 32
    // bits; any other code is refused.
    const bool fits = (compression == kBiRgb) || (compression == kBiRle8 && bitCount == 8) ||
                      (compression == kBiRle4 && bitCount == 4) ||
                      (compression == kBiBitfields && (bitCount == 16 || bitCount == 32));
    if (!fits) {
        return refuse(why, "unknown compression " + std::to_string(compression) + " for " +
                               std::to_string(bitCount) + " bits per pixel");
    }
    const bool rle = compression == kBiRle8 || compression == kBiRle4;
    if (rle && height < 0) {
        return refuse(why, "run-length coded bitmap stored top down");
    }
    if (rle && width > kMaxRleBmpWidth) {
        return refuse(why, "run-length coded bitmap width " + std::to_string(width) + " above " +
                               std::to_string(kMaxRleBmpWidth));
    }

    // The three colour masks follow a 40-byte header; longer headers hold them inside.
    uint64_t tablesEnd = headerEnd;
    if (headerSize == 40 && compression == kBiBitfields) {
        tablesEnd += 12;
    }
    if (bitCount <= 8) {
        // A colour count of 0 means the full table, e.g. 8 bits gives 256 entries of 4 bytes, 1024
        // bytes. At 16 bits and above, no palette size is added.
        const uint64_t maxColours = uint64_t{1} << bitCount;
        if (colours > maxColours) {
            return refuse(why, std::to_string(colours) + " palette colours for " +
                                   std::to_string(bitCount) + " bits per pixel");
        }
        tablesEnd += (colours == 0 ? maxColours : colours) * paletteEntrySize;
    }
    if (tablesEnd > total) {
        return refuse(why, "colour table outside the file");
    }
    if (offBits < headerEnd || offBits > total) {
        return refuse(why, "pixel data offset " + std::to_string(offBits) + " outside the file");
    }
    if (!rle) {
        // Each row is rounded up to whole 4-byte words. For width 3 at 24 bits: (72 + 31) / 32 = 3
        // words, 12 bytes per row; 10 rows need 120 bytes after the offset. Run-length data has no
        // fixed size and is not measured here.
        const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
        const uint64_t pixelBytes = stride * static_cast<uint64_t>(rows);
        // total - offBits cannot wrap, since offBits <= total was checked just above.
        if (pixelBytes > total - offBits) {
            return refuse(why, "pixel rows outside the file (" + std::to_string(pixelBytes) +
                                   " bytes needed, " + std::to_string(total - offBits) + " there)");
        }
    }

    // The height handed back is the row count, always positive; the row order is carried
    // separately in topDown.
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(rows);
    info.topDown = height < 0;
    info.bitCount = static_cast<int32_t>(bitCount);
    info.compression = compression;
    info.pixelOffset = offBits;
    return true;
}
