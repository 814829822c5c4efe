#include "game/MatchPause.h"

#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "game/Unit1.h"

namespace {

constexpr int32_t kLineY = 220;

}  // namespace

MatchPause::MatchPause(KorDX* owner) : owner_(owner) {}

MatchPause::Frame MatchPause::takeFrame() {
    const bool hit = owner_->input->keyHit(pauseKey);
    if (!paused_) {
        asked_ = asked_ || hit;
        return Frame::Running;
    }
    if (hit) {
        paused_ = false;
        return Frame::Resumed;
    }
    Surface* page = owner_->backBuffer.get();
    if (page->pixels.size() == frozen_.size()) {
        page->pixels = frozen_;
    }
    Form1->spriteFont->drawText(page, 320, kLineY, "paused", TA_CENTER);
    return Frame::Paused;
}

bool MatchPause::frameDrawn() {
    if (!asked_) {
        return false;
    }
    asked_ = false;
    paused_ = true;
    frozen_ = owner_->backBuffer->pixels;
    return true;
}
