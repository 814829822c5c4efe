// Builds pack files in memory for the fuzz entries: a directory of 88-byte records after the
// entry count, then the entries' bytes in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using PackFiles = std::vector<std::pair<std::string, std::string>>;  // name, bytes

std::string buildPack(const PackFiles& files);

// The entries of a well-formed pack; empty when `pack` is not one.
PackFiles splitPack(const std::string& pack);

// A mono 8-bit PCM WAV of `samples` samples at 11025 Hz.
std::string tinyWav(int samples);
