#include "engine/graphics/Surface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "engine/core/KorDX.h"
#include "engine/graphics/BlitRows.h"
#include "engine/graphics/BmpCheck.h"
#include "engine/media/KorFileManager.h"

namespace {

constexpr int32_t kInvalidRect = static_cast<int32_t>(0x88760096U);    // DDERR_INVALIDRECT
constexpr int32_t kInvalidParams = static_cast<int32_t>(0x80070057U);  // DDERR_INVALIDPARAMS
constexpr int32_t kNotLocked = static_cast<int32_t>(0x88760248U);      // DDERR_NOTLOCKED

// The largest display surface we agree to make; far above any real display page.
constexpr int32_t kMaxDisplaySide = 16384;

// A rectangle in 64 bits, so hotspot offsets and scaled edges never wrap.
struct Span {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;

    bool empty() const { return left >= right || top >= bottom; }
};

Span toSpan(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

Span intersect(const Span& a, const Span& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// A rectangle edge is 32 bits; hotspot offsets far outside any surface saturate.
int64_t clampEdge(int64_t v) {
    return std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

// scale * extent + origin, truncated toward zero into the 32-bit range of a rectangle
// edge. NaN gives `origin`, which makes the rectangle empty.
int64_t scaledEdge(double scale, int64_t extent, int64_t origin) {
    const double edge = scale * static_cast<double>(extent) + static_cast<double>(origin);
    if (std::isnan(edge)) {
        return origin;
    }
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(std::clamp(std::trunc(edge), lo, hi));
}

// The source index shown at destination index i when `srcCount` pixels are stretched over
// `dstCount`: the source pixel under the centre of destination pixel i. Exact in integers,
// and the identity when the counts are equal.
int64_t sampleIndex(int64_t i, int64_t srcCount, int64_t dstCount) {
    using Wide = unsigned __int128;
    return static_cast<int64_t>((static_cast<Wide>(2 * i + 1) * static_cast<Wide>(srcCount)) /
                                static_cast<Wide>(2 * dstCount));
}

// Source column table for one blit, reused between calls so the hot path never allocates
// once it has seen its widest blit.
std::vector<int32_t>& columnTable() {
    thread_local std::vector<int32_t> table;
    return table;
}

}  // namespace

Surface::Surface(KorDX* device) : KorBase(device), next(this) {}

Surface::Surface(KorDX* device, const std::string& fileName) : KorBase(device), next(this) {
    owner->log("Loading file [" + fileName + "].");
    platform::Image565 image;
    readBitmap("Surface::Surface()", fileName, image);
    width = image.width;
    height = image.height;
    pixels = std::move(image.pixels);
    setAnchor(5);
    blitFlags = DDBLT_KEYSRC;
}

Surface::~Surface() = default;

void Surface::readBitmap(const char* place, const std::string& fileName,
                         platform::Image565& image) {
    std::unique_ptr<ReadStream> stream = owner->fileManager->openFile(fileName);
    const uint8_t* data = stream->data() + stream->position();
    const size_t size = stream->remaining();

    BmpHeaderInfo info;
    std::string why;
    if (!checkBmpHeader(data, size, info, why)) {
        owner->fail(place, "Bad bitmap [" + fileName + "]: " + why, -1);
    }
    platform::ImageDecoder* decoder = owner->platform().images.get();
    if (decoder == nullptr) {
        owner->fail(place, "No image decoder for [" + fileName + "]", -1);
    }
    if (!decoder->decodeBmp(data, size, image, why)) {
        owner->fail(place, "Cannot decode bitmap [" + fileName + "]: " + why, -1);
    }
    if (image.width != info.width || image.height != info.height ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
        owner->fail(place, "Bitmap [" + fileName + "] decoded to the wrong size", -1);
    }
}

void Surface::loadBMP(const std::string& fileName, int32_t x, int32_t y) {
    owner->log("Loading BMP onto surface [" + fileName + "].");
    platform::Image565 image;
    readBitmap("Surface::loadBMP()", fileName, image);
    if (!hasMemory()) {
        owner->fail("Surface::loadBMP()", "Cannot get device context", DDERR_GENERIC);
    }

    int64_t left = x == centreOnAxis ? (width - image.width) / 2 : x;
    int64_t top = y == centreOnAxis ? (height - image.height) / 2 : y;
    // A straight copy, black included, cut to the surface (not to its clip rectangle).
    const Span cut =
        intersect({left, top, left + image.width, top + image.height}, {0, 0, width, height});
    if (cut.empty()) {
        return;
    }
    for (int64_t row = cut.top; row < cut.bottom; ++row) {
        const uint16_t* src = image.pixels.data() + (row - top) * image.width + (cut.left - left);
        blitrows::copyRow(pixels.data() + row * width + cut.left, src, cut.right - cut.left);
    }
}

void Surface::createAsFront() {
    width = owner->displayWidth;
    height = owner->displayHeight;
    if (width < 1 || height < 1 || width > kMaxDisplaySide || height > kMaxDisplaySide) {
        owner->fail("Surface::createAsFront()", "Cannot create front surface(s)", kInvalidParams);
    }
    pixels.assign(static_cast<size_t>(width) * height, 0);
    // Windowed, the front page is clipped to the window's client area, which is all of it.
    hasClipper = !owner->fullScreen;
    clipRect = {0, 0, width, height};
    blitFlags = 0;
    fill(nullptr, 0);
}

void Surface::createAsBack() {
    width = owner->displayWidth;
    height = owner->displayHeight;
    if (!owner->fullScreen && owner->frontSurface != nullptr) {
        width = owner->frontSurface->width;
        height = owner->frontSurface->height;
    }
    if (width < 1 || height < 1 || width > kMaxDisplaySide || height > kMaxDisplaySide) {
        owner->fail("Surface::createAsBack()", "Cannot create back surface", kInvalidParams);
    }
    pixels.assign(static_cast<size_t>(width) * height, 0);
    createBackClipper();
    blitFlags = 0;
    fill(nullptr, 0);
}

void Surface::createBackClipper() {
    hasClipper = true;
    setClipRect(nullptr);
}

uint32_t Surface::matchColour(uint32_t rgb) {
    if (!hasMemory()) {
        return 0xFFFFFFFFU;
    }
    const uint32_t r = rgb & 0xFF;
    const uint32_t g = (rgb >> 8) & 0xFF;
    const uint32_t b = (rgb >> 16) & 0xFF;
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

int32_t Surface::fill(const Rect* rect, uint32_t pixel) {
    if (!hasMemory()) {
        return DDERR_GENERIC;
    }
    const Rect whole{0, 0, width, height};
    const Rect& r = rect != nullptr ? *rect : whole;
    const Span cut = intersect({r.left, r.top, r.right, r.bottom}, toSpan(clipBounds()));
    if (cut.empty()) {
        return DD_OK;
    }
    const auto value = static_cast<uint16_t>(pixel);
    const int64_t spanWidth = cut.right - cut.left;
    if (spanWidth == width) {
        // Whole rows are one run of memory.
        blitrows::fillRow(pixels.data() + cut.top * width, spanWidth * (cut.bottom - cut.top),
                          value);
        return DD_OK;
    }
    for (int64_t row = cut.top; row < cut.bottom; ++row) {
        blitrows::fillRow(pixels.data() + row * width + cut.left, spanWidth, value);
    }
    return DD_OK;
}

int32_t Surface::fillRGB(const Rect* rect, uint32_t rgb) {
    Surface* front = owner != nullptr ? owner->frontSurface.get() : nullptr;
    return fill(rect, (front != nullptr ? front : this)->matchColour(rgb));
}

uint32_t Surface::getCornerPixel() {
    if (!hasMemory()) {
        return 0xFFFFFFFFU;
    }
    return pixels[0];
}

void Surface::setAnchor(int32_t code) {
    switch (code) {
        case 0:
        case 7:
            setHotspot(0, 0);
            break;
        case 1:
            setHotspot(0, height);
            break;
        case 2:
            setHotspot(width / 2, height);
            break;
        case 3:
            setHotspot(width, height);
            break;
        case 4:
            setHotspot(0, height / 2);
            break;
        case 5:
            setHotspot(width / 2, height / 2);
            break;
        case 6:
            setHotspot(width, height / 2);
            break;
        case 8:
            setHotspot(width / 2, 0);
            break;
        case 9:
            setHotspot(width, 0);
            break;
        default:
            break;
    }
}

void Surface::setHotspot(int32_t x, int32_t y) {
    hotspotX = x;
    hotspotY = y;
}

int32_t Surface::setClipRect(const Rect* rect) {
    if (!hasClipper) {
        return DDERR_GENERIC;  // only a surface with a clipper has a clip rectangle
    }
    clipRect = rect != nullptr ? *rect : Rect{0, 0, width, height};
    return DD_OK;
}

int32_t Surface::lock(uint16_t*& pixelsOut, int32_t& pitchBytes) {
    if (!hasMemory()) {
        return kNotLocked;
    }
    pixelsOut = pixels.data();
    pitchBytes = width * static_cast<int32_t>(sizeof(uint16_t));
    return DD_OK;
}

void Surface::unlock() {}

Rect Surface::destinationRect(int32_t x, int32_t y, const Rect& source, double scale) const {
    const int64_t srcW = int64_t{source.right} - source.left;
    const int64_t srcH = int64_t{source.bottom} - source.top;
    // The hotspot is subtracted unscaled, whatever the scale.
    const int64_t left = clampEdge(int64_t{x} - hotspotX);
    const int64_t top = clampEdge(int64_t{y} - hotspotY);
    if (scale == 1.0) {
        return {static_cast<int32_t>(left), static_cast<int32_t>(top),
                static_cast<int32_t>(clampEdge(left + srcW)),
                static_cast<int32_t>(clampEdge(top + srcH))};
    }
    return {static_cast<int32_t>(left), static_cast<int32_t>(top),
            static_cast<int32_t>(scaledEdge(scale, srcW, left)),
            static_cast<int32_t>(scaledEdge(scale, srcH, top))};
}

int32_t Surface::blit(Surface* destination, int32_t x, int32_t y, const Rect* sourceRect,
                      const BltFx* fx, double scale) {
    if (destination == nullptr) {
        return DDERR_GENERIC;
    }
    const Rect src = sourceRect != nullptr ? *sourceRect : Rect{0, 0, width, height};
    // The source is never clipped: a rectangle not wholly inside the image draws nothing.
    if (src.left < 0 || src.top < 0 || src.right > width || src.bottom > height ||
        src.left >= src.right || src.top >= src.bottom) {
        return kInvalidRect;
    }
    // From here width and height are positive; the memory must hold them.
    if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) ||
        !destination->hasMemory()) {
        return DDERR_GENERIC;
    }
    const bool mirror = fx != nullptr && (fx->dwDDFX & DDBLTFX_MIRRORLEFTRIGHT) != 0;
    if (scale == 1.0 && !mirror && destination != this) {
        return blitUnscaled(*destination, x, y, src);
    }
    return blitGeneral(*destination, x, y, src, mirror, scale);
}

int32_t Surface::blitUnscaled(Surface& destination, int32_t x, int32_t y, const Rect& src) {
    // The common case, kept to integer arithmetic and one kernel call. In 64 bits the edges
    // cannot wrap; an edge beyond 32 bits lies outside every surface either way.
    const int64_t left = int64_t{x} - hotspotX;
    const int64_t top = int64_t{y} - hotspotY;
    const Rect clip = destination.clipBounds();
    const int64_t cutLeft = std::max<int64_t>(left, clip.left);
    const int64_t cutTop = std::max<int64_t>(top, clip.top);
    const int64_t cutRight = std::min<int64_t>(left + (src.right - src.left), clip.right);
    const int64_t cutBottom = std::min<int64_t>(top + (src.bottom - src.top), clip.bottom);
    if (cutLeft >= cutRight || cutTop >= cutBottom) {
        return DD_OK;  // wholly outside the clip rectangle: nothing to write, no error
    }
    const int64_t spanW = cutRight - cutLeft;
    const int64_t rows = cutBottom - cutTop;
    const uint16_t* s =
        pixels.data() + (src.top + (cutTop - top)) * int64_t{width} + src.left + (cutLeft - left);
    uint16_t* d = destination.pixels.data() + cutTop * destination.width + cutLeft;
    if ((blitFlags & DDBLT_KEYSRC) != 0) {
        blitrows::copyKeyedRect(d, destination.width, s, width, spanW, rows);
        return DD_OK;
    }
    if (spanW == width && spanW == destination.width) {
        blitrows::copyRow(d, s, spanW * rows);  // whole rows on both sides: one run of memory
        return DD_OK;
    }
    for (int64_t row = 0; row < rows; ++row, s += width, d += destination.width) {
        blitrows::copyRow(d, s, spanW);
    }
    return DD_OK;
}

int32_t Surface::blitGeneral(Surface& destination, int32_t x, int32_t y, const Rect& src,
                             bool mirror, double scale) {
    const int64_t srcW = src.right - src.left;
    const int64_t srcH = src.bottom - src.top;
    const Span dst = toSpan(destinationRect(x, y, src, scale));
    if (dst.empty()) {
        return kInvalidRect;
    }
    const Span cut = intersect(dst, toSpan(destination.clipBounds()));
    if (cut.empty()) {
        return DD_OK;  // wholly outside the clip rectangle: nothing to write, no error
    }

    const bool keyed = (blitFlags & DDBLT_KEYSRC) != 0;
    const int64_t dstW = dst.right - dst.left;
    const int64_t dstH = dst.bottom - dst.top;

    // Reading from the surface being written: work from a copy of the source rectangle.
    std::vector<uint16_t> copy;
    const uint16_t* srcBase = pixels.data() + int64_t{src.top} * width + src.left;
    int64_t srcPitch = width;
    if (&destination == this) {
        copy.resize(static_cast<size_t>(srcW * srcH));
        for (int64_t row = 0; row < srcH; ++row) {
            blitrows::copyRow(copy.data() + row * srcW, srcBase + row * srcPitch, srcW);
        }
        srcBase = copy.data();
        srcPitch = srcW;
    }

    uint16_t* dstBase = destination.pixels.data();
    const int64_t dstPitch = destination.width;
    const int64_t spanW = cut.right - cut.left;
    const int64_t firstCol = cut.left - dst.left;  // in the unclipped destination rectangle
    const int64_t firstRow = cut.top - dst.top;

    if (!mirror && dstW == srcW && dstH == srcH) {
        const uint16_t* s = srcBase + firstRow * srcPitch + firstCol;
        uint16_t* d = dstBase + cut.top * dstPitch + cut.left;
        const int64_t rows = cut.bottom - cut.top;
        if (keyed) {
            blitrows::copyKeyedRect(d, dstPitch, s, srcPitch, spanW, rows);
            return DD_OK;
        }
        for (int64_t row = 0; row < rows; ++row, s += srcPitch, d += dstPitch) {
            blitrows::copyRow(d, s, spanW);
        }
        return DD_OK;
    }

    // Stretched or mirrored: precompute the source column of every visible column, then
    // each row is a gather.
    std::vector<int32_t>& columns = columnTable();
    columns.resize(static_cast<size_t>(spanW));
    for (int64_t i = 0; i < spanW; ++i) {
        const int64_t col = sampleIndex(firstCol + i, srcW, dstW);
        columns[static_cast<size_t>(i)] = static_cast<int32_t>(mirror ? srcW - 1 - col : col);
    }
    uint16_t* d = dstBase + cut.top * dstPitch + cut.left;
    for (int64_t row = firstRow; row < firstRow + (cut.bottom - cut.top); ++row) {
        const uint16_t* s = srcBase + sampleIndex(row, srcH, dstH) * srcPitch;
        if (keyed) {
            blitrows::gatherKeyedRow(d, s, columns.data(), static_cast<int32_t>(spanW));
        } else {
            blitrows::gatherRow(d, s, columns.data(), static_cast<int32_t>(spanW));
        }
        d += dstPitch;
    }
    return DD_OK;
}
