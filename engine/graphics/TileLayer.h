// A background grid of equal tiles placed in the world, drawn under everything after it in
// the list. It scrolls with the camera at its own rate per axis (parallax), may repeat its
// columns or rows, shows `outsideTile` for every cell outside the grid, and steps all its
// tiles along their images' `next` links.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KorBase.h"

class Surface;

class TileLayer final : public KorBase {
public:
    // Column 0, row 0 has its top-left at world (leftX, topY); tileH 0 means square tiles.
    // Every cell starts empty.
    TileLayer(KorDX* device, int32_t leftX, int32_t topY, int32_t columns, int32_t rowCount,
              int32_t tileW, int32_t tileH);
    ~TileLayer() override;

    // Draws the part of the layer inside the viewport, then steps the tile animation.
    void update() override;

    // The same image (not owned; null empties) in every cell.
    void setAll(Surface* image);
    // The image of a cell: wrapped by the remainder (sign of the dividend, so negative
    // numbers stay outside), and `outsideTile` for anything outside the grid.
    Surface* tileAt(int32_t col, int32_t row) const;

    int32_t originX;
    int32_t originY;
    int32_t right;   // last world x covered
    int32_t bottom;  // last world y covered
    int32_t cols;
    int32_t rows;
    int32_t tileWidth;
    int32_t tileHeight;
    bool wrapX = false;
    bool wrapY = false;
    double parallaxX = 1.0;
    double parallaxY = 1.0;
    int32_t holdFrames = 1;
    int32_t frameCounter = 0;
    Surface* outsideTile = nullptr;     // not owned
    std::unique_ptr<Surface*[]> cells;  // row-major, cols * rows; images not owned

private:
    int32_t cellCount() const;
};
