/*
 * Renders text through the platform rasteriser and blends it into a 16-bit surface. maskFor keeps
 * up to kKeptLines rendered masks, keyed by face, height and text, each with its rows' inked
 * column ranges. drawText places the mask by alignment, cuts it to the surface's clip rectangle
 * and blends each covered pixel toward the ink, one RGB565 channel at a time.
 */
#include "engine/graphics/KorFont.h"

#include <algorithm>
#include <utility>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "platform/Platform.h"

namespace {

// Blends one colour channel toward `ink` by coverage c (0..255), rounding.
uint32_t blendChannel(uint32_t dst, uint32_t ink, uint32_t c) {
    // The +127 rounds to nearest: dst 0, ink 31 and c 128 give (3968 + 127) / 255 = 16.
    return (ink * c + dst * (255 - c) + 127) / 255;
}

}  // namespace

KorFont::KorFont(KorDX* device, const std::string& faceName, int32_t height, uint32_t colour)
    : KorBase(device) {
    font.name = faceName;
    font.height = height;
    font.colour = colour;
}

const KorFont::Rendered* KorFont::maskFor(platform::TextRasterizer& rasterizer,
                                          const std::string& text) {
    // The kept masks came from one rasteriser, so passing a different one drops them all.
    if (keptFrom_ != &rasterizer) {
        kept_.clear();
        keptFrom_ = &rasterizer;
    }
    // A rising use count; when the store is full, the entry with the smallest lastUse is reused.
    ++uses_;
    for (Rendered& line : kept_) {
        // Face and height are compared as well because font is public and may change between
        // draws.
        if (line.text == text && line.height == font.height && line.face == font.name) {
            line.lastUse = uses_;
            return &line;
        }
    }
    platform::TextMask mask;
    // The size check keeps every later index row * width + column inside coverage.
    if (!rasterizer.render(font.name, font.height, text, mask) || mask.width <= 0 ||
        mask.height <= 0 ||
        mask.coverage.size() < static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height)) {
        return nullptr;
    }
    Rendered* slot = nullptr;
    if (kept_.size() < kKeptLines) {
        slot = &kept_.emplace_back();
    } else {
        slot = &*std::min_element(
            kept_.begin(), kept_.end(),
            [](const Rendered& a, const Rendered& b) { return a.lastUse < b.lastUse; });
    }
    std::vector<std::pair<int32_t, int32_t>> inked(static_cast<size_t>(mask.height));
    for (int32_t row = 0; row < mask.height; ++row) {
        const uint8_t* cover = mask.coverage.data() + static_cast<size_t>(row) * mask.width;
        int32_t first = 0;
        while (first < mask.width && cover[first] == 0) {
            ++first;
        }
        int32_t end = mask.width;
        while (end > first && cover[end - 1] == 0) {
            --end;
        }
        // For example, coverage 0, 0, 5, 255, 0 gives (2, 4), and an all-zero row gives (0, 0), an
        // empty range the draw loop skips.
        inked[static_cast<size_t>(row)] = first < end ? std::pair(first, end) : std::pair(0, 0);
    }
    *slot = Rendered{font.name, font.height, text, std::move(mask), std::move(inked), uses_};
    return slot;
}

void KorFont::drawText(Surface* surface, int32_t x, int32_t y, const std::string& text,
                       uint32_t colour, int32_t align) {
    if (colour == useFontColour) {
        colour = font.colour;
    }
    platform::TextRasterizer* rasterizer = owner->platform().text.get();
    if (surface == nullptr || rasterizer == nullptr || text.empty()) {
        return;
    }
    const Rendered* rendered = maskFor(*rasterizer, text);
    if (rendered == nullptr) {
        return;
    }
    const platform::TextMask& mask = rendered->mask;

    int32_t left = x;
    if (align == TA_RIGHT) {
        left = x - mask.width;
    } else if (align == TA_CENTER) {
        // A 101-pixel mask centred at x starts at x - 50.
        left = x - mask.width / 2;
    }

    uint16_t* pixels = nullptr;
    int32_t pitch = 0;
    if (surface->lock(pixels, pitch) != DD_OK || pixels == nullptr) {
        return;
    }
    // Text output obeys the clip rectangle like every other drawing.
    const Rect clip = surface->clipBounds();
    // Each channel is cut to its RGB565 width: 0x0000FF00 gives inkG 63 and solid 0x07E0.
    const uint32_t inkR = (colour & 0xFF) >> 3;
    const uint32_t inkG = ((colour >> 8) & 0xFF) >> 2;
    const uint32_t inkB = ((colour >> 16) & 0xFF) >> 3;
    // Full coverage blends to the ink itself.
    const auto solid = static_cast<uint16_t>((inkR << 11) | (inkG << 5) | inkB);

    // The drawn area is the mask's placement cut to the clip rectangle, in 64 bits so that left +
    // mask.width cannot overflow.
    const int64_t x0 = std::max<int64_t>(clip.left, left);
    const int64_t x1 = std::min<int64_t>(clip.right, static_cast<int64_t>(left) + mask.width);
    const int64_t y0 = std::max<int64_t>(clip.top, y);
    const int64_t y1 = std::min<int64_t>(clip.bottom, static_cast<int64_t>(y) + mask.height);
    for (int64_t py = y0; py < y1; ++py) {
        auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + py * pitch);
        const uint8_t* cover = mask.coverage.data() + (py - y) * mask.width;
        const auto [first, end] = rendered->inked[static_cast<size_t>(py - y)];
        const int64_t from = std::max<int64_t>(x0, static_cast<int64_t>(left) + first);
        const int64_t to = std::min<int64_t>(x1, static_cast<int64_t>(left) + end);
        for (int64_t px = from; px < to; ++px) {
            const uint32_t c = cover[px - left];
            if (c == 0) {
                continue;
            }
            if (c == 255) {
                row[px] = solid;
                continue;
            }
            const uint32_t d = row[px];
            // Each channel blends at its own bit width: five bits of red at the top, six of green
            // in the middle, five of blue at the bottom.
            const uint32_t r = blendChannel(d >> 11, inkR, c);
            const uint32_t g = blendChannel((d >> 5) & 0x3F, inkG, c);
            const uint32_t b = blendChannel(d & 0x1F, inkB, c);
            row[px] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
        }
    }
    surface->unlock();
}
