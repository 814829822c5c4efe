// The three commands of the pack tool, callable from tests without spawning a process.
#pragma once

#include <ostream>
#include <string>

// Prints every entry's name, offset and size, one a line, in directory order.
int listPack(const std::string& pack, std::ostream& out, std::ostream& err);
// Writes every entry below dir, creating folders; refuses names that would leave dir.
int extractPack(const std::string& pack, const std::string& dir, std::ostream& out,
                std::ostream& err);
// Packs every regular file below dir, names relative to dir with "/", sorted by name.
int buildPack(const std::string& dir, const std::string& pack, std::ostream& out,
              std::ostream& err);
// Parses the command line; returns the process exit code.
int runPackTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
