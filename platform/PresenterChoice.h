// How finished pages reach the screen: straight into the window's own pixels (no graphics
// driver involved), or through a GPU renderer that takes the page at its own size and scales
// it. Decided from what the system reports, before anything is loaded: starting OpenGL only
// to find that it is a software rasteriser costs about a second and 80 MB, and drawing with
// one costs more CPU than our own scaling. Kept free of SDL so every case can be checked.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PresenterKind {
    WindowSurface,  // widen and scale into the window's pixels, hand them to the window system
    Renderer,       // upload the page as a texture; the renderer scales it
};

// What the machine says about itself.
struct PresenterFacts {
    std::string renderDriverOverride;  // SDL_RENDER_DRIVER, "" when unset
    bool framebufferOverride = false;  // SDL_FRAMEBUFFER_ACCELERATION is set (to anything)
    bool softwareGlForced = false;     // LIBGL_ALWAYS_SOFTWARE is set and not "0"
    std::string videoDriver;           // the window system driver in use ("x11", "dummy", ...)
    // The kernel driver behind each GPU render node this user may open (/dev/dri/renderD*).
    std::vector<std::string> renderNodeDrivers;
};

struct PresenterChoice {
    PresenterKind kind = PresenterKind::WindowSurface;
    std::string renderDriver;  // for Renderer: the driver to ask for, "" for the system's own
};

// Kernel drivers of graphics chips that Mesa or the maker's own library drive in hardware.
// Anything else with a render node (vgem, vkms, a virtual GPU without 3D) would end in a
// software rasteriser.
inline bool isHardwareGpuDriver(std::string_view driver) {
    constexpr std::array<std::string_view, 15> kKnown = {
        "i915", "xe",  "amdgpu", "radeon",  "nouveau",  "nvidia",  "nvidia-drm", "msm",
        "lima", "v3d", "vc4",    "etnaviv", "panfrost", "panthor", "asahi"};
    return std::find(kKnown.begin(), kKnown.end(), driver) != kKnown.end();
}

inline PresenterChoice choosePresenter(const PresenterFacts& facts) {
    // The player's word first: a named render driver is used as named (software included).
    if (!facts.renderDriverOverride.empty()) {
        return {PresenterKind::Renderer, facts.renderDriverOverride};
    }
    // Asking for (or against) an accelerated window framebuffer is a choice about the
    // window's own pixels, which the window surface honours.
    if (facts.framebufferOverride || facts.softwareGlForced) {
        return {PresenterKind::WindowSurface, ""};
    }
    // Drivers without a screen or without GPU access.
    if (facts.videoDriver == "dummy" || facts.videoDriver == "offscreen") {
        return {PresenterKind::WindowSurface, ""};
    }
    const bool gpu = std::any_of(facts.renderNodeDrivers.begin(), facts.renderNodeDrivers.end(),
                                 [](const std::string& d) { return isHardwareGpuDriver(d); });
    if (!gpu) {
        return {PresenterKind::WindowSurface, ""};
    }
    return {PresenterKind::Renderer, ""};
}

}  // namespace platform
