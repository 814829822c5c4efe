// Error reporting: the result-code table, the dialog's message, and the fatal path (its
// order, its exit code, and the texts of every place that ends the program here).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/FatalExit.h"
#include "engine/core/KorDX.h"
#include "engine/core/ResultCodes.h"
#include "engine/media/KorInput.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/UnwindOnFatal.h"

namespace {

using Mode = TestPlatform::Mode;

// `text` as a POSIX extended regular expression matching itself.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each ERE metacharacter gets a backslash, so "A::b()" becomes "A::b\(\)" and the
        // death-test patterns match the message text literally.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

TEST(ResultCodes, TableHoldsEachCodeOnceInOrderWithOneSentence) {
    auto table = resultCodeTable();
    ASSERT_EQ(table.size(), 123U);
    std::set<std::string> names;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0) {
            // Codes that strictly rise also rule out a duplicate code; the set below catches
            // duplicate names.
            EXPECT_LT(table[i - 1].code, table[i].code) << table[i].name;
        }
        EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
        const std::string description = table[i].description;
        EXPECT_GT(description.size(), 10U) << table[i].name;
        EXPECT_NE(description, "No description");
        // describeResult takes the signed form, so the cast checks the lookup with the same bit
        // pattern callers pass.
        EXPECT_EQ(describeResult(static_cast<int32_t>(table[i].code)), description);
    }
}

TEST(ResultCodes, RowsTheGameShowsCarryTheirExactTexts) {
    struct Row {
        uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {0x00000000, "The request completed successfully."},
        {0x887601C2,
         "Access to the surface is refused because the surface memory is gone. Call the "
         "IDirectDrawSurface4::Restore method on this surface to restore the memory associated "
         "with it."},
        {0x8876021C,
         "The previous blit operation that is transferring information to or from this surface "
         "is incomplete."},
        {0x88760078, "DirectDraw does not support the requested mode."},
        {0x8876024E, "The display is currently in an unsupported mode."},
        {0x8876024B, "This surface cannot be restored because it was created in a different mode."},
        {0x8876017C, "DirectDraw does not have enough display memory to perform the operation."},
        {0x887600E1,
         "The operation requires the application to have exclusive mode, but the application "
         "does not have exclusive mode."},
        {0x887800A0,
         "Another application has a higher priority level, preventing this call from succeeding"},
    };
    for (const Row& row : rows) {
        // EXPECT_STREQ compares characters, not pointers. std::hex prints a failing code in the
        // same form as the rows.
        EXPECT_STREQ(describeResult(static_cast<int32_t>(row.code)), row.text)
            << std::hex << row.code;
    }
}

TEST(ResultCodes, MessagePrintsSignedCodesAndFallsBackToNoDescription) {
    struct Case {
        int32_t code;
        const char* ending;
    };
    // Codes print as signed decimals. For example, 0x887601C2 is 2289435074 unsigned; minus 2^32
    // that gives -2005532222.
    const Case cases[] = {
        {-1, "error code: -1 (No description)"},
        {0, "error code: 0 (The request completed successfully.)"},
        {static_cast<int32_t>(0x887601C2U), "error code: -2005532222 (Access to the surface"},
        {static_cast<int32_t>(0x88780096U), "error code: -2005401450 ("},
        // A DirectInput code outside the table (not acquired).
        {static_cast<int32_t>(0x8007000CU), "error code: -2147024884 (No description)"},
    };
    for (const Case& c : cases) {
        const std::string message = errorMessage("A::b()", "what", c.code);
        EXPECT_NE(message.find(c.ending), std::string::npos) << message;
        // rfind at position 0 returning 0 means the message starts with this prefix.
        EXPECT_EQ(message.rfind("Function A::b() failed with error: 'what', ", 0), 0U) << message;
    }
    // The whole message, not just its ends: function, quoted text, signed code and the description
    // in parentheses.
    EXPECT_EQ(errorMessage("KorDX::frame()", "Cannot restore all surfaces",
                           static_cast<int32_t>(0x8876024BU)),
              "Function KorDX::frame() failed with error: 'Cannot restore all surfaces', error "
              "code: -2005532085 (This surface cannot be restored because it was created in a "
              "different mode.)");
}

TEST(FatalPath, FullScreenLeavesFullScreenBeforeTheDialogThenHalts) {
    for (Mode mode : {Mode::FullScreen, Mode::Windowed}) {
        TestPlatform tp(mode);
        KorDX* dx = tp.device();
        UnwindOnFatal unwind;
        // -1 stays if the spy never ran, so the check below also proves the dialog was shown.
        int leftBeforeDialog = -1;
        struct Spy final : platform::Dialog {
            std::function<void()> onShow;
            void show(const std::string&, const std::string&) override { onShow(); }
        };
        // The headless dialog records; this spy notes what had happened when it showed.
        auto spy = std::make_unique<Spy>();
        spy->onShow = [&] { leftBeforeDialog = tp.display().leaveFullScreenCalls; };
        // The platform owns its dialog, so the original is moved out and put back after the
        // failure.
        auto original = std::move(tp.platform().dialog);
        tp.platform().dialog = std::move(spy);
        // With UnwindOnFatal alive, the fatal path ends in a FatalUnwound exception instead of
        // exiting. That lets the test look at the device afterwards.
        EXPECT_THROW(dx->fail("X::y()", "broken", -1), FatalUnwound);
        tp.platform().dialog = std::move(original);

        // Full screen is left exactly once before the dialog; in a window it is never left.
        EXPECT_EQ(leftBeforeDialog, mode == Mode::FullScreen ? 1 : 0);
        EXPECT_TRUE(dx->halted);
    }
}

// A display that fails to open may already have put a full-screen window over the desktop;
// the dialog must come after leaving it.
TEST(FatalPath, AFailedOpenInFullScreenLeavesFullScreenBeforeTheDialog) {
    struct Spy final : platform::Dialog {
        const platform::HeadlessDisplay* display = nullptr;
        // Inside EXPECT_EXIT only the child's stderr can be matched, so the spy writes the count
        // there.
        void show(const std::string&, const std::string&) override {
            std::fprintf(stderr, "left full screen %d times before the dialog\n",
                         display->leaveFullScreenCalls);
        }
    };
    EXPECT_EXIT(
        {
            TestPlatform tp(Mode::FullScreen);
            tp.display().openResult = static_cast<int32_t>(0x80004005U);
            auto spy = std::make_unique<Spy>();
            spy->display = &tp.display();
            tp.platform().dialog = std::move(spy);
            tp.device();
        },
        ::testing::ExitedWithCode(255), "left full screen 1 times before the dialog");
}

TEST(FatalPath, ShowErrorReturnsWithTheCaptionAndMessage) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    dx->showError("KorSound::KorSound()", "Cannot create DirectSound object", -1);
    ASSERT_EQ(tp.dialog().messages.size(), 1U);
    EXPECT_EQ(tp.dialog().messages[0].caption, "KorDX Error");
    EXPECT_EQ(tp.dialog().messages[0].text,
              "Function KorSound::KorSound() failed with error: 'Cannot create DirectSound "
              "object', error code: -1 (No description)");
    // showError only reports; unlike fail() it does not halt the device.
    EXPECT_FALSE(dx->halted);
}

TEST(FatalPath, AFailureWhileFailingReportsOnceAndStillEnds) {
    TestPlatform tp(Mode::FullScreen);
    KorDX* dx = tp.device();
    struct Reentrant final : platform::Dialog {
        KorDX* device = nullptr;
        int shows = 0;
        void show(const std::string&, const std::string&) override {
            ++shows;
            // A failure raised while the dialog of a failure is showing must not show a second
            // dialog; the count of 1 below proves it was suppressed.
            device->fail("Inner::fail()", "again", -1);
        }
    };
    auto dialog = std::make_unique<Reentrant>();
    dialog->device = dx;
    Reentrant* raw = dialog.get();
    auto original = std::exchange(tp.platform().dialog, std::move(dialog));
    UnwindOnFatal unwind;
    EXPECT_THROW(dx->fail("Outer::fail()", "first", -1), FatalUnwound);
    EXPECT_EQ(raw->shows, 1);
    // The guard is down again, so a later failure is reported in full.
    EXPECT_THROW(dx->fail("Outer::fail()", "second", -1), FatalUnwound);
    EXPECT_EQ(raw->shows, 2);
    tp.platform().dialog = std::move(original);
}

using FatalDeathTest = ::testing::Test;

TEST(FatalDeathTest, EveryPlaceEndsWithItsTextAndExitCodeMinusOne) {
    // The "threadsafe" style re-runs the test binary for each death test instead of forking from
    // the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exits = ::testing::ExitedWithCode(255);

    // Restore reports a surface created in another mode, so a lost surface cannot be recovered and
    // frame() ends the program.
    EXPECT_EXIT(
        {
            TestPlatform tp(Mode::FullScreen);
            tp.display().restoreResult = static_cast<int32_t>(0x8876024BU);
            KorDX* dx = tp.device();
            tp.display().loseSurfaceAtNextPresent();
            dx->frame();
        },
        exits,
        literal("KorDX Error: Function KorDX::frame() failed with error: 'Cannot restore all "
                "surfaces', error code: -2005532085 (This surface cannot be restored because it "
                "was created in a different mode.)"));

    // Refusing the 640x480x16 mode ends construction in full screen.
    EXPECT_EXIT(
        {
            TestPlatform tp(Mode::FullScreen);
            tp.display().modeResult = static_cast<int32_t>(0x88760078U);
            tp.device();
        },
        exits,
        literal("Function KorDX::setDisplayMode() failed with error: 'Cannot set video mode "
                "640x480x16', error code: -2005532552 (DirectDraw does not support the requested "
                "mode.)"));

    // A failed display open ends construction; the pattern stops at "(" because this code's
    // description is not checked here.
    EXPECT_EXIT(
        {
            TestPlatform tp;
            tp.display().openResult = static_cast<int32_t>(0x80004005U);
            tp.device();
        },
        exits,
        literal("Function KorDX::KorDX() failed with error: 'Cannot create DirectDraw object', "
                "error code: -2147467259 ("));

    // Removing the platform's keyboard makes startInput unable to create one.
    EXPECT_EXIT(
        {
            TestPlatform tp;
            tp.platform().keyboard.reset();
            tp.device()->startInput(KorInput::kKeyboard);
        },
        exits,
        literal("Function Input::Input() failed with error: 'Cannot create keyboard device'"));

    // The default test platform gives no mouse, so asking for one ends the program.
    EXPECT_EXIT(
        {
            TestPlatform tp;
            tp.device()->startInput(KorInput::kKeyboard | KorInput::kMouse);
        },
        exits, literal("Function Input::Input() failed with error: 'Cannot create mouse device'"));
}
