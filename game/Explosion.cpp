/*
 * The constructor draws each particle's direction and speed once. Each update then moves every
 * live particle by its velocity in 1/256-pixel units, adds gravity, turns it upward at the sea
 * line and draws it through one reused sprite, whose image is picked by heat row and flight
 * direction. The explosion lives as long as any particle has life left.
 */
#include "game/Explosion.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/KorDX.h"
#include "engine/graphics/Sprite.h"
#include "engine/graphics/SurfaceChain.h"
#include "game/Angles.h"
#include "game/Unit1.h"
#include "game/World.h"

Explosion::Explosion(KorDX* device, int32_t x, int32_t y, int32_t count, int32_t speedLimit,
                     int32_t direction, int32_t spread, bool withGravity)
    : KorBase(device), gravity(withGravity), particleCount(std::clamp(count, 0, kMaxParticles)) {
    if (spread == 0) {
        spread = 2;
    }
    const int32_t half = spread / 2;
    for (int32_t i = 0; i < particleCount; ++i) {
        Particle& p = particles[i];
        p.posX = x;
        p.posY = y;
        const int32_t o = random(spread) - half;
        // Wraps the heading into 0..255 even for negative sums: direction 0 with offset -5 gives
        // (-5 % 256 + 256) % 256 = 251.
        const int32_t d = (((direction + o) % 256) + 256) % 256;
        int32_t s = random(speedLimit - 1) + 1;
        // A cone slows its particles towards the edges; a full circle keeps every speed.
        if (spread != 256 && half != 0) {
            // Speed falls linearly with the offset's share of the half cone: spread 64 (half 32),
            // offset -16 and drawn speed 200 give 100, and an offset at the very edge gives 0.
            s = static_cast<int32_t>((1.0 - std::abs(static_cast<double>(o) / half)) * s);
        }
        p.vx = s * dirX[d];
        p.vy = s * dirY[d];
        // Life starts equal to the final speed and loses 32 a frame, so faster particles burn
        // longer: speed 200 is drawn for 7 frames (200, 168, ... 8).
        p.life = s;
    }
}

void Explosion::update() {
    SurfaceChain& images = *Form1->sparcImages;
    // One sprite is moved and redrawn for every particle instead of one sprite per particle.
    Sprite spark(owner, 0, 0, nullptr);
    bool anyAlive = false;
    for (int32_t i = 0; i < particleCount; ++i) {
        Particle& p = particles[i];
        if (p.life <= 0) {
            continue;
        }
        anyAlive = true;
        p.posX += p.vx * (1.0 / 256);
        p.posY += p.vy * (1.0 / 256);
        if (gravity) {
            p.vy += 16;
        }
        // Rows 0..3 from hot to cold; a speed above 1024 starts in row 0 as well.
        const int32_t row = std::clamp((1024 - p.life) / 256, 0, 3);
        // The row comes from life before this frame's loss: life 200 gives (1024 - 200) / 256 = 3,
        // the coldest row.
        p.life -= 32;
        if (p.posY >= kSeaLine) {
            // At or below the sea line the vertical speed becomes upward at half size, truncated
            // toward zero: vy 37 becomes -18.
            p.vy = -std::abs(static_cast<double>(static_cast<int64_t>(p.vy * 0.5)));
        }
        spark.x = static_cast<int32_t>(p.posX);
        spark.y = static_cast<int32_t>(p.posY);
        // Each row holds 32 images, and the second term picks one by the flight direction divided
        // by 8.
        spark.surface = images.getSurf(row * 32 + direction(p.vx, p.vy) / 8);
        spark.update();
    }
    if (!anyAlive) {
        dead = true;
    }
}
