// corvana-journal-diff A B: reads two replays and names the first poll or frame where they
// differ. Two programs that played a network match in step record the same polls and the
// same states; when they went out of step, this shows where, and what each side saw there.
// Exit status: 0 the same, 1 they differ, 2 a file cannot be read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "engine/replay/JournalKeyboard.h"
#include "game/Replays.h"

namespace {

using Item = journal::Reader::Item;

std::string describe(const journal::Reader& reader, Item item) {
    switch (item) {
        case Item::Poll: {
            if (!reader.pollOk()) {
                return "a failed poll";
            }
            std::string down;
            for (int code = 0; code < 256; ++code) {
                if ((reader.keys()[static_cast<std::size_t>(code)] & 0x80) != 0) {
                    char text[8];
                    std::snprintf(text, sizeof text, " %02x", code);
                    down += text;
                }
            }
            return "a poll with keys" + (down.empty() ? std::string(" none") : down) + " down";
        }
        case Item::Frame:
            return "the end of a frame, state " + journal::hex64(reader.digest());
        case Item::Stopped:
            return "the stop mark (" + journal::describeStop(reader.stopCode()) + ")";
        case Item::End:
            return "the end mark";
        case Item::EndedEarly:
            return "the end of the file (no end mark)";
        case Item::Damaged:
            return "damage: " + reader.error();
    }
    return "?";
}

bool same(const journal::Reader& a, const journal::Reader& b, Item item) {
    switch (item) {
        case Item::Poll:
            return a.pollOk() == b.pollOk() && (!a.pollOk() || a.keys() == b.keys());
        case Item::Frame:
            return a.digest() == b.digest();
        case Item::Stopped:
            return a.stopCode() == b.stopCode();
        default:
            return true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: corvana-journal-diff A B\n", stderr);
        return 2;
    }
    std::vector<uint8_t> bytes[2];
    journal::Reader readers[2];
    for (int i = 0; i < 2; ++i) {
        std::string error;
        if (!replays::loadJournal(argv[1 + i], bytes[i], error) ||
            !readers[i].open(bytes[i], error)) {
            std::fprintf(stderr, "corvana-journal-diff: %s: %s\n", argv[1 + i], error.c_str());
            return 2;
        }
    }
    journal::Reader& a = readers[0];
    journal::Reader& b = readers[1];
    if (a.header().packDigest != b.header().packDigest) {
        std::printf("they differ before the first poll: recorded with data pack %s against %s\n",
                    journal::hex64(a.header().packDigest).c_str(),
                    journal::hex64(b.header().packDigest).c_str());
        return 1;
    }
    if (a.header().seed != b.header().seed ||
        a.header().matchSettings != b.header().matchSettings ||
        a.header().format != b.header().format) {
        std::printf(
            "they differ before the first poll: format %u, seed %u against format %u, "
            "seed %u%s\n",
            a.header().format, a.header().seed, b.header().format, b.header().seed,
            a.header().matchSettings != b.header().matchSettings ? ", and the match settings differ"
                                                                 : "");
        return 1;
    }
    // Every item reads at most a bounded amount, and each file has an end.
    for (;;) {
        const Item itemA = a.next();
        const Item itemB = b.next();
        if (itemA == Item::Damaged || itemB == Item::Damaged) {
            const journal::Reader& bad = itemA == Item::Damaged ? a : b;
            std::fprintf(stderr, "corvana-journal-diff: %s: %s\n",
                         argv[itemA == Item::Damaged ? 1 : 2], bad.error().c_str());
            return 2;
        }
        if (itemA != itemB || !same(a, b, itemA)) {
            // Frames counted from 0, as "the two games went out of step at frame F" counts.
            const uint64_t frame = itemA == Item::Frame ? a.frames() - 1 : a.frames();
            std::printf("they differ in frame %llu:\n  %s: %s\n  %s: %s\n",
                        static_cast<unsigned long long>(frame), argv[1], describe(a, itemA).c_str(),
                        argv[2], describe(b, itemB).c_str());
            return 1;
        }
        if (itemA == Item::End || itemA == Item::EndedEarly) {
            std::printf("the same: %llu frames, %llu polls\n",
                        static_cast<unsigned long long>(a.frames()),
                        static_cast<unsigned long long>(a.polls()));
            return 0;
        }
    }
}
