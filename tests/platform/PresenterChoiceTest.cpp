// Which way pages reach the screen, for the machines the game meets: no GPU at all (servers,
// containers, Xvfb), render nodes that only a software rasteriser would drive, real GPUs, and
// the environment overrides that outrank all of it.
#include <gtest/gtest.h>

#include "platform/PresenterChoice.h"

namespace {

using platform::PresenterKind;

// One scenario: the facts handed to choosePresenter, and the kind and render-driver name it must
// return.
struct Case {
    const char* what;
    platform::PresenterFacts facts;
    PresenterKind kind;
    const char* renderDriver;
};

}  // namespace

// The table shows these rules. A non-empty driver name in the first fact wins outright and is
// passed through, even with no GPU and both flags set. Otherwise Renderer needs a real GPU among
// the listed kernel drivers; vgem, virtio_gpu and vkms alone don't count, but one beside amdgpu
// still gives Renderer. It also needs a video driver other than dummy or offscreen, and neither
// software flag set.
TEST(PresenterChoice, DecidesFromWhatTheSystemReports) {
    const Case cases[] = {
        {"no render node (server, container, Xvfb)",
         {"", false, false, "x11", {}},
         PresenterKind::WindowSurface,
         ""},
        {"an Intel GPU", {"", false, false, "x11", {"i915"}}, PresenterKind::Renderer, ""},
        {"an AMD GPU on Wayland",
         {"", false, false, "wayland", {"amdgpu"}},
         PresenterKind::Renderer,
         ""},
        {"NVIDIA's own driver",
         {"", false, false, "x11", {"nvidia-drm"}},
         PresenterKind::Renderer,
         ""},
        {"a virtual GEM node only",
         {"", false, false, "x11", {"vgem"}},
         PresenterKind::WindowSurface,
         ""},
        {"a virtual GPU",
         {"", false, false, "x11", {"virtio_gpu"}},
         PresenterKind::WindowSurface,
         ""},
        {"a virtual node beside a real GPU",
         {"", false, false, "x11", {"vkms", "amdgpu"}},
         PresenterKind::Renderer,
         ""},
        {"a GPU but the dummy video driver",
         {"", false, false, "dummy", {"i915"}},
         PresenterKind::WindowSurface,
         ""},
        {"a GPU but the offscreen video driver",
         {"", false, false, "offscreen", {"i915"}},
         PresenterKind::WindowSurface,
         ""},
        {"a GPU with LIBGL_ALWAYS_SOFTWARE",
         {"", false, true, "x11", {"i915"}},
         PresenterKind::WindowSurface,
         ""},
        {"a GPU with SDL_FRAMEBUFFER_ACCELERATION",
         {"", true, false, "x11", {"i915"}},
         PresenterKind::WindowSurface,
         ""},
        {"SDL_RENDER_DRIVER=software with a GPU",
         {"software", false, false, "x11", {"i915"}},
         PresenterKind::Renderer,
         "software"},
        {"SDL_RENDER_DRIVER=opengl without a GPU",
         {"opengl", true, true, "x11", {}},
         PresenterKind::Renderer,
         "opengl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::PresenterChoice choice = platform::choosePresenter(c.facts);
        EXPECT_EQ(choice.kind, c.kind);
        // Every case without the override expects an empty renderDriver.
        EXPECT_EQ(choice.renderDriver, c.renderDriver);
    }
}
