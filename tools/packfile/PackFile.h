// The data pack as the build tools see it: a count, 88-byte directory records, then the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packfile {

// A pack entry's name field is 80 bytes and must hold the terminating NUL.
constexpr std::size_t kNameField = 80;
constexpr std::size_t kRecordSize = 88;

struct Entry {
    std::string name;
    std::vector<std::uint8_t> data;
};

// A directory record as stored: where the entry's bytes lie in the pack.
struct Record {
    std::string name;
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

// Empty when the name can be stored and later extracted safely; otherwise why not.
// Refused: empty names, names of 80 bytes or more, embedded NULs, backslashes, absolute
// paths, and any ".." or "." path component (extraction must never leave its folder).
std::string nameProblem(const std::string& name);

// The complete pack image: count, directory in the given order, data areas in the same
// order. Fails (false, with a message) when a name is refused or the pack would pass 2 GB.
bool encode(const std::vector<Entry>& entries, std::vector<std::uint8_t>& out, std::string& error);

// Parses a pack image, checking that the directory and every data area lie inside it.
bool decodeDirectory(const std::vector<std::uint8_t>& pack, std::vector<Record>& records,
                     std::string& error);

// Reads a whole pack file and returns every entry with its bytes, in directory order.
bool readPack(const std::string& path, std::vector<Entry>& entries, std::string& error);
bool writePack(const std::string& path, const std::vector<Entry>& entries, std::string& error);

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace packfile
