/*
 * Puts a journal between the game and its keyboard. When recording, every real keyboard read goes
 * through unchanged and its result is handed to the writer. When replaying, each read is answered
 * from the reader, and each frame's digest is checked against the journal. The first record that
 * disagrees, is damaged, or marks a stop goes to the stop callback as an exit code and one line.
 * Control never comes back to the game after that.
 */
#include "engine/replay/JournalKeyboard.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace journal {

bool RecordingKeyboard::read(uint8_t state[256]) {
    // The writer is given the result and the key state even when the read fails, so a replay sees
    // the same failures.
    const bool ok = inner_->read(state);
    writer_.poll(ok, state);
    return ok;
}

// Zero-padded to 16 digits, so 255 becomes "00000000000000ff".
std::string hex64(uint64_t value) {
    char text[19];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

void Replay::halt(int code, const std::string& line) {
    stop_(code, line);
    // A stop that returns would let the game run on without its journal.
    throw std::logic_error("replay stop returned");
}

void Replay::diverge(const std::string& expected, const std::string& got) {
    halt(1, "replay diverges at frame " + std::to_string(reader_.frames()) + " (poll " +
                std::to_string(reader_.polls()) + "): expected " + expected + ", got " + got);
}

void Replay::endedEarly() {
    halt(2, "replay ended early after " + std::to_string(reader_.frames()) + " frames, " +
                std::to_string(reader_.polls()) + " polls; all hashes matched up to there");
}

// Codes above 128 are read as 128 plus a signal number, so 143 gives "signal 15". Every other code
// counts as a close request.
std::string describeStop(int exitCode) {
    return exitCode > 128 ? "signal " + std::to_string(exitCode - 128) : "a close request";
}

// The stop code is taken before the reader moves on. After a Stopped record only the journal's end
// is accepted. A cut journal gives 2, and anything else halts with 2.
void Replay::stoppedHere() {
    const int code = reader_.stopCode();
    // The cases have no break; they rely on each helper being noreturn.
    switch (reader_.next()) {
        case Reader::Item::End:
            halt(kStoppedRun, std::to_string(reader_.frames()) + " frames, " +
                                  std::to_string(reader_.polls()) +
                                  " polls, all hashes match; the run was stopped there by " +
                                  describeStop(code));
        case Reader::Item::EndedEarly:
            endedEarly();
        default:
            break;
    }
    halt(2, reader_.error());
}

bool Replay::read(uint8_t state[256]) {
    switch (reader_.next()) {
        case Reader::Item::Poll:
            if (reader_.pollOk()) {
                std::memcpy(state, reader_.keys().data(), 256);
                return true;
            }
            // A poll that failed when recorded fails again and leaves the state untouched.
            return false;
        case Reader::Item::Frame:
            diverge("the end of frame " + std::to_string(reader_.frames()), "a keyboard poll");
        case Reader::Item::End:
            diverge("the end of the run", "a keyboard poll");
        case Reader::Item::Stopped:
            stoppedHere();
        case Reader::Item::EndedEarly:
            endedEarly();
        case Reader::Item::Damaged:
            break;
    }
    halt(2, reader_.error());
}

void Replay::frameEnded(uint64_t digest) {
    switch (reader_.next()) {
        case Reader::Item::Frame:
            if (reader_.digest() != digest) {
                diverge(hex64(reader_.digest()), hex64(digest));
            }
            return;
        case Reader::Item::Poll:
            // The frame the game is ending is one past the reader's count. For example, after 4
            // frames matched it is named frame 5.
            diverge("a keyboard poll", "the end of frame " + std::to_string(reader_.frames() + 1));
        case Reader::Item::End:
            diverge("the end of the run",
                    "the end of frame " + std::to_string(reader_.frames() + 1));
        case Reader::Item::Stopped:
            stoppedHere();
        case Reader::Item::EndedEarly:
            endedEarly();
        case Reader::Item::Damaged:
            break;
    }
    halt(2, reader_.error());
}

// Only End returns; every other record halts.
std::string Replay::finish() {
    switch (reader_.next()) {
        case Reader::Item::End:
            return std::to_string(reader_.frames()) + " frames, " +
                   std::to_string(reader_.polls()) + " polls, all hashes match";
        case Reader::Item::Poll:
            diverge("a keyboard poll", "the end of the run");
        case Reader::Item::Frame:
            diverge("the end of frame " + std::to_string(reader_.frames()), "the end of the run");
        case Reader::Item::Stopped:
            stoppedHere();
        case Reader::Item::EndedEarly:
            endedEarly();
        case Reader::Item::Damaged:
            break;
    }
    halt(2, reader_.error());
}

}  // namespace journal
