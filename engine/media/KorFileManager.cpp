/*
 * Resolves asset names either to files on disk or to entries of one pack file, whose directory is
 * read and checked once when the pack opens. readPackDirectory parses a little-endian 32-bit entry
 * count followed by 88-byte records and returns an empty string or a one-line reason. openPack
 * switches between disk mode and pack mode by setting packOpen. fileExists, checkFile and openFile
 * consult packOpen, so every lookup goes either to the directory or to the filesystem. openFile
 * then copies just that file's bytes into a ReadStream.
 */
#include "engine/media/KorFileManager.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/KorDX.h"

namespace {

// Pack layout: a 4-byte count, then per entry an 80-byte name followed by a 4-byte offset and a
// 4-byte size, 88 bytes in all.
constexpr int64_t kCountBytes = 4;
constexpr int64_t kEntryBytes = 88;
constexpr int64_t kNameBytes = 80;
constexpr const char* kPackPlace = "KorFileManager::openPack()";

// Least significant byte first: 0x10 0x00 0x00 0x00 gives 16, and a set top bit in the last byte
// gives a negative result.
int32_t readLe32(const uint8_t* bytes) {
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 |
                           static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

// Reads `count` bytes at `offset` of the file; false when the file does not deliver them all.
bool readAt(const std::string& path, int64_t offset, int64_t count, std::vector<uint8_t>& out) {
    // Each call opens the file anew, so no stream stays open between reads.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    out.resize(static_cast<size_t>(count));
    file.seekg(offset);
    if (count > 0) {
        file.read(reinterpret_cast<char*>(out.data()), count);
    }
    // A short read sets the stream's fail state and leaves gcount below count, so either check
    // gives false.
    return static_cast<bool>(file) && file.gcount() == count;
}

}  // namespace

std::string readPackDirectory(const std::string& path, std::vector<PackEntry>& directory) {
    directory.clear();
    std::error_code statusError;
    const auto status = std::filesystem::status(path, statusError);
    // The file's status is taken first so that the returned line can name the actual cause before
    // any read is tried.
    if (statusError || !std::filesystem::exists(status)) {
        return "Cannot open file " + path;
    }
    if (std::filesystem::is_directory(status)) {
        return path + " is a folder, not a data pack";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return path + " is not a file, so not a data pack";
    }
    if (!std::ifstream(path, std::ios::binary)) {
        return "Cannot read " + path + ": " + std::strerror(errno);
    }

    std::error_code error;
    const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(path, error));
    std::vector<uint8_t> head;
    if (error || !readAt(path, 0, kCountBytes, head)) {
        return "Damaged pack " + path + ": too short to hold its entry count";
    }
    // A count of zero, or a negative one from a set top bit, skips the checks below and returns an
    // empty directory with no error.
    const int64_t count = readLe32(head.data());
    if (count > 0) {
        // Everything in 64 bits: a hostile count times 88 must not wrap.
        if (count > (fileSize - kCountBytes) / kEntryBytes) {
            return "Damaged pack " + path + ": its directory of " + std::to_string(count) +
                   " entries does not fit in its " + std::to_string(fileSize) + " bytes";
        }
        const int64_t directoryEnd = kCountBytes + count * kEntryBytes;
        std::vector<uint8_t> records;
        if (!readAt(path, kCountBytes, count * kEntryBytes, records)) {
            return "Damaged pack " + path + ": cannot read its directory";
        }
        directory.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* record = records.data() + i * kEntryBytes;
            PackEntry& entry = directory[static_cast<size_t>(i)];
            std::memcpy(entry.name, record, kNameBytes);
            entry.offset = readLe32(record + kNameBytes);
            entry.size = readLe32(record + kNameBytes + 4);
            const std::string which = "entry " + std::to_string(i);
            std::string damage = "Damaged pack " + path + ": ";
            // The name must hold a NUL before it is appended to a message as a C string below.
            if (std::memchr(entry.name, 0, kNameBytes) == nullptr) {
                damage += "the name of " + which;
                damage += " is not terminated within 80 bytes";
                return damage;
            }
            const int64_t offset = entry.offset;
            const int64_t size = entry.size;
            // Both fields are widened to 64 bits before adding, so offset + size cannot wrap. An
            // entry may not start inside the count or the directory: with two entries,
            // directoryEnd is 180, and offset 180 with size 0 passes.
            if (offset < directoryEnd || size < 0 || offset + size > fileSize) {
                damage += which + " [" + entry.name + "]";
                damage += " at offset " + std::to_string(offset);
                damage += " with size " + std::to_string(size);
                damage += " lies outside the file's data (" + std::to_string(directoryEnd);
                damage += " to " + std::to_string(fileSize) + ")";
                return damage;
            }
        }
    }
    return "";
}

KorFileManager::KorFileManager(KorDX* device) : KorBase(device) {
    // Every manager starts in disk mode.
    openPack("");
}

KorFileManager::~KorFileManager() = default;

void KorFileManager::openPack(const std::string& name) {
    directory.clear();
    if (name.empty()) {
        // Disk mode keeps nothing of the pack, not even the memory its directory took.
        directory.shrink_to_fit();
        packName.clear();
        packName.shrink_to_fit();
        packOpen = false;
        return;
    }
    packName = name;
    // The pack itself is always looked for on disk.
    packOpen = false;
    checkFile(packName);
    const std::string problem = readPackDirectory(packName, directory);
    if (!problem.empty()) {
        owner->fail(kPackPlace, problem, -1);
    }
    packOpen = true;
}

const PackEntry* KorFileManager::findEntry(const std::string& name) const {
    for (const PackEntry& entry : directory) {
        // strnlen stops at 80 bytes. Comparing lengths first makes only a full match count, so "a"
        // never matches an entry named "ab".
        const size_t length = strnlen(entry.name, sizeof entry.name);
        if (length == name.size() && std::memcmp(entry.name, name.data(), length) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

bool KorFileManager::fileExists(const std::string& name) {
    // In pack mode only the directory is searched, never the disk.
    if (packOpen) {
        return findEntry(name) != nullptr;
    }
    if (name.empty()) {
        return false;
    }
    std::error_code error;
    return std::filesystem::exists(name, error);
}

void KorFileManager::checkFile(const std::string& name) {
    if (!fileExists(name)) {
        owner->fail("KorDX::checkFile()", "Cannot open file " + name, -1);
    }
}

std::unique_ptr<ReadStream> KorFileManager::openFile(const std::string& name) {
    checkFile(name);
    std::vector<uint8_t> bytes;
    if (packOpen) {
        const PackEntry* entry = findEntry(name);
        // Only the entry's own bytes: a reader can never run on into the next entry.
        if (!readAt(packName, entry->offset, entry->size, bytes)) {
            owner->fail("KorDX::checkFile()", "Cannot read file " + name + " from " + packName, -1);
        }
    } else {
        std::error_code error;
        const auto size = std::filesystem::file_size(name, error);
        if (error || !readAt(name, 0, static_cast<int64_t>(size), bytes)) {
            owner->fail("KorDX::checkFile()", "Cannot open file " + name, -1);
        }
    }
    // In either mode the stream owns a copy of the bytes, and the file is closed again when readAt
    // returns.
    return std::make_unique<ReadStream>(name, std::move(bytes));
}
