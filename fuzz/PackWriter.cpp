#include "fuzz/PackWriter.h"

#include <cstring>

namespace {

constexpr size_t kRecordBytes = 88;
constexpr size_t kNameBytes = 80;

void putLe32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

void putLe16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    }
    return v;
}

}  // namespace

std::string buildPack(const PackFiles& files) {
    std::string pack;
    putLe32(pack, static_cast<uint32_t>(files.size()));
    size_t offset = 4 + kRecordBytes * files.size();
    for (const auto& [name, bytes] : files) {
        std::string record = name.substr(0, kNameBytes - 1);
        record.resize(kNameBytes, '\0');
        pack += record;
        putLe32(pack, static_cast<uint32_t>(offset));
        putLe32(pack, static_cast<uint32_t>(bytes.size()));
        offset += bytes.size();
    }
    for (const auto& file : files) {
        pack += file.second;
    }
    return pack;
}

PackFiles splitPack(const std::string& pack) {
    PackFiles files;
    if (pack.size() < 4) {
        return {};
    }
    const uint64_t count = le32(pack, 0);
    if (count > (pack.size() - 4) / kRecordBytes) {
        return {};
    }
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = 4 + static_cast<size_t>(i) * kRecordBytes;
        const uint64_t offset = le32(pack, at + kNameBytes);
        const uint64_t size = le32(pack, at + kNameBytes + 4);
        if (offset + size > pack.size()) {
            return {};
        }
        files.emplace_back(std::string(pack.c_str() + at, strnlen(pack.c_str() + at, kNameBytes)),
                           pack.substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
    }
    return files;
}

std::string tinyWav(int samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples);
    std::string wav = "RIFF";
    putLe32(wav, 36 + dataBytes);
    wav += "WAVEfmt ";
    putLe32(wav, 16);
    putLe16(wav, 1);      // PCM
    putLe16(wav, 1);      // mono
    putLe32(wav, 11025);  // rate
    putLe32(wav, 11025);  // bytes per second
    putLe16(wav, 1);      // block align
    putLe16(wav, 8);      // bits
    wav += "data";
    putLe32(wav, dataBytes);
    for (int i = 0; i < samples; ++i) {
        wav += static_cast<char>(128 + ((i * 37) % 64) - 32);
    }
    return wav;
}
