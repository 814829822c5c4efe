/*
 * The menu screen between matches. Each frame it reads keys to move a selection over five lines,
 * changes the selected line's setting, and draws labels, values and two gliding arrows. When a
 * start key is hit on the last line, it starts a match. The settings live as plain integers on the
 * object: changeSetting clamps them every frame, settings() turns them into a MatchSettings, and
 * show() loads one back. The main form Form1 supplies the sounds, fonts, images and hints, and its
 * observer hooks can take a whole menu frame or the start.
 */
#include "game/MMenu.h"

#include <initializer_list>
#include <string>

#include "engine/core/KorDX.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/graphics/SurfaceChain.h"
#include "engine/media/KorInput.h"
#include "engine/media/Sound.h"
#include "game/MenuHints.h"
#include "game/Unit1.h"
#include "platform/KeyCodes.h"

namespace {
// Set on the beep only when a match starts; the first step of update sets the frequency back to 0
// in the next frame.
constexpr int32_t kStartBeepHz = 22000;

constexpr int32_t kLabelX = 160;
constexpr int32_t kValueX = 350;
constexpr int32_t kFirstLineY = 204;
// Line n sits at kFirstLineY + n * kLineStep, so the "start!" line (4) is at y 364.
constexpr int32_t kLineStep = 40;
constexpr int32_t kArrowRestX = 140;
constexpr int32_t kFirstArrowY = 224;
constexpr int32_t kArrowRight = 8;  // image set frames: direction 64 and 192
constexpr int32_t kArrowLeft = 24;
// Index of "start!" in kLabels; the start keys count only while the selection rests here.
constexpr int32_t kStartLine = 4;
// The hint line under the menu, below the network session's status lines.

const char* const kLabels[MMenu::lineCount] = {
    "left player", "right player", "war days", "palm trees", "            start!",
};

// Both players work the menu, each with their own control keys.
constexpr std::initializer_list<uint8_t> kUpKeys = {DIK_UP, DIK_W, DIK_NUMPAD8};
constexpr std::initializer_list<uint8_t> kDownKeys = {DIK_DOWN, DIK_X, DIK_NUMPAD2};
constexpr std::initializer_list<uint8_t> kLessKeys = {DIK_LEFT, DIK_A, DIK_NUMPAD4};
constexpr std::initializer_list<uint8_t> kMoreKeys = {DIK_RIGHT, DIK_D, DIK_NUMPAD6};
// Return or either Shift starts. A list counts as one hit however many of its keys are hit in the
// frame.
constexpr std::initializer_list<uint8_t> kStartKeys = {DIK_RETURN, DIK_LSHIFT, DIK_RSHIFT};

// Stops at the first code keyHit reports; an empty list gives false.
bool anyHit(KorInput* input, std::initializer_list<uint8_t> codes) {
    for (uint8_t code : codes) {
        if (input->keyHit(code)) {
            return true;
        }
    }
    return false;
}

// For example, a selection of -1 becomes 0 and 5 becomes 4.
int32_t clampTo(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// The normal level reads as the design's "computer".
const char* playerText(int32_t computer, int32_t level) {
    // A human side reads "human" whatever its stored level.
    if (computer == 0) {
        return "human";
    }
    // A value outside the three named levels leaves the switch and reads "computer", like Normal.
    switch (static_cast<ComputerLevel>(level)) {
        case ComputerLevel::Easy:
            return "easy computer";
        case ComputerLevel::Hard:
            return "hard computer";
        case ComputerLevel::Normal:
            break;
    }
    return "computer";
}

// The levels are 0..2, used both to wrap the stepping and to clamp.
constexpr int32_t kLevels = 3;

// A side's player line: "less" makes it human; "more" makes it computer, and once it is,
// steps the level normal, hard, easy, normal.
void changePlayer(int32_t change, int32_t& computer, int32_t& level) {
    // Traced from Normal (1): 2 Hard, then (2 + 1) % 3 = 0 Easy, then 1 Normal. On a human side
    // "more" only sets computer to 1 and keeps the level. "Less" on a human side gives -1, which
    // changeSetting clamps back to 0.
    if (change > 0 && computer == 1) {
        level = (level + 1) % kLevels;
        return;
    }
    computer += change;
}
}  // namespace

MMenu::MMenu(KorDX* device) : KorBase(device) {}

MMenu::~MMenu() = default;

void MMenu::update() {
    // Back to its recorded rate after the start beep.
    Form1->sound(SoundSlot::Beep)->setFrequency(0);
    // When the observers take the frame, the menu reads no keys and draws nothing, not even
    // Escape.
    if (Form1->observersTakeMenuFrame()) {
        return;
    }
    // Selection moves first, so a left or right key in the same frame changes the newly selected
    // line. The arrows come after the text, so they are drawn on top.
    moveSelection();
    changeSetting();
    drawSettings();
    drawArrows();
    Form1->menuHints.draw(*Form1->textFont, owner->backBuffer.get());
    KorInput* input = owner->input.get();
    // Checked after this frame's move, so up or down and start in one frame act on the new line.
    // When observersTakeStart returns true, the menu does not start the match itself.
    if (selected == kStartLine && anyHit(input, kStartKeys) && !Form1->observersTakeStart()) {
        startMatch(settings());
    }
    // Escape only sets quitRequested, and only once confirmExit agrees.
    if (input->keyHit(DIK_ESCAPE) && Form1->confirmExit()) {
        Form1->quitRequested = true;
    }
}

void MMenu::moveSelection() {
    KorInput* input = owner->input.get();
    Sound* beep = Form1->sound(SoundSlot::Beep);
    if (anyHit(input, kUpKeys)) {
        beep->play(false);
        selected -= 1;
    }
    // Up and down in one frame cancel out but beep twice.
    if (anyHit(input, kDownKeys)) {
        beep->play(false);
        selected += 1;
    }
    selected = clampTo(selected, 0, lineCount - 1);
}

void MMenu::changeSetting() {
    KorInput* input = owner->input.get();
    Sound* beep = Form1->sound(SoundSlot::Beep);
    // Ends as -1, 0 or +1; both keys together give 0 with two beeps.
    int32_t change = 0;
    if (anyHit(input, kLessKeys)) {
        beep->play(false);
        change -= 1;
    }
    if (anyHit(input, kMoreKeys)) {
        beep->play(false);
        change += 1;
    }
    // The "start!" line takes no change.
    switch (selected) {
        case 0:
            changePlayer(change, leftComputer, leftLevel);
            break;
        case 1:
            changePlayer(change, rightComputer, rightLevel);
            break;
        case 2:
            warDays += change;
            break;
        case 3:
            palmTrees += change;
            break;
        default:
            break;
    }
    // Runs every frame even without a key, so values written straight into the fields are brought
    // into range on the next frame. War days climb one step per hit up to
    // MatchSettings::maxWarDays.
    leftComputer = clampTo(leftComputer, 0, 1);
    rightComputer = clampTo(rightComputer, 0, 1);
    leftLevel = clampTo(leftLevel, 0, kLevels - 1);
    rightLevel = clampTo(rightLevel, 0, kLevels - 1);
    warDays = clampTo(warDays, MatchSettings::minWarDays, MatchSettings::maxWarDays);
    palmTrees = clampTo(palmTrees, MatchSettings::minPalmTrees, MatchSettings::maxPalmTrees);
}

// The levels are clamped again here, so a level written directly between frames still maps to a
// named ComputerLevel. War days and palm trees are copied as they stand.
MatchSettings MMenu::settings() const {
    MatchSettings s;
    s.leftComputer = leftComputer != 0;
    s.rightComputer = rightComputer != 0;
    s.warDays = warDays;
    s.palmTrees = palmTrees;
    s.leftLevel = static_cast<ComputerLevel>(clampTo(leftLevel, 0, kLevels - 1));
    s.rightLevel = static_cast<ComputerLevel>(clampTo(rightLevel, 0, kLevels - 1));
    return s;
}

// clamped() bounds only the war days and palm trees; the levels are cast as they are. The
// selection and the arrows are left where they were.
void MMenu::show(const MatchSettings& settings) {
    const MatchSettings s = settings.clamped();
    leftComputer = s.leftComputer ? 1 : 0;
    rightComputer = s.rightComputer ? 1 : 0;
    warDays = s.warDays;
    palmTrees = s.palmTrees;
    leftLevel = static_cast<int32_t>(s.leftLevel);
    rightLevel = static_cast<int32_t>(s.rightLevel);
}

void MMenu::drawSettings() {
    TForm1& form = *Form1;
    Surface* back = owner->backBuffer.get();
    form.smallLogo->blit(back, 320, 100, nullptr, nullptr, 1.0);
    for (int32_t line = 0; line < lineCount; ++line) {
        form.spriteFont->drawText(back, kLabelX, kFirstLineY + kLineStep * line, kLabels[line],
                                  TA_LEFT);
    }
    // Values go on rows 0 to 3; the "start!" row has none.
    form.spriteFont->drawText(back, kValueX, kFirstLineY, playerText(leftComputer, leftLevel),
                              TA_LEFT);
    // While the right side is remote, its line reads "remote" and the stored right-player setting
    // is not shown.
    form.spriteFont->drawText(back, kValueX, kFirstLineY + kLineStep,
                              form.rightRemote ? "remote" : playerText(rightComputer, rightLevel),
                              TA_LEFT);
    form.spriteFont->drawText(back, kValueX, kFirstLineY + 2 * kLineStep, std::to_string(warDays),
                              TA_LEFT);
    form.spriteFont->drawText(back, kValueX, kFirstLineY + 3 * kLineStep, std::to_string(palmTrees),
                              TA_LEFT);
}

void MMenu::drawArrows() {
    // Each frame halves the distance to the resting place, so the arrows glide in.
    arrowX = (arrowX + kArrowRestX) / 2;
    arrowY = (arrowY + kFirstArrowY + kLineStep * selected) / 2;
    Surface* back = owner->backBuffer.get();
    Form1->arrowImages->getSurf(kArrowRight)->blit(back, arrowX, arrowY, nullptr, nullptr, 1.0);
    // Mirrored about x 320: at rest the right arrow is at 640 - 140 = 500.
    Form1->arrowImages->getSurf(kArrowLeft)
        ->blit(back, 640 - arrowX, arrowY, nullptr, nullptr, 1.0);
}

void MMenu::startMatch(const MatchSettings& settings) {
    TForm1& form = *Form1;
    Sound* beep = form.sound(SoundSlot::Beep);
    // The frequency must be set before play, so that this beep sounds at kStartBeepHz.
    beep->setFrequency(kStartBeepHz);
    beep->play(false);
    form.sound(SoundSlot::Music)->stop();
    form.closeShutter();
    form.startMatch(settings);
    // Comes last, after the form has started the match.
    owner->input->waitKeysReleased();
}
