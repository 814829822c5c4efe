// The row kernels against a plain per-pixel loop, at every length and alignment that the
// vector and word paths split on, including their tails.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/graphics/BlitRows.h"

namespace {

using KeyedRow = void (*)(uint16_t*, const uint16_t*, int64_t);

void checkKeyedKernel(KeyedRow kernel) {
    std::mt19937 rng(7);
    // Patterns: all transparent, all opaque, random, and opaque values that are only
    // non-zero in their top bit or lowest bit (the cases a lane test gets wrong).
    const int kinds = 5;
    for (int kind = 0; kind < kinds; ++kind) {
        for (int offset = 0; offset < 4; ++offset) {
            for (int count = 0; count <= 41; ++count) {
                std::vector<uint16_t> src(64);
                std::vector<uint16_t> dst(64);
                for (auto& d : dst) {
                    d = static_cast<uint16_t>(rng() | 1);
                }
                for (int i = 0; i < 64; ++i) {
                    const uint32_t r = rng();
                    switch (kind) {
                        case 0:
                            src[i] = 0;
                            break;
                        case 1:
                            src[i] = static_cast<uint16_t>(r | 0x0100);
                            break;
                        case 2:
                            src[i] = (r & 1) ? static_cast<uint16_t>(r >> 8) : 0;
                            break;
                        case 3:
                            src[i] = (r & 1) ? 0x8000 : 0;
                            break;
                        default:
                            src[i] = (r & 1) ? 0x0001 : 0;
                            break;
                    }
                }
                std::vector<uint16_t> want = dst;
                for (int i = 0; i < count; ++i) {
                    if (src[offset + i] != 0) {
                        want[offset + i] = src[offset + i];
                    }
                }
                kernel(dst.data() + offset, src.data() + offset, count);
                ASSERT_EQ(dst, want)
                    << "kind " << kind << " offset " << offset << " count " << count;
            }
        }
    }
}

}  // namespace

TEST(BlitRows, KeyedCopySkipsExactlyTheZeroPixels) {
    checkKeyedKernel(&blitrows::copyKeyedRow);
    checkKeyedKernel(&blitrows::copyKeyedRowPortable);
}

TEST(BlitRows, KeyedRectangleMatchesTheRowKernelAtEveryWidth) {
    // Rows of different pitches, so a kernel that mixes up source and destination pitch, or
    // writes past a row's end into the next, is caught.
    using KeyedRect = void (*)(uint16_t*, int64_t, const uint16_t*, int64_t, int64_t, int64_t);
    std::mt19937 rng(11);
    for (KeyedRect kernel :
         {KeyedRect{&blitrows::copyKeyedRect}, KeyedRect{&blitrows::copyKeyedRectBaseline}}) {
        for (int width = 0; width <= 50; ++width) {
            const int srcPitch = 53;
            const int dstPitch = 61;
            const int rows = 5;
            std::vector<uint16_t> src(srcPitch * rows);
            std::vector<uint16_t> dst(dstPitch * rows);
            for (auto& p : src) {
                p = (rng() % 3 == 0) ? 0 : static_cast<uint16_t>(rng());
            }
            for (auto& p : dst) {
                p = static_cast<uint16_t>(rng() | 1);
            }
            std::vector<uint16_t> want = dst;
            for (int r = 0; r < rows; ++r) {
                for (int i = 0; i < width; ++i) {
                    if (src[r * srcPitch + 1 + i] != 0) {
                        want[r * dstPitch + 2 + i] = src[r * srcPitch + 1 + i];
                    }
                }
            }
            kernel(dst.data() + 2, dstPitch, src.data() + 1, srcPitch, width, rows);
            ASSERT_EQ(dst, want) << "width " << width;
        }
    }
}

TEST(BlitRows, FillWritesExactlyTheSpan) {
    for (int offset = 0; offset < 3; ++offset) {
        for (int count = 0; count <= 70; ++count) {
            std::vector<uint16_t> row(80, 0xAAAA);
            blitrows::fillRow(row.data() + offset, count, 0x1234);
            for (int i = 0; i < 80; ++i) {
                const bool in = i >= offset && i < offset + count;
                ASSERT_EQ(row[i], in ? 0x1234 : 0xAAAA) << offset << " " << count << " " << i;
            }
        }
    }
}
