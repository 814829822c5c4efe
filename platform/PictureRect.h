// Where the 640 x 480 picture goes on a screen or window of any size. Kept free of SDL so the
// arithmetic can be checked without a display.
#pragma once

#include <algorithm>

namespace platform {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int factor = 0;  // whole scale factor, 0 when the picture had to shrink
};

// The picture scaled by the largest whole factor that fits `outWidth` x `outHeight`, centred,
// so every source pixel becomes an exact square of screen pixels and the rest is black bars.
// Only an area smaller than the picture itself shrinks it, then keeping its aspect (a window
// dragged very small should still show the whole field, if blurred).
inline PictureRect fitPicture(int outWidth, int outHeight, int pictureWidth, int pictureHeight) {
    PictureRect rect;
    if (outWidth < 1 || outHeight < 1 || pictureWidth < 1 || pictureHeight < 1) {
        return rect;
    }
    const int factor = std::min(outWidth / pictureWidth, outHeight / pictureHeight);
    if (factor >= 1) {
        rect.factor = factor;
        rect.width = pictureWidth * factor;
        rect.height = pictureHeight * factor;
    } else {
        // Compare the aspects by cross products, in 64 bits: sizes up to 16384 would overflow.
        const long long wide = static_cast<long long>(outWidth) * pictureHeight;
        const long long tall = static_cast<long long>(outHeight) * pictureWidth;
        if (wide > tall) {
            rect.height = outHeight;
            rect.width = static_cast<int>(tall / pictureHeight);
        } else {
            rect.width = outWidth;
            rect.height = static_cast<int>(wide / pictureWidth);
        }
        rect.width = std::max(rect.width, 1);
        rect.height = std::max(rect.height, 1);
    }
    rect.x = (outWidth - rect.width) / 2;
    rect.y = (outHeight - rect.height) / 2;
    return rect;
}

// The whole factor a window should start at: `preferred` where the desktop's usable area
// holds it, else the largest that fits, never below 1.
inline int windowFactor(int usableWidth, int usableHeight, int pictureWidth, int pictureHeight,
                        int preferred) {
    if (pictureWidth < 1 || pictureHeight < 1) {
        return 1;
    }
    const int fits = std::min(usableWidth / pictureWidth, usableHeight / pictureHeight);
    return std::clamp(fits, 1, std::max(preferred, 1));
}

}  // namespace platform
