// Fills and blits of our software surfaces against memcpy (the floor) and SDL's own
// software blitter on the same RGB565 data. Compare the times within one run:
//   fill, opaque copy      vs memcpy of the same bytes
//   keyed 48 x 48, 2,000 particles, scaled 48 -> 24   vs the matching SDL rows.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/Surface.h"

namespace {

constexpr int kPageW = 640;
constexpr int kPageH = 480;
constexpr int kSprite = 48;
constexpr int kParticles = 2000;
constexpr int kParticle = 8;

// Builds a surface with no device and sets its fields directly; every pixel starts at 0, the
// colour the keyed SDL views treat as transparent.
std::unique_ptr<Surface> makeSurface(int w, int h, uint32_t flags) {
    auto s = std::make_unique<Surface>(nullptr);
    s->width = w;
    s->height = h;
    s->blitFlags = flags;
    s->pixels.assign(static_cast<size_t>(w) * h, 0);
    return s;
}

// Every benchmark draws onto one of these pages; it differs from a plain surface only by the back
// clipper made on it.
std::unique_ptr<Surface> makePage() {
    auto s = makeSurface(kPageW, kPageH, 0);
    s->createBackClipper();
    return s;
}

// A filled circle of colour on black, touching the edges.
std::unique_ptr<Surface> makeDisc() {
    // Keyed, so the zero pixels outside the circle are meant to be skipped.
    auto s = makeSurface(kSprite, kSprite, DDBLT_KEYSRC);
    const double r = kSprite / 2.0;
    for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
            const double dx = x + 0.5 - r;
            const double dy = y + 0.5 - r;
            // Pixel centres are tested, so the corner (0, 0) gives 23.5² + 23.5² = 1104.5 > 576
            // and stays 0, while the middle rows reach both edges.
            if (dx * dx + dy * dy <= r * r) {
                // The colour is at least 0x8000 and at most 0x8000 + 47 * 64 + 47 = 35823, so no
                // disc pixel can equal the key 0.
                s->pixels[y * kSprite + x] = static_cast<uint16_t>(0x8000 + x * 64 + y);
            }
        }
    }
    s->setAnchor(5);
    return s;
}

// Half its pixels transparent, chosen at random.
std::unique_ptr<Surface> makeSparse(int side) {
    auto s = makeSurface(side, side, DDBLT_KEYSRC);
    // A fixed seed gives the same pattern in every run, for our blitter and for SDL's alike.
    std::mt19937 rng(1234);
    for (auto& p : s->pixels) {
        // The low bit decides transparency; an opaque pixel takes a second draw, and its value
        // runs from 1 to 32768, so it never falls on the key by chance.
        p = (rng() & 1) ? static_cast<uint16_t>(1 + (rng() & 0x7FFF)) : 0;
    }
    s->setAnchor(5);
    return s;
}

struct Position {
    int x;
    int y;
};

// Particle centres over the whole page and a little beyond, so some are cut at each edge.
const std::vector<Position>& particlePositions() {
    // Built once per process, so every particle benchmark, ours and SDL's, draws the same 2000
    // positions.
    static const std::vector<Position> positions = [] {
        std::vector<Position> p;
        std::mt19937 rng(99);
        // For SDL's rects, which start 4 left of the centre, x = -4 gives columns -8 to -1, wholly
        // off the page, and x = 643 leaves one column, 639, on it.
        std::uniform_int_distribution<int> xs(-4, kPageW + 3);
        std::uniform_int_distribution<int> ys(-4, kPageH + 3);
        for (int i = 0; i < kParticles; ++i) {
            p.push_back({xs(rng), ys(rng)});
        }
        return p;
    }();
    return positions;
}

// An SDL surface holding a copy of one of our surfaces' pixels, with the colour key 0 when
// keyed (SDL owns its memory, so RLE encoding may replace it).
struct SdlView {
    SDL_Surface* s = nullptr;
    // Rows are copied one by one because the SDL surface's pitch may be wider than width * 2
    // bytes.
    SdlView(const Surface& surface, bool keyed, bool rle) {
        s = SDL_CreateRGBSurfaceWithFormat(0, surface.width, surface.height, 16,
                                           SDL_PIXELFORMAT_RGB565);
        for (int y = 0; y < surface.height; ++y) {
            std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                        surface.pixels.data() + y * surface.width, surface.width * 2);
        }
        if (keyed) {
            SDL_SetColorKey(s, SDL_TRUE, 0);
        }
        // RLE is set after the colour key so the encoding can skip the keyed runs.
        SDL_SetSurfaceRLE(s, rle ? 1 : 0);
    }
    // Copying is deleted so each SDL surface is freed exactly once.
    ~SdlView() { SDL_FreeSurface(s); }
    SdlView(const SdlView&) = delete;
    SdlView& operator=(const SdlView&) = delete;
};

// Counts pixels as items and two bytes per pixel; a full page gives 307,200 items and 614,400
// bytes per iteration.
void setPixels(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.SetBytesProcessed(state.iterations() * perIteration * 2);
}

// ---- the floor -------------------------------------------------------------------------

void BM_MemcpyPage(benchmark::State& state) {
    // The 240-row case copies the same bytes as the 640 x 240 opaque blits, so the two can be
    // compared directly.
    const int rows = static_cast<int>(state.range(0));
    std::vector<uint16_t> a(kPageW * kPageH, 1);
    std::vector<uint16_t> b(kPageW * kPageH, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), static_cast<size_t>(kPageW) * rows * 2);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    setPixels(state, int64_t{kPageW} * rows);
}
BENCHMARK(BM_MemcpyPage)->Arg(480)->Arg(240);

// ---- ours --------------------------------------------------------------------------------

void BM_OurFillPage(benchmark::State& state) {
    auto page = makePage();
    // The value changes each iteration, wrapping at 16 bits, so the fills are not all identical.
    uint16_t v = 1;
    for (auto _ : state) {
        page->fill(nullptr, v++);
        benchmark::ClobberMemory();
    }
    setPixels(state, int64_t{kPageW} * kPageH);
}
BENCHMARK(BM_OurFillPage);

void BM_OurOpaqueBlit640x240(benchmark::State& state) {
    auto page = makePage();
    auto src = makeSurface(kPageW, 240, 0);
    // Without blit flags the source is opaque, so every one of its pixels is written.
    src->pixels.assign(src->pixels.size(), 0x1234);
    for (auto _ : state) {
        // The 240 rows land at y 120 to 359, wholly inside the page, so no clipping is involved.
        src->blit(page.get(), 0, 120, nullptr, nullptr, 1.0);
        benchmark::ClobberMemory();
    }
    setPixels(state, int64_t{kPageW} * 240);
}
BENCHMARK(BM_OurOpaqueBlit640x240);

void BM_OurKeyedDisc48(benchmark::State& state) {
    auto page = makePage();
    auto disc = makeDisc();
    for (auto _ : state) {
        disc->blit(page.get(), 301, 203, nullptr, nullptr, 1.0);
        benchmark::ClobberMemory();
    }
    // All 2304 pixels are counted, the transparent corners included, matching the SDL rows.
    setPixels(state, kSprite * kSprite);
}
BENCHMARK(BM_OurKeyedDisc48);

void BM_OurKeyedSparse48(benchmark::State& state) {
    auto page = makePage();
    auto sprite = makeSparse(kSprite);
    for (auto _ : state) {
        sprite->blit(page.get(), 301, 203, nullptr, nullptr, 1.0);
        benchmark::ClobberMemory();
    }
    setPixels(state, kSprite * kSprite);
}
BENCHMARK(BM_OurKeyedSparse48);

void BM_OurScaledKeyed48to24(benchmark::State& state) {
    auto page = makePage();
    auto sprite = makeSparse(kSprite);
    sprite->setAnchor(0);
    for (auto _ : state) {
        // A scale of 0.5 draws 24 x 24, so 576 pixels are counted.
        sprite->blit(page.get(), 301, 203, nullptr, nullptr, 0.5);
        benchmark::ClobberMemory();
    }
    setPixels(state, (kSprite / 2) * (kSprite / 2));
}
BENCHMARK(BM_OurScaledKeyed48to24);

void BM_OurParticles2000(benchmark::State& state) {
    auto page = makePage();
    auto particle = makeSparse(kParticle);
    const auto& positions = particlePositions();
    for (auto _ : state) {
        for (const Position& p : positions) {
            particle->blit(page.get(), p.x, p.y, nullptr, nullptr, 1.0);
        }
        benchmark::ClobberMemory();
    }
    // 2000 particles of 8 x 8 give 128,000 pixels per iteration, the edge-cut ones counted whole.
    setPixels(state, int64_t{kParticles} * kParticle * kParticle);
}
BENCHMARK(BM_OurParticles2000);

// ---- SDL on the same data ----------------------------------------------------------------

void BM_SdlFillRect(benchmark::State& state) {
    auto page = makePage();
    SdlView dst(*page, false, false);
    Uint32 v = 1;
    for (auto _ : state) {
        // Masking keeps the fill value inside a 16-bit pixel as the counter grows.
        SDL_FillRect(dst.s, nullptr, v++ & 0xFFFF);
        benchmark::ClobberMemory();
    }
    setPixels(state, int64_t{kPageW} * kPageH);
}
BENCHMARK(BM_SdlFillRect);

void BM_SdlOpaqueBlit640x240(benchmark::State& state) {
    auto page = makePage();
    auto src = makeSurface(kPageW, 240, 0);
    src->pixels.assign(src->pixels.size(), 0x1234);
    SdlView dst(*page, false, false);
    SdlView from(*src, false, false);
    for (auto _ : state) {
        // The rect is made again each pass because SDL_BlitSurface writes the clipped rectangle
        // back into it.
        SDL_Rect at{0, 120, kPageW, 240};
        SDL_BlitSurface(from.s, nullptr, dst.s, &at);
        benchmark::ClobberMemory();
    }
    setPixels(state, int64_t{kPageW} * 240);
}
BENCHMARK(BM_SdlOpaqueBlit640x240);

// range(0): 0 disc, 1 sparse; range(1): RLE on.
void BM_SdlKeyed48(benchmark::State& state) {
    auto page = makePage();
    auto sprite = state.range(0) == 0 ? makeDisc() : makeSparse(kSprite);
    SdlView dst(*page, false, false);
    SdlView from(*sprite, true, state.range(1) != 0);
    for (auto _ : state) {
        // SDL places by the top-left corner: 301 - 24 = 277 and 203 - 24 = 179.
        SDL_Rect at{301 - kSprite / 2, 203 - kSprite / 2, kSprite, kSprite};
        SDL_BlitSurface(from.s, nullptr, dst.s, &at);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "disc" : "sparse") +
                   (state.range(1) != 0 ? " RLE" : ""));
    setPixels(state, kSprite * kSprite);
}
// Both sprites, each with RLE off and on: four runs.
BENCHMARK(BM_SdlKeyed48)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

void BM_SdlScaledKeyed48to24(benchmark::State& state) {
    auto page = makePage();
    auto sprite = makeSparse(kSprite);
    SdlView dst(*page, false, false);
    SdlView from(*sprite, true, false);
    for (auto _ : state) {
        // SDL_BlitScaled takes its output size from the rect's width and height, 24 x 24 here.
        SDL_Rect at{301, 203, kSprite / 2, kSprite / 2};
        SDL_BlitScaled(from.s, nullptr, dst.s, &at);
        benchmark::ClobberMemory();
    }
    setPixels(state, (kSprite / 2) * (kSprite / 2));
}
BENCHMARK(BM_SdlScaledKeyed48to24);

void BM_SdlParticles2000(benchmark::State& state) {
    auto page = makePage();
    auto particle = makeSparse(kParticle);
    SdlView dst(*page, false, false);
    SdlView from(*particle, true, state.range(0) != 0);
    const auto& positions = particlePositions();
    for (auto _ : state) {
        for (const Position& p : positions) {
            // Rebuilt for each particle, since the blit clips the rect in place at the page edges.
            SDL_Rect at{p.x - kParticle / 2, p.y - kParticle / 2, kParticle, kParticle};
            SDL_BlitSurface(from.s, nullptr, dst.s, &at);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "RLE" : "");
    setPixels(state, int64_t{kParticles} * kParticle * kParticle);
}
// The same particles drawn without RLE (0) and with it (1).
BENCHMARK(BM_SdlParticles2000)->Arg(0)->Arg(1);

}  // namespace
