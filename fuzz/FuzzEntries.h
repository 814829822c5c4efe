// What each fuzz target does with one input, in a library of its own so that the saved corpus
// and every input that once broke a reader are replayed by the ordinary test suite too. An
// entry returns normally both when the input is accepted and when it is refused through the
// error dialog; anything else (a crash, a sanitizer report, a trap on a broken promise) is
// a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using FuzzEntry = void (*)(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* name;  // the executable is fuzz_<name>; its inputs live in fuzz/*/<name>/
    FuzzEntry run;
};

// The input is a whole pack file: its directory is read and every entry opened.
void fuzzPack(const uint8_t* data, size_t size);
// The input is one BMP entry, loaded onto a surface and blitted.
void fuzzPackImage(const uint8_t* data, size_t size);
// The input is one WAV entry, loaded as a sound, played and mixed.
void fuzzWav(const uint8_t* data, size_t size);
// The input is one ".uan" file, played to its end on the back buffer. Its pack also holds
// two small sounds it may load: "sfx/a.wav" and "sfx/b.wav".
void fuzzAnimation(const uint8_t* data, size_t size);
// The input is an entry name, a NUL, and the bytes that replace (or add) that entry in the
// generated pack; the main form then loads the whole asset catalogue from it.
void fuzzCatalogue(const uint8_t* data, size_t size);

// The input is a replay journal: its header is read and every record walked to the end, as
// --verify reads it (without the game behind it).
void fuzzJournal(const uint8_t* data, size_t size);

// The input is a side and clock byte, then network packets, each after a length byte: every
// packet is decoded and the run is played through a lockstep session.
void fuzzNetMessages(const uint8_t* data, size_t size);

// The input is a side and clock byte, then datagrams, each after a routing byte and a length
// byte: every datagram is decoded and handed to a match server or to a game's rendezvous.
void fuzzRendezvous(const uint8_t* data, size_t size);

// The input is the text of a joiner's kept seat, read as a program started again reads it.
void fuzzSeatFile(const uint8_t* data, size_t size);

const std::vector<FuzzTarget>& fuzzTargets();

// The pack the catalogue target starts from: $CORVANA_FUZZ_PACK, or the build's own.
std::string fuzzBasePackPath();
