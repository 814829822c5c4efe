// Text through SDL2_ttf, the font file found through fontconfig. Needs no window: only
// TTF_Init. Fonts are opened once per face and height and kept for the rasteriser's life.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "platform/sdl/SdlPlatform.h"

namespace platform {
namespace {

// The file fontconfig picks for a family; its substitution rules put the metric twin
// (Liberation Sans for Arial) first where it is installed. Empty when nothing matches.
std::string matchFontFile(const std::string& family) {
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern == nullptr) {
        return file;
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// Opens `file` sized so that ascent + descent, the cell, is `cellHeight` pixels (or the
// largest size below it), as a positive font height asks of the original text output.
TTF_Font* openWithCellHeight(const std::string& file, int cellHeight) {
    TTF_Font* font = TTF_OpenFont(file.c_str(), cellHeight);
    if (font == nullptr) {
        return nullptr;
    }
    int size = cellHeight;
    const int natural = TTF_FontHeight(font);
    if (natural > 0 && natural != cellHeight) {
        size = std::max(1, static_cast<int>(std::lround(static_cast<double>(cellHeight) *
                                                        cellHeight / natural)));
        TTF_SetFontSize(font, size);
        // Rounding of the face's metrics may leave the cell a pixel off: step to the
        // largest size whose cell fits.
        while (size > 1 && TTF_FontHeight(font) > cellHeight) {
            TTF_SetFontSize(font, --size);
        }
        while (TTF_SetFontSize(font, size + 1) == 0 && TTF_FontHeight(font) <= cellHeight) {
            ++size;
        }
        TTF_SetFontSize(font, size);
    }
    return font;
}

class SdlTextRasterizer final : public TextRasterizer {
public:
    SdlTextRasterizer() {
        // TTF_Init counts its callers, so this rasteriser's Quit leaves other users alone.
        ttfReady_ = TTF_Init() == 0;
        fontconfigReady_ = FcInit() == FcTrue;
    }

    ~SdlTextRasterizer() override {
        for (auto& entry : fonts_) {
            if (entry.second != nullptr) {
                TTF_CloseFont(entry.second);
            }
        }
        if (ttfReady_) {
            TTF_Quit();
        }
    }

    bool render(const std::string& face, int pixelHeight, const std::string& text,
                TextMask& out) override {
        out = TextMask{};
        if (!ttfReady_ || pixelHeight <= 0) {
            return false;
        }
        TTF_Font* font = fontFor(face, pixelHeight);
        if (font == nullptr) {
            return false;
        }
        if (text.empty()) {
            out.height = pixelHeight;
            return true;
        }
        // The game's texts are single-byte (the original text output took the ANSI code
        // page); Latin-1 is the nearest.
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* rendered = TTF_RenderText_Blended(font, text.c_str(), white);
        if (rendered == nullptr) {
            return false;
        }
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (argb == nullptr) {
            return false;
        }
        out.width = argb->w;
        out.height = argb->h;
        out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
        SDL_LockSurface(argb);
        for (int y = 0; y < argb->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
            for (int x = 0; x < argb->w; ++x) {
                out.coverage[static_cast<size_t>(y) * out.width + x] =
                    static_cast<uint8_t>(row[x] >> 24);
            }
        }
        SDL_UnlockSurface(argb);
        SDL_FreeSurface(argb);
        // The face's sizes step in whole points: a cell that came out short is padded at the
        // bottom, so the text's top is always the cell's top and the cell is pixelHeight.
        if (out.height < pixelHeight) {
            out.height = pixelHeight;
            out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(pixelHeight),
                                0);
        }
        return true;
    }

private:
    TTF_Font* fontFor(const std::string& face, int pixelHeight) {
        const auto key = std::make_pair(face, pixelHeight);
        auto found = fonts_.find(key);
        if (found != fonts_.end()) {
            return found->second;
        }
        TTF_Font* font = nullptr;
        if (fontconfigReady_) {
            // The family asked for (or what fontconfig substitutes), then any sans face.
            for (const std::string& family : {face, std::string("sans-serif")}) {
                const std::string file = matchFontFile(family);
                if (!file.empty()) {
                    font = openWithCellHeight(file, pixelHeight);
                }
                if (font != nullptr) {
                    break;
                }
            }
        }
        fonts_[key] = font;  // a miss is remembered too, so it is not searched every frame
        return font;
    }

    bool ttfReady_ = false;
    bool fontconfigReady_ = false;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
};

}  // namespace

std::unique_ptr<TextRasterizer> makeSdlTextRasterizer() {
    return std::make_unique<SdlTextRasterizer>();
}

}  // namespace platform
