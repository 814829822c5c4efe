// A read-only byte stream over one file: a file on disk, or one entry of the data pack.
// Reads stop at the end of the file or entry; a reader can never see the bytes of the next
// pack entry. Owned by whoever asked the file manager for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ReadStream {
public:
    ReadStream(std::string name, std::vector<uint8_t> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}

    // Copies up to `count` bytes from the read position into `buffer`, advances the
    // position, and returns how many bytes were copied (less at the end).
    size_t read(void* buffer, size_t count) {
        size_t n = count < remaining() ? count : remaining();
        if (n > 0) {
            std::memcpy(buffer, bytes_.data() + position_, n);
        }
        position_ += n;
        return n;
    }

    // Whole-stream views, for readers that parse a header first.
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};
