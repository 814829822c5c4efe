// One rectangular image in the display's pixel format (16 bits per pixel, RGB565), with
// its hotspot, animation link and hit scale. The pixels live in memory owned by the
// surface; blit() is the one drawing primitive (colour key 0, stretch, mirror, clipping to
// the destination's clip rectangle).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/DisplayTypes.h"
#include "engine/core/KorBase.h"

class Surface : public KorBase {
public:
    // A blank surface with no pixels yet (the display device's two surfaces start so).
    explicit Surface(KorDX* owner);
    // Loads a BMP through the file manager into a new surface of the bitmap's size, hotspot
    // at the centre, colour key black. Ends the program through fail() on any failure.
    Surface(KorDX* owner, const std::string& fileName);
    ~Surface() override;

    // Draws a BMP onto this surface with its top-left at (x, y); centreOnAxis centres.
    void loadBMP(const std::string& fileName, int32_t x, int32_t y);
    void createAsFront();
    void createAsBack();
    void createBackClipper();

    // The pixel value this surface's format gives the GDI colour 0x00BBGGRR.
    uint32_t matchColour(uint32_t rgb);
    // Fills rect (null: the whole surface) with a raw pixel value, cut to the clip rectangle.
    int32_t fill(const Rect* rect, uint32_t pixel);
    int32_t fillRGB(const Rect* rect, uint32_t rgb);
    uint32_t getCornerPixel();
    void setAnchor(int32_t code);
    void setHotspot(int32_t x, int32_t y);
    // Sets the one clip rectangle of a surface with a clipper (null: the whole surface).
    int32_t setClipRect(const Rect* rect);

    // Copies sourceRect (null: whole image) of this surface onto `destination` with the
    // hotspot at (x, y), stretched by `scale`, mirrored when fx asks for it, colour key per
    // blitFlags, cut to the destination's clip rectangle.
    int32_t blit(Surface* destination, int32_t x, int32_t y, const Rect* sourceRect,
                 const BltFx* fx, double scale);

    // The destination rectangle blit() gives `source` drawn with the hotspot at (x, y):
    // left/top are (x, y) minus the unscaled hotspot; at scale 1.0 the size is the source's,
    // otherwise right = scale * source width + left (bottom likewise), truncated toward zero.
    Rect destinationRect(int32_t x, int32_t y, const Rect& source, double scale) const;

    // Direct pixel access: pointer to row 0 and the pitch in bytes. Returns DD_OK, or a
    // failure code when the surface has no pixels.
    int32_t lock(uint16_t*& pixels, int32_t& pitchBytes);
    void unlock();

    // True once the surface has memory for width x height pixels (created or loaded).
    bool hasMemory() const {
        return width > 0 && height > 0 &&
               pixels.size() >= static_cast<size_t>(width) * static_cast<size_t>(height);
    }
    // Where drawing onto this surface may write: the clip rectangle cut to the surface when
    // it has a clipper, otherwise the whole surface.
    Rect clipBounds() const {
        if (!hasClipper) {
            return {0, 0, width, height};
        }
        return {clipRect.left > 0 ? clipRect.left : 0, clipRect.top > 0 ? clipRect.top : 0,
                clipRect.right < width ? clipRect.right : width,
                clipRect.bottom < height ? clipRect.bottom : height};
    }

    // The hit circle of this image with its hotspot at (x, y): centre (cx, cy) and radii
    // (rx, ry) = half the size times hitScale, each truncated toward zero.
    void hitArea(int32_t x, int32_t y, int32_t& cx, int32_t& cy, int32_t& rx, int32_t& ry) const;
    // Debug aid: a white rounded outline of hitArea(x, y) on the display device's back buffer.
    void drawHitOutline(int32_t x, int32_t y);

    Surface* next;  // not owned; the surface itself by default
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
    int32_t holdFrames = 1;
    double hitScale = 1.0;
    uint32_t blitFlags = DDBLT_KEYSRC;

    // Memory behind the surface: width * height pixels, row after row.
    std::vector<uint16_t> pixels;
    bool hasClipper = false;
    Rect clipRect;

private:
    // blit() after its checks: the unscaled, unmirrored copy onto another surface, and
    // everything else (stretch, mirror, a surface drawn onto itself).
    int32_t blitUnscaled(Surface& destination, int32_t x, int32_t y, const Rect& src);
    int32_t blitGeneral(Surface& destination, int32_t x, int32_t y, const Rect& src, bool mirror,
                        double scale);
    // Opens, checks and decodes a BMP; every failure ends the program naming `place`.
    void readBitmap(const char* place, const std::string& fileName, platform::Image565& image);
};
