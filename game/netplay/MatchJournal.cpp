/*
 * Builds a match journal's header from the format version, program version, pack digest, seed and
 * encoded settings, and opens the writer with it. Only finish() marks the journal complete; a
 * journal destroyed before that has its writer abandoned.
 */
#include "game/netplay/MatchJournal.h"

namespace netplay {

std::string MatchJournal::pathFor(const std::string& basePath, int matchIndex) {
    // Index 0 keeps the base path, and index 1 gives basePath + ".2", so the suffix is the match's
    // number counted from one.
    return matchIndex == 0 ? basePath : basePath + "." + std::to_string(matchIndex + 1);
}

std::unique_ptr<MatchJournal> MatchJournal::open(const std::string& path,
                                                 const std::string& programVersion,
                                                 uint64_t packDigest, uint32_t seed,
                                                 const MatchSettings& settings, bool replace,
                                                 journal::Writer::Report failed,
                                                 std::string& error) {
    journal::Header header;
    header.format = journal::kMatchFormatVersion;
    header.programVersion = programVersion;
    header.packDigest = packDigest;
    header.seed = seed;
    header.matchSettings = settings.encode();
    std::unique_ptr<MatchJournal> journal(new MatchJournal());
    if (!journal->writer_.open(path, header, error, replace)) {
        return nullptr;
    }
    journal->writer_.setFailureReport(std::move(failed));
    return journal;
}

MatchJournal::~MatchJournal() {
    // finish() sets this flag, so only a journal destroyed before finish() reaches abandon().
    if (!finished_) {
        writer_.abandon();
    }
}

void MatchJournal::finish() {
    writer_.finish();
    finished_ = true;
}

}  // namespace netplay
