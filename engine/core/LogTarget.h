// Where the display device's log lines go when someone attaches a target: a log window,
// a file, or a test's record. The game attaches none.
#pragma once

#include <string>

class LogTarget {
public:
    virtual ~LogTarget() = default;
    // Appends `line` as the new last line.
    virtual void appendLine(const std::string& line) = 0;
};
