/*
 * Builds the game's per-user file path from an XDG base variable or, failing that, from HOME.
 */
#include "game/XdgPath.h"

#include <cstdlib>

namespace {

std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

}  // namespace

std::string xdgPath(const char* variable, const char* homeFallback, const char* leaf) {
    std::string base = absoluteEnv(variable);
    if (base.empty()) {
        const std::string home = absoluteEnv("HOME");
        if (home.empty()) {
            return {};
        }
        // With HOME=/home/a and the fallback .config, the base becomes /home/a/.config.
        base = home + "/" + homeFallback;
    }
    return base + "/corvana/" + leaf;
}
