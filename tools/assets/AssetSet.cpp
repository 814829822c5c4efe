/*
 * Collects pack entries in the order they are added; addImage also keeps the decoded image for
 * images(), which the contact sheet reads, and sortedEntries hands back a copy ordered by name.
 */
#include "tools/assets/AssetSet.h"

#include <algorithm>

#include "tools/assets/BmpWriter.h"

void AssetSet::addImage(const std::string& name, const Image& image) {
    addFile(name, encodeBmp(image));
    images_.emplace_back(name, image);
}

void AssetSet::addSound(const std::string& name, const Pcm& pcm) {
    addFile(name, encodeWav(pcm));
}

void AssetSet::addFile(const std::string& name, std::vector<std::uint8_t> bytes) {
    entries_.push_back(packfile::Entry{name, std::move(bytes)});
}

std::vector<packfile::Entry> AssetSet::sortedEntries() const {
    std::vector<packfile::Entry> sorted = entries_;
    std::sort(sorted.begin(), sorted.end(),
              [](const packfile::Entry& a, const packfile::Entry& b) { return a.name < b.name; });
    return sorted;
}
