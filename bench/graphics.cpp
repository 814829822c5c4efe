// One frame's worth of the game's background and particle drawing on the headless platform,
// against memcpy of one page (the floor) in the same run:
//   sea layer update (three 540 x 120 tiles), sky layer update (one 640 x 240 tile),
//   2,000 particles through Sprite with 7 x 7 images (some hanging over the edges),
//   SpriteFont::drawText of a 30-character line, and the four together.
// Goal: the four together under 0.5 ms median. Run with --benchmark_repetitions=10 for
// medians.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/PageCopy.h"
#include "engine/core/Form.h"
#include "engine/core/KorDX.h"
#include "engine/graphics/Sprite.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/graphics/TileLayer.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

constexpr int kParticles = 2000;
constexpr int kParticleSide = 7;
const char* const kLine = "left player wins by 12 points!";  // 30 characters

// An image made in memory, colour-keyed, hotspot at the top-left.
std::unique_ptr<Surface> makeImage(KorDX* dx, int w, int h, uint32_t seed, int blackPercent) {
    auto s = std::make_unique<Surface>(dx);
    s->width = w;
    s->height = h;
    s->pixels.resize(static_cast<size_t>(w) * h);
    std::mt19937 rng(seed);
    for (auto& p : s->pixels) {
        p = static_cast<int>(rng() % 100) < blackPercent ? 0
                                                         : static_cast<uint16_t>(rng() | 0x0821);
    }
    s->blitFlags = DDBLT_KEYSRC;
    s->setAnchor(0);
    return s;
}

// The engine on the headless platform with the game's two layers, a particle cloud and an
// alphabet, all made in memory.
class Scene {
public:
    Scene() : parts_(platform::makeHeadlessParts()), form_(parts_.platform) {
        dx = std::make_unique<KorDX>(&form_, false, 640, 480, 16);

        skyImage = makeImage(dx.get(), 640, 240, 1, 0);
        sky = std::make_unique<TileLayer>(dx.get(), 0, 120, 1, 1, 640, 240);
        sky->parallaxX = 0.0;
        sky->setAll(skyImage.get());

        // The sea's top rows are crests with black between them.
        seaImage = makeImage(dx.get(), 540, 120, 2, 0);
        for (int i = 0; i < 540 * 10; i += 3) {
            seaImage->pixels[static_cast<size_t>(i)] = 0;
        }
        sea = std::make_unique<TileLayer>(dx.get(), -6400, 360, 1, 1, 540, 120);
        sea->wrapX = true;
        sea->setAll(seaImage.get());

        for (uint32_t k = 0; k < 32; ++k) {
            sparks.push_back(makeImage(dx.get(), kParticleSide, kParticleSide, 100 + k, 40));
            sparks.back()->setAnchor(5);
        }
        std::mt19937 rng(7);
        for (int i = 0; i < kParticles; ++i) {
            // One in ten straddles an edge of the display.
            const bool edge = i % 10 == 0;
            const int x = edge ? (i % 20 == 0 ? -2 : 641) : static_cast<int>(rng() % 640);
            const int y = static_cast<int>(rng() % 480);
            particles.push_back(
                std::make_unique<Sprite>(dx.get(), x, y, sparks[i % sparks.size()].get()));
        }

        font = std::make_unique<SpriteFont>(dx.get(), "bench/no-such-alphabet");
        for (int i = 0; i < SpriteFont::kGlyphCount; ++i) {
            font->glyphs[static_cast<size_t>(i)] =
                makeImage(dx.get(), 9 + i % 9, 32, 500 + static_cast<uint32_t>(i), 60);
        }
        font->spaceWidth = 9;
    }

    ~Scene() {
        particles.clear();
        font.reset();
        sky.reset();
        sea.reset();
        dx.reset();
    }

    void drawParticles() {
        for (auto& p : particles) {
            p->update();
        }
    }
    void drawText() { font->drawText(dx->backBuffer.get(), 320, 200, kLine, 6); }

    std::unique_ptr<KorDX> dx;
    std::unique_ptr<Surface> skyImage, seaImage;
    std::unique_ptr<TileLayer> sky, sea;
    std::vector<std::unique_ptr<Surface>> sparks;
    std::vector<std::unique_ptr<Sprite>> particles;
    std::unique_ptr<SpriteFont> font;

private:
    platform::HeadlessPlatform parts_;
    Form form_;
};

BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMicrosecond);

void BM_SeaLayerUpdate(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.sea->update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SeaLayerUpdate)->Unit(benchmark::kMicrosecond);

void BM_SkyLayerUpdate(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.sky->update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkyLayerUpdate)->Unit(benchmark::kMicrosecond);

void BM_Particles2000(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.drawParticles();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Particles2000)->Unit(benchmark::kMicrosecond);

void BM_SpriteFontLine30(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.drawText();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteFontLine30)->Unit(benchmark::kMicrosecond);

void BM_FourTogether(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.sky->update();
        scene.sea->update();
        scene.drawParticles();
        scene.drawText();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FourTogether)->Unit(benchmark::kMicrosecond);

}  // namespace
