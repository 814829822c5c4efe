/*
 * Row kernels for 16-bit pixels: fills, copies, colour-keyed copies and column-table gathers.
 * Every function works on raw pointers and trusts the caller's counts. copyKeyedRow picks SSE2 or
 * 64-bit words at compile time. copyKeyedRect goes through an atomic function pointer. That
 * pointer starts at a resolver, which on the first call tests the processor, installs the AVX2 or
 * baseline rectangle kernel and runs it, so later calls reach the chosen kernel directly. Rows
 * shorter than a vector, and the tails of longer rows on the portable paths, fall back to
 * copyKeyedRowPortable.
 */
#include "engine/graphics/BlitRows.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KOR_HAVE_AVX2_PATH 1
#endif

namespace blitrows {

namespace {

// Lanes of 0xFFFF where the 16-bit lane of `w` is non-zero, 0 elsewhere. Adding 0x7FFF to
// the low 15 bits sets bit 15 exactly when any of them is set, and cannot carry into the
// next lane (0x7FFF + 0x7FFF < 0x10000).
inline uint64_t opaqueLanes(uint64_t w) {
    constexpr uint64_t low15 = 0x7FFF7FFF7FFF7FFFULL;
    constexpr uint64_t top = 0x8000800080008000ULL;
    // The `| w` catches lanes whose only set bit is bit 15: for 0x8000 the low part gives 0 +
    // 0x7FFF = 0x7FFF, with no top bit, and w supplies it; for 0x0001, 0x0001 + 0x7FFF = 0x8000;
    // for 0x0000 nothing reaches bit 15.
    uint64_t set = (((w & low15) + low15) | w) & top;
    // After the shift each lane holds 0 or 1, so multiplying by 0xFFFF fills exactly that lane
    // with no carry into its neighbour.
    return (set >> 15) * 0xFFFFULL;
}

// memcpy reads four pixels as one word at any alignment without breaking aliasing rules.
inline uint64_t load64(const uint16_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void store64(uint16_t* p, uint64_t w) {
    std::memcpy(p, &w, sizeof w);
}

}  // namespace

// With SSE2, 32 pixels go per pass, then 8, then single pixels; a count of 0 or below runs no loop
// and writes nothing.
void fillRow(uint16_t* dst, int64_t count, uint16_t value) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16(static_cast<short>(value));
    for (; i + 32 <= count; i += 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 24), v);
    }
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    }
#else
    // The multiplication copies the pixel into all four 16-bit lanes, e.g. 0x1234 becomes
    // 0x1234123412341234.
    const uint64_t w = value * 0x0001000100010001ULL;
    for (; i + 4 <= count; i += 4) {
        store64(dst + i, w);
    }
#endif
    for (; i < count; ++i) {
        dst[i] = value;
    }
}

void copyRow(uint16_t* dst, const uint16_t* src, int64_t count) {
    // The guard keeps a negative count from turning into a huge size_t.
    if (count > 0) {
        std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint16_t));
    }
}

void copyKeyedRowPortable(uint16_t* dst, const uint16_t* src, int64_t count) {
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint64_t s = load64(src + i);
        // A zero word means four zero pixels, so the destination is left as it is.
        if (s == 0) {
            continue;  // all four transparent
        }
        const uint64_t keep = opaqueLanes(s);
        if (keep == ~0ULL) {
            store64(dst + i, s);
        } else {
            // Destination bits survive only in the transparent lanes; the source fills the rest.
            store64(dst + i, (load64(dst + i) & ~keep) | (s & keep));
        }
    }
    for (; i < count; ++i) {
        if (src[i] != 0) {
            dst[i] = src[i];
        }
    }
}

void copyKeyedRow(uint16_t* dst, const uint16_t* src, int64_t count) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Lanes of 0xFFFF mark transparent source pixels. movemask takes two bits per lane, so
        // 0xFFFF means all eight are transparent and 0 means none is.
        const __m128i clear = _mm_cmpeq_epi16(s, zero);
        const int bits = _mm_movemask_epi8(clear);
        if (bits == 0xFFFF) {
            continue;  // all eight transparent
        }
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        if (bits == 0) {
            _mm_storeu_si128(d, s);
        } else {
            const __m128i old = _mm_loadu_si128(d);
            _mm_storeu_si128(d,
                             _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, s)));
        }
    }
    // The remaining fewer than eight pixels take the word path.
    if (i < count) {
        copyKeyedRowPortable(dst + i, src + i, count - i);
    }
#else
    copyKeyedRowPortable(dst, src, count);
#endif
}

namespace {

#if defined(__SSE2__)
// Source pixels over destination pixels where the source is not 0. Applying it twice to the
// same pixels gives the same result, so a row's last vector may overlap the one before.
inline __m128i keyed8(__m128i s, __m128i d) {
    const __m128i clear = _mm_cmpeq_epi16(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, s));
}

inline void keyedRow8(uint16_t* dst, const uint16_t* src, int64_t width) {
    // width >= 8. No branches on the pixel values: sprite edges would mispredict.
    int64_t i = 0;
    for (; i + 8 <= width; i += 8) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(d, keyed8(s, _mm_loadu_si128(d)));
    }
    if (i < width) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + width - 8);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + width - 8));
        _mm_storeu_si128(d, keyed8(s, _mm_loadu_si128(d)));
    }
}
#endif

}  // namespace

void copyKeyedRectBaseline(uint16_t* dst, int64_t dstPitch, const uint16_t* src, int64_t srcPitch,
                           int64_t width, int64_t rows) {
    for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src += srcPitch) {
#if defined(__SSE2__)
        // Rows under 8 pixels cannot hold a vector and go through the word path.
        if (width >= 8) {
            keyedRow8(dst, src, width);
            continue;
        }
#endif
        copyKeyedRowPortable(dst, src, width);
    }
}

namespace {

#if defined(KOR_HAVE_AVX2_PATH)
__attribute__((target("avx2"))) inline void keyed16(uint16_t* dst, const uint16_t* src) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i* d = reinterpret_cast<__m256i*>(dst);
    const __m256i clear = _mm256_cmpeq_epi16(s, _mm256_setzero_si256());
    // blendv takes the old destination bytes where the mask is set, which is where the source
    // pixel is 0.
    _mm256_storeu_si256(d, _mm256_blendv_epi8(s, _mm256_loadu_si256(d), clear));
}

__attribute__((target("avx2"))) inline void keyed8Blend(uint16_t* dst, const uint16_t* src) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i* d = reinterpret_cast<__m128i*>(dst);
    const __m128i clear = _mm_cmpeq_epi16(s, _mm_setzero_si128());
    _mm_storeu_si128(d, _mm_blendv_epi8(s, _mm_loadu_si128(d), clear));
}

// The width decides the loop once per rectangle, not once per row: particles and glyphs
// are a handful of rows of 8 to 15 pixels. A row's last vector may overlap the one before.
__attribute__((target("avx2"))) void keyedRectAvx2(uint16_t* dst, int64_t dstPitch,
                                                   const uint16_t* src, int64_t srcPitch,
                                                   int64_t width, int64_t rows) {
    // The width is tested once per rectangle. For width 12, two overlapping 8-pixel vectors cover
    // 0..7 and 4..11. Widths under 8, including 0 and below, go to the portable kernel, which
    // writes nothing when the width is 0 or below.
    if (width >= 16) {
        for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src += srcPitch) {
            int64_t i = 0;
            for (; i + 16 <= width; i += 16) {
                keyed16(dst + i, src + i);
            }
            if (i < width) {
                keyed16(dst + width - 16, src + width - 16);
            }
        }
    } else if (width == 8) {
        for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src += srcPitch) {
            keyed8Blend(dst, src);
        }
    } else if (width > 8) {
        for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src += srcPitch) {
            keyed8Blend(dst, src);
            keyed8Blend(dst + width - 8, src + width - 8);
        }
    } else {
        for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src += srcPitch) {
            copyKeyedRowPortable(dst, src, width);
        }
    }
}
#endif

using KeyedRect = void (*)(uint16_t*, int64_t, const uint16_t*, int64_t, int64_t, int64_t);

KeyedRect pickKeyedRect() {
#if defined(KOR_HAVE_AVX2_PATH)
    // This sets up the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return &keyedRectAvx2;
    }
#endif
    return &copyKeyedRectBaseline;
}

void resolveKeyedRect(uint16_t* dst, int64_t dstPitch, const uint16_t* src, int64_t srcPitch,
                      int64_t width, int64_t rows);

// Starts at the resolver, which installs the kernel this processor runs best. Constant
// initialised, so a blit from another file's static initialiser finds it ready.
std::atomic<KeyedRect> keyedRectImpl{&resolveKeyedRect};

// Only calls made before a kernel is installed land here. If two threads arrive at once, both pick
// and store the same pointer, so relaxed ordering is enough.
void resolveKeyedRect(uint16_t* dst, int64_t dstPitch, const uint16_t* src, int64_t srcPitch,
                      int64_t width, int64_t rows) {
    const KeyedRect chosen = pickKeyedRect();
    keyedRectImpl.store(chosen, std::memory_order_relaxed);
    chosen(dst, dstPitch, src, srcPitch, width, rows);
}

}  // namespace

void copyKeyedRect(uint16_t* dst, int64_t dstPitch, const uint16_t* src, int64_t srcPitch,
                   int64_t width, int64_t rows) {
    // Each rectangle costs one relaxed load and one indirect call.
    keyedRectImpl.load(std::memory_order_relaxed)(dst, dstPitch, src, srcPitch, width, rows);
}

// The columns must be valid indexes into srcRow; none is checked. For example, the table {3, 2, 1,
// 0} mirrors four pixels.
void gatherRow(uint16_t* dst, const uint16_t* srcRow, const int32_t* columns, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        dst[i] = srcRow[columns[i]];
    }
}

void gatherKeyedRow(uint16_t* dst, const uint16_t* srcRow, const int32_t* columns, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t v = srcRow[columns[i]];
        if (v != 0) {
            dst[i] = v;
        }
    }
}

}  // namespace blitrows
