/*
 * Serialises test data in the engine's little-endian layouts. packBytes lays out a directory of
 * fixed records followed by the files' bytes, and writePack puts that buffer on disk. makeWav
 * wraps given sample bytes in a 44-byte PCM header, and pcm16 and monoWav are shortcuts built on
 * it.
 */
#include "tests/support/TestFiles.h"

#include <fstream>

namespace testfiles {

namespace {
constexpr size_t kNameField = 80;
constexpr size_t kRecordBytes = 88;
}  // namespace

void putLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

std::vector<uint8_t> packBytes(const Files& files) {
    std::vector<uint8_t> out;
    putLe32(out, static_cast<uint32_t>(files.size()));
    // The first file's data starts right after the count and the directory: with two files that is
    // 4 + 88 * 2 = 180. Each later offset adds the previous file's size.
    auto offset = static_cast<uint32_t>(4 + kRecordBytes * files.size());
    for (const auto& [name, bytes] : files) {
        std::vector<uint8_t> field(kNameField, 0);
        // Copies at most 80 bytes into the zero-filled field, so a shorter name keeps a NUL after
        // it and a name of 80 or more bytes fills the field with none.
        name.copy(reinterpret_cast<char*>(field.data()), kNameField);
        out.insert(out.end(), field.begin(), field.end());
        putLe32(out, offset);
        putLe32(out, static_cast<uint32_t>(bytes.size()));
        offset += static_cast<uint32_t>(bytes.size());
    }
    for (const auto& file : files) {
        out.insert(out.end(), file.second.begin(), file.second.end());
    }
    return out;
}

void writePack(const std::string& path, const Files& files) {
    const std::vector<uint8_t> bytes = packBytes(files);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> makeWav(const WavFormat& f, const std::vector<uint8_t>& data,
                             std::optional<int32_t> dataSize) {
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size always follows the real data length, even when dataSize overrides the data
    // chunk's size below.
    putLe32(out, static_cast<uint32_t>(36 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe32(out, 16);
    putLe16(out, f.tag);
    putLe16(out, f.channels);
    putLe32(out, static_cast<uint32_t>(f.rate));
    // Byte rate is rate times block align, e.g. 22050 * 2 = 44100 with the defaults.
    putLe32(out, static_cast<uint32_t>(f.rate) * f.blockAlign);
    putLe16(out, f.blockAlign);
    putLe16(out, f.bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe32(out, static_cast<uint32_t>(dataSize.value_or(static_cast<int32_t>(data.size()))));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        putLe16(out, static_cast<uint16_t>(s));
    }
    return out;
}

std::vector<uint8_t> monoWav(const std::vector<int16_t>& samples, int32_t rate) {
    WavFormat f;
    f.rate = rate;
    return makeWav(f, pcm16(samples));
}

}  // namespace testfiles
