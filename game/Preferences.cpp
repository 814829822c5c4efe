/*
 * Turns Preferences into the settings file's "name = value" text and back. Each line is trimmed,
 * checked for length and control bytes, split at its first '=', and routed by name to a reader
 * that writes its target only when the value is valid. Names it does not recognise are kept word
 * for word and written back after the known entries. Key and pad entries go through the bindings'
 * bind, so a value taken from another action swaps with it.
 */
#include "game/Preferences.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>

namespace {

constexpr const char* kHeader =
    "# Corvana! settings. One \"name = value\" a line; lines starting with # are notes.\n"
    "# The game rewrites this file when a choice changes, keeping lines it does not know.\n";

constexpr std::string_view kWhitespace = " \t\r";

// All-blank text gives an empty view. Otherwise the first and last non-blank characters bound the
// result: "  a b \r" gives "a b".
std::string_view trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = s.find_last_not_of(kWhitespace);
    return s.substr(first, last - first + 1);
}

bool isText(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Tab is the only control byte allowed, and DEL is refused. Bytes 0x80 and above pass, so
        // UTF-8 counts as text.
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            return false;
        }
    }
    return true;
}

bool readNumber(std::string_view value, int32_t low, int32_t high, int32_t& out) {
    int32_t n = 0;
    // from_chars takes a leading minus but no plus or spaces, and the whole value must be used:
    // "12x" and "" fail. A number too big for int32_t fails with an error as well.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size() || n < low || n > high) {
        return false;
    }
    // out is written only on success, so a damaged line leaves the earlier value in place.
    out = n;
    return true;
}

bool readSide(std::string_view value, bool& computer) {
    if (value == "human" || value == "computer") {
        computer = value == "computer";
        return true;
    }
    return false;
}

bool readLevel(std::string_view value, ComputerLevel& level) {
    // The names come from levelName, the same function format writes with, so reading and writing
    // agree.
    for (ComputerLevel l : {ComputerLevel::Easy, ComputerLevel::Normal, ComputerLevel::Hard}) {
        if (value == levelName(l)) {
            level = l;
            return true;
        }
    }
    return false;
}

bool readYesNo(std::string_view value, bool& flag) {
    if (value == "yes" || value == "no") {
        flag = value == "yes";
        return true;
    }
    return false;
}

enum class Entry { Good, Damaged, Unknown };

constexpr std::array<const char*, 2> kSideNames = {"left", "right"};

// For example, entryName(1, "pad", a) gives "right-pad-" followed by actionNames[a].
std::string entryName(int32_t side, const char* kind, int32_t action) {
    return std::string(kSideNames[static_cast<std::size_t>(side)]) + "-" + kind + "-" +
           KeyBindings::actionNames[static_cast<std::size_t>(action)];
}

// "left-key-fire", "right-pad-up" and the like (`kind` "key" or "pad"): the side and the
// action, when `name` is such an entry.
bool actionEntry(std::string_view name, const char* kind, int32_t& side, int32_t& action) {
    // Tries every side and action by building each name, so one lookup compares 2 × actionCount
    // strings.
    for (int32_t s = 0; s < 2; ++s) {
        for (int32_t a = 0; a < KeyBindings::actionCount; ++a) {
            if (name == entryName(s, kind, a)) {
                side = s;
                action = a;
                return true;
            }
        }
    }
    return false;
}

Entry readEntry(std::string_view name, std::string_view value, Preferences& prefs) {
    MatchSettings& m = prefs.match;
    bool ok = false;
    if (name == "left-player") {
        ok = readSide(value, m.leftComputer);
    } else if (name == "right-player") {
        ok = readSide(value, m.rightComputer);
    } else if (name == "left-level") {
        ok = readLevel(value, m.leftLevel);
    } else if (name == "right-level") {
        ok = readLevel(value, m.rightLevel);
    } else if (name == "war-days") {
        ok = readNumber(value, MatchSettings::minWarDays, MatchSettings::maxWarDays, m.warDays);
    } else if (name == "palm-trees") {
        ok = readNumber(value, MatchSettings::minPalmTrees, MatchSettings::maxPalmTrees,
                        m.palmTrees);
    } else if (name == "effects-volume") {
        ok = readNumber(value, 0, Preferences::maxVolume, prefs.effectsVolume);
    } else if (name == "music-volume") {
        ok = readNumber(value, 0, Preferences::maxVolume, prefs.musicVolume);
    } else if (name == "muted") {
        ok = readYesNo(value, prefs.muted);
    } else if (int32_t side = 0, action = 0; actionEntry(name, "key", side, action)) {
        // A key another action has is swapped, as on the options screen: never lost.
        const std::optional<uint8_t> key = keyNamed(value);
        // An unknown key name stops at the empty optional, and bind is never called.
        ok = key && prefs.keys.bind(side, action, *key);
    } else if (actionEntry(name, "pad", side, action)) {
        const std::optional<platform::PadButton> button = padButtonNamed(value);
        ok = button && prefs.pads.bind(side, action, *button);
    } else {
        // Unknown returns before ok is read, so only names it recognises can be reported as
        // damaged.
        return Entry::Unknown;
    }
    return ok ? Entry::Good : Entry::Damaged;
}

}  // namespace

std::string Preferences::format() const {
    const MatchSettings& m = match;
    // The known entries come in a fixed order: match choices, volumes, mute, keys for left then
    // right, pad buttons, and then the kept lines. parse accepts them in any order.
    std::string text = kHeader;
    auto line = [&text](const char* name, const std::string& value) {
        text += name;
        text += " = ";
        text += value;
        text += '\n';
    };
    line("left-player", m.leftComputer ? "computer" : "human");
    line("left-level", levelName(m.leftLevel));
    line("right-player", m.rightComputer ? "computer" : "human");
    line("right-level", levelName(m.rightLevel));
    line("war-days", std::to_string(m.warDays));
    line("palm-trees", std::to_string(m.palmTrees));
    line("effects-volume", std::to_string(effectsVolume));
    line("music-volume", std::to_string(musicVolume));
    line("muted", muted ? "yes" : "no");
    for (int32_t side = 0; side < 2; ++side) {
        for (int32_t action = 0; action < KeyBindings::actionCount; ++action) {
            const char* key = keyName(keys.keyOf(side, action));
            line(entryName(side, "key", action).c_str(), key != nullptr ? key : "?");
        }
    }
    for (int32_t side = 0; side < 2; ++side) {
        for (int32_t action = 0; action < KeyBindings::actionCount; ++action) {
            const char* button = padButtonName(pads.buttonOf(side, action));
            line(entryName(side, "pad", action).c_str(), button != nullptr ? button : "?");
        }
    }
    for (const std::string& unknown : unknownLines) {
        text += unknown;
        text += '\n';
    }
    return text;
}

std::string Preferences::parse(std::string_view text, Preferences& prefs) {
    std::string first;
    int32_t problems = 0;
    // Only the first problem's text is kept; the later ones are just counted.
    auto problem = [&](int32_t lineNumber, const std::string& what) {
        if (problems++ == 0) {
            first = "line " + std::to_string(lineNumber) + ": " + what;
        }
    };
    // Only the unknown lines are cleared, so parsing twice does not keep them twice, while the
    // other values act as defaults.
    prefs.unknownLines.clear();
    int32_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A last line without a newline is still read, and text ending in '\n' gives no extra
        // empty line: "a\n" reads just "a".
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        // Length is checked on the raw line, with spaces and '\r' included.
        if (raw.size() > maxLineLength) {
            problem(lineNumber, "too long");
            continue;
        }
        // Trimming comes first, so the '\r' of CRLF line ends is removed before the control-byte
        // check.
        if (!isText(trim(raw))) {
            problem(lineNumber, "not text");
            continue;
        }
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The split is at the first '=': "a = b = c" gives the name "a" and the value "b = c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(lineNumber, "no \"name = value\"");
            continue;
        }
        const std::string_view name = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        switch (readEntry(name, value, prefs)) {
            case Entry::Good:
                break;
            case Entry::Damaged:
                problem(lineNumber, "bad value for " + std::string(name));
                break;
            case Entry::Unknown:
                problem(lineNumber, "unknown entry " + std::string(name) + " (kept)");
                // The trimmed line is kept, not the raw one, so format writes it back without its
                // indentation.
                prefs.unknownLines.emplace_back(line);
                break;
        }
    }
    if (problems > 1) {
        first += " (and " + std::to_string(problems - 1) + " more)";
    }
    return first;
}
