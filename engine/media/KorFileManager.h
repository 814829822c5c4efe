// File lookup for every asset: files on disk relative to the working directory, or names
// in the one data pack. With a pack open the disk is not consulted for assets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KorBase.h"
#include "engine/media/ReadStream.h"

// One directory record of the pack, as stored (88 bytes on disk).
struct PackEntry {
    char name[80];   // NUL-terminated within the 80 bytes
    int32_t offset;  // first byte, from the start of the pack file
    int32_t size;    // length in bytes
};

// Reads the directory of the pack at `path` into `directory` and checks it as a whole (count
// against the file's size, names terminated, every entry inside the file after the
// directory). "" when the pack can be used; otherwise one line naming the real cause: no
// such file, a folder, something that is not a file (a pipe is never opened), a file that
// cannot be read, or the damage.
std::string readPackDirectory(const std::string& path, std::vector<PackEntry>& directory);

class KorFileManager final : public KorBase {
public:
    explicit KorFileManager(KorDX* owner);
    ~KorFileManager() override;

    // "" returns to disk mode; a name opens that pack (checked as a whole when it opens:
    // a damaged directory ends the program through the error dialog).
    void openPack(const std::string& name);
    bool fileExists(const std::string& name);
    // Ends the program with "Cannot open file <name>" when fileExists(name) is false.
    void checkFile(const std::string& name);
    // The file's bytes from its first byte to its end; never null (a missing file is fatal).
    std::unique_ptr<ReadStream> openFile(const std::string& name);

    // The first directory entry named exactly `name`, or null.
    const PackEntry* findEntry(const std::string& name) const;

    bool packOpen = false;
    std::string packName;
    std::vector<PackEntry> directory;  // file order
};
