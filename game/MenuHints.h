// The small line at the foot of the menu that names the keys opening other screens ("F2
// options"). Screens that a run offers add their hint; the menu draws whatever the list holds,
// small, below its own lines, which stay as they are. Empty, nothing is drawn.
#pragma once

#include <string>
#include <vector>

class KorFont;
class Surface;

class MenuHints {
public:
    // Adds `hint` after the others; a hint already there is not added twice.
    void add(const std::string& hint);
    const std::vector<std::string>& hints() const { return hints_; }
    // The hints in one line, three blanks apart.
    std::string line() const;
    // Draws the line centred at the foot of `page` with `font`.
    void draw(KorFont& font, Surface* page) const;

private:
    std::vector<std::string> hints_;
};
