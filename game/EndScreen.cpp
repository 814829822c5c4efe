/*
 * Redraws the final picture every frame: the logo, both point totals, and "winner!" above the
 * higher score, with no winner shown on a tie. Now and then it adds a firework, and after the
 * first 20 frames any key hit leads back to the menu.
 */
#include "game/EndScreen.h"

#include <string>

#include "engine/core/KorDX.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "game/Angles.h"
#include "game/Explosion.h"
#include "game/Unit1.h"
#include "game/World.h"

EndScreen::EndScreen(KorDX* device, int32_t left, int32_t right)
    : KorBase(device), leftPoints(left), rightPoints(right) {}

// The text is drawn left-aligned from x minus half its width, so a 100-pixel line at x 160 starts
// at 110.
void EndScreen::drawCentred(int32_t x, int32_t y, const std::string& text) {
    SpriteFont& font = *Form1->spriteFont;
    const int32_t w = font.textWidth(text);
    font.drawText(owner->backBuffer.get(), x - w / 2, y, text, TA_LEFT);
}

void EndScreen::update() {
    // World and screen coincide: fireworks are placed in screen terms and the background
    // layers show their start view.
    owner->scrollX = 0;
    owner->scrollY = 0;
    Form1->smallLogo->blit(owner->backBuffer.get(), 320, 100, nullptr, nullptr, 1.0);

    drawCentred(160, 270, std::to_string(leftPoints) + " points");
    drawCentred(480, 270, std::to_string(rightPoints) + " points");
    if (rightPoints < leftPoints) {
        drawCentred(160, 220, "winner!");
    } else if (leftPoints < rightPoints) {
        drawCentred(480, 220, "winner!");
    }

    // A firework starts on the frames where random(25) gives 0, and its cannon sound is placed at
    // the firework's x.
    if (random(25) == 0) {
        // The order of the draws matters: x, speed limit, count, y.
        const int32_t x = random(640);
        const int32_t speedLimit = random(1280);
        const int32_t count = random(250);
        const int32_t y = random(kSeaLine);
        // Direction 0 with spread 256 is a full circle, so no particle is slowed by the cone rule;
        // the last argument turns gravity on.
        owner->add(new Explosion(owner, x, y, count, speedLimit, 0, 256, true));
        Form1->playAt(Form1->sound(SoundSlot::CannonFire), x);
    }

    frames += 1;
    // Keys are ignored for the first 20 frames; from the 21st, any hit leaves.
    if (frames > 20 && owner->input->anyKeyHit()) {
        Form1->showMenu();
        Form1->closeShutter();
        // Waiting for the keys to be released keeps the hit that left this screen from being read
        // again by the menu.
        owner->input->waitKeysReleased();
    }
}
