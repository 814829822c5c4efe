// Row kernels behind Surface::fill and Surface::blit: plain 16-bit pixel memory in and out.
// They do no clipping; the caller has already cut every span to both surfaces, so `count`
// pixels are valid at every pointer passed. Colour key 0: a source pixel of value 0 is
// not written by the keyed kernels.
#pragma once

#include <cstdint>

namespace blitrows {

// dst[0 .. count) = value.
void fillRow(uint16_t* dst, int64_t count, uint16_t value);

// dst[0 .. count) = src[0 .. count); the spans must not overlap.
void copyRow(uint16_t* dst, const uint16_t* src, int64_t count);

// As copyRow, but source pixels of value 0 leave dst unchanged. Uses the widest vector
// path the build has (SSE2 on x86-64, 64-bit words elsewhere).
void copyKeyedRow(uint16_t* dst, const uint16_t* src, int64_t count);

// The 64-bit word version of copyKeyedRow, built on every target so it can be tested
// where the vector path is the one in use.
void copyKeyedRowPortable(uint16_t* dst, const uint16_t* src, int64_t count);

// copyKeyedRow over `rows` rows; pitches in pixels. The whole rectangle in one call keeps
// small sprites (particles, glyphs) from paying a call per row. Picks AVX2 at run time where
// the processor has it.
void copyKeyedRect(uint16_t* dst, int64_t dstPitch, const uint16_t* src, int64_t srcPitch,
                   int64_t width, int64_t rows);

// copyKeyedRect without the run-time choice: SSE2 (or 64-bit words) only, for testing the
// path that processors without AVX2 take.
void copyKeyedRectBaseline(uint16_t* dst, int64_t dstPitch, const uint16_t* src, int64_t srcPitch,
                           int64_t width, int64_t rows);

// dst[i] = srcRow[columns[i]] for i < count (stretching and mirroring come from the table).
void gatherRow(uint16_t* dst, const uint16_t* srcRow, const int32_t* columns, int32_t count);

// As gatherRow, skipping source pixels of value 0.
void gatherKeyedRow(uint16_t* dst, const uint16_t* srcRow, const int32_t* columns, int32_t count);

}  // namespace blitrows
