// Everything the generator makes, gathered under the names the game asks for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/assets/Image.h"
#include "tools/assets/WavWriter.h"
#include "tools/packfile/PackFile.h"

class AssetSet final {
public:
    void addImage(const std::string& name, const Image& image);
    void addSound(const std::string& name, const Pcm& pcm);
    void addFile(const std::string& name, std::vector<std::uint8_t> bytes);

    // Entries sorted by name, so the pack's layout never depends on generation order.
    std::vector<packfile::Entry> sortedEntries() const;
    const std::vector<std::pair<std::string, Image>>& images() const { return images_; }

private:
    std::vector<packfile::Entry> entries_;
    std::vector<std::pair<std::string, Image>> images_;
};
