/*
 * Keeps a match's pause state across frames. takeFrame, at a frame's start, reads both pause keys:
 * while running it records requests, while paused it ends the pause or repaints the frozen picture
 * with the line over it. frameDrawn, at the frame's end, turns any recorded request into a pause,
 * picks the who-text and copies the back buffer's pixels.
 */
#include "game/MatchPause.h"

#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "engine/net/KeySamples.h"
#include "game/Unit1.h"

namespace {

// The big "paused" word; the small who-text sits below it at kWhoY.
constexpr int32_t kLineY = 220;

constexpr int32_t kWhoY = 262;
constexpr uint32_t kWhite = 0xFFFFFF;

// The merged keys of a network match press these; the game reads them as its own.
static_assert(net::pauseKey(net::kLeft) == MatchPause::pauseKey &&
              net::pauseKey(net::kRight) == MatchPause::rightPauseKey);

}  // namespace

MatchPause::MatchPause(KorDX* owner) : owner_(owner) {}

MatchPause::Frame MatchPause::takeFrame() {
    const bool left = owner_->input->keyHit(pauseKey);
    const bool right = owner_->input->keyHit(rightPauseKey);
    if (!paused_) {
        // Requests accumulate, so a press in any running frame holds until frameDrawn clears it.
        leftAsked_ = leftAsked_ || left;
        rightAsked_ = rightAsked_ || right;
        return Frame::Running;
    }
    // Either key resumes, whichever side paused.
    if (left || right) {
        paused_ = false;
        return Frame::Resumed;
    }
    Surface* page = owner_->backBuffer.get();
    // Restored only when the sizes match; otherwise the page stays as drawn.
    if (page->pixels.size() == frozen_.size()) {
        page->pixels = frozen_;
    }
    Form1->spriteFont->drawText(page, 320, kLineY, "paused", TA_CENTER);
    if (!who_.empty()) {
        Form1->textFont->drawText(page, 320, kWhoY, who_, kWhite, TA_CENTER);
    }
    return Frame::Paused;
}

bool MatchPause::frameDrawn() {
    if (!leftAsked_ && !rightAsked_) {
        return false;
    }
    // With pausers not named, who_ stays empty and only "paused" is drawn.
    if (!Form1->pausersNamed) {
        who_.clear();
    } else if (leftAsked_ && rightAsked_) {
        who_ = "by both players";
    } else {
        who_ = leftAsked_ ? "by the left player" : "by the right player";
    }
    leftAsked_ = false;
    rightAsked_ = false;
    paused_ = true;
    // Taken after the frame is drawn, so the frozen picture is that frame's.
    frozen_ = owner_->backBuffer->pixels;
    return true;
}
