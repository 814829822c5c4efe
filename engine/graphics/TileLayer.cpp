/*
 * Keeps a row-major grid of non-owned image pointers, one per cell, with its top-left at a world
 * origin. Each update draws the cells that fall inside the display's viewport onto the back buffer
 * at scale 1.0. Then, every holdFrames calls, it replaces each cell's pointer with that image's
 * next. Cells therefore step through chains linked by SurfaceChain::setSequence, and a chain
 * ending in null leaves the cell empty.
 */
#include "engine/graphics/TileLayer.h"

#include <string>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"

TileLayer::TileLayer(KorDX* device, int32_t leftX, int32_t topY, int32_t columns, int32_t rowCount,
                     int32_t tileW, int32_t tileH)
    : KorBase(device),
      originX(leftX),
      originY(topY),
      right(0),
      bottom(0),
      cols(columns),
      rows(rowCount),
      tileWidth(tileW),
      tileHeight(tileH == 0 ? tileW : tileH) {
    // right and bottom are the last world pixel covered, hence the -1: origin 0 with 10 tiles of
    // width 32 gives 319.
    right = originX + cols * tileWidth - 1;
    bottom = originY + rows * tileHeight - 1;
    owner->log("New " + std::to_string(cols) + "x" + std::to_string(rows) + " tile layer, (" +
               std::to_string(originX) + "," + std::to_string(originY) + ")-(" +
               std::to_string(right) + "," + std::to_string(bottom) + "), tile size " +
               std::to_string(tileWidth) + "x" + std::to_string(tileHeight) + ".");
    // cellCount is 0 for a non-positive grid size, so such a layer holds no cells and tileAt gives
    // outsideTile everywhere.
    cells = std::make_unique<Surface*[]>(static_cast<size_t>(cellCount()));
    setAll(nullptr);
}

TileLayer::~TileLayer() = default;

int32_t TileLayer::cellCount() const {
    return cols > 0 && rows > 0 ? cols * rows : 0;
}

void TileLayer::setAll(Surface* image) {
    const int32_t n = cellCount();
    for (int32_t i = 0; i < n; ++i) {
        cells[i] = image;
    }
}

Surface* TileLayer::tileAt(int32_t col, int32_t row) const {
    if (wrapX && cols > 0) {
        col %= cols;
    }
    if (wrapY && rows > 0) {
        row %= rows;
    }
    if (col < 0 || col >= cols || row < 0 || row >= rows) {
        return outsideTile;
    }
    return cells[row * cols + col];
}

void TileLayer::update() {
    // A layer with no tile size would never advance across the viewport.
    if (tileWidth > 0 && tileHeight > 0) {
        const Rect& view = owner->viewport;
        // The world position at the viewport's left/top edge: the scroll scaled by this layer's
        // parallax, plus the viewport offset.
        const auto px = static_cast<int32_t>(owner->scrollX * parallaxX + view.left);
        const auto py = static_cast<int32_t>(owner->scrollY * parallaxY + view.top);
        const int32_t dx = px - originX;
        const int32_t dy = py - originY;
        const int32_t col0 = dx / tileWidth;
        const int32_t row0 = dy / tileHeight;
        // Example with tile width 32, view.left 0, origin 0 and world x 70 at the edge: dx is 70,
        // the first column is 2, and it is drawn from screen x -6, so its leftmost 6 pixels fall
        // outside the viewport and blit clips them.
        const int32_t sx0 = view.left - dx % tileWidth;
        int32_t sy = view.top - dy % tileHeight;
        for (int32_t row = row0; sy < view.bottom; ++row, sy += tileHeight) {
            int32_t col = col0;
            for (int32_t sx = sx0; sx < view.right; ++col, sx += tileWidth) {
                if (Surface* tile = tileAt(col, row)) {
                    tile->blit(owner->backBuffer.get(), sx, sy, nullptr, nullptr, 1.0);
                }
            }
        }
    }

    ++frameCounter;
    // With holdFrames 3 the chains advance on every third update, and with 1 or less they advance
    // on every update.
    if (frameCounter >= holdFrames) {
        frameCounter = 0;
        const int32_t n = cellCount();
        for (int32_t i = 0; i < n; ++i) {
            if (cells[i] != nullptr) {
                cells[i] = cells[i]->next;
            }
        }
        if (outsideTile != nullptr) {
            outsideTile = outsideTile->next;
        }
    }
}
