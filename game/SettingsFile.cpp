/*
 * Reads and writes the settings file. load checks what kind of thing the path names before opening
 * it, reads at most one byte past Preferences::maxFileSize, and parses what it got; only a file it
 * could not read whole comes back with writable false. save writes the formatted preferences to a
 * sibling named path plus ".new", checks the write, flush and close, then renames it over the
 * path, removing the sibling on any failure.
 */
#include "game/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "game/XdgPath.h"

namespace settingsfile {

std::string defaultPath() {
    return xdgPath("XDG_CONFIG_HOME", ".config", "settings");
}

Loaded load(const std::string& path) {
    Loaded loaded;
    std::error_code ec;
    // Any error from status is handled like a missing file: the design's values, no message, and
    // writable left true.
    const auto status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        return loaded;  // no file yet: the design's values
    }
    const std::string where = "settings " + path + ": ";
    if (status.type() != std::filesystem::file_type::regular) {
        loaded.message = where + "not a file, left alone";
        loaded.writable = false;
        return loaded;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        loaded.message = where + "cannot be read (" + std::strerror(errno) + "), left alone";
        loaded.writable = false;
        return loaded;
    }
    // One byte more than the limit is asked for, so a file of exactly maxFileSize bytes reads
    // whole while a longer one yields maxFileSize + 1 bytes and is refused.
    std::string text(Preferences::maxFileSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > Preferences::maxFileSize) {
        loaded.message = where + "too large to be settings, left alone";
        loaded.writable = false;
        return loaded;
    }
    // A parse problem only sets the message; the preferences keep whatever parse put in them and
    // the file stays writable.
    const std::string problem = Preferences::parse(text, loaded.prefs);
    if (!problem.empty()) {
        loaded.message = where + problem;
    }
    return loaded;
}

bool save(const std::string& path, const Preferences& prefs, std::string& error) {
    const std::filesystem::path target(path);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
        error = "settings " + path + ": " + ec.message();
        return false;
    }
    const std::string temporary = path + ".new";
    const std::string text = prefs.format();
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "settings " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed) {
        error = "settings " + path + ": could not write the whole file";
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "settings " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace settingsfile
