/*
 * Shows one text line centred at x 320, y 150 while a frame count lasts; each update draws it and
 * takes one off the count.
 */
#include "game/Messenger.h"

#include "engine/core/KorDX.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "game/Unit1.h"

Messenger::Messenger(KorDX* device) : KorBase(device) {}

void Messenger::setMessage(const std::string& newText, int32_t frames) {
    text = newText;
    framesLeft = frames;
}

void Messenger::update() {
    // A count of zero or less draws nothing.
    if (framesLeft > 0) {
        --framesLeft;
        Form1->spriteFont->drawText(owner->backBuffer.get(), 320, 150, text, TA_CENTER);
    }
}
