// A file written beside the path it is meant for and put in place only once it holds
// something worth keeping: a start that fails, or a program that dies before that, leaves
// whatever the path named as it was. Where the file system allows, the file has no name at
// all until then, so not even a fatal exit leaves anything behind.
#pragma once

#include <cstdio>
#include <string>

namespace journal {

class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Closes the file; one never put in place is discarded.
    ~PendingFile();

    // Makes the file in `target`'s folder. `replace`: putting it in place may take the place
    // of a file the target names (the caller has checked that this may be lost). false with a
    // one-line reason when the folder takes no new file.
    bool create(const std::string& target, bool replace, std::string& error);
    // The open file to write to (null before create and after close); owned by this object.
    std::FILE* file() const { return file_; }
    // Writes out what the stream buffers and gives the file the target's name; false with a
    // reason (the target appeared meanwhile, the folder refuses a name). Once only.
    bool place(std::string& error);
    bool placed() const { return placed_; }
    // Closes the file; false when what it buffered could not be written. One never put in
    // place is discarded.
    bool close();

private:
    std::FILE* file_ = nullptr;
    int fd_ = -1;
    std::string target_;
    std::string namedTemp_;  // the temporary name where the file system has no unnamed files
    bool replace_ = false;
    bool placed_ = false;
};

}  // namespace journal
