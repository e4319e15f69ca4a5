/*
 * Tests the Win32 generic message window and progress window. A timed notice is checked through a
 * Clock whose sleep records the window's state, so the check happens while the call is still
 * waiting. A confirmation returns at once and closes only when the box is ticked and OK is
 * clicked. A passing notice closes itself by its own timer once messages are pumped. The progress
 * tests cover the form's layout, its texts, the percentage shown for each range and the form's
 * lifetime. GaugeRange is also tested on its own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "ui/win32/generic_message.h"
#include "ui/win32/progress_window.h"
#include "support/fake_clock.h"
#include "ui/win32/test_support.h"

namespace velmora {
namespace {

using win32::windowText;

// Callers treat a null result as meaning no message window is open.
HWND openGenericMessage() { return test::findOwnWindow(L"VelmoraMensagemGenerica", L"Aviso do Sistema"); }

// One snapshot of the window, taken on the first sleep while the window is up. The visibility
// flags start true, so a snapshot that was never taken fails the tests' EXPECT_FALSE checks.
struct SeenNotice {
    HWND window = nullptr;
    SIZE outer{};
    std::wstring text;
    bool checkBoxVisible = true;
    bool okVisible = true;
    // Compared with the total number of sleeps, this proves the window stayed up through every
    // step of the wait.
    int sleepsWhileShown = 0;
};

// Looks at the window from inside the caller's wait, where it must be up.
class WatchingClock final : public Clock {
public:
    explicit WatchingClock(SeenNotice& seen) : seen_(seen) {}
    DateTime now() const override { return inner.now(); }
    // Every sleep looks for the window before it forwards the duration, so the inner clock still
    // records each step.
    void sleep(std::chrono::milliseconds duration) override {
        if (HWND window = openGenericMessage()) {
            ++seen_.sleepsWhileShown;
            // Only the first sighting is recorded; later sleeps only add to the count.
            if (seen_.window == nullptr) {
                seen_.window = window;
                seen_.outer = test::outerSizeOf(window);
                seen_.text = windowText(GetDlgItem(window, kGenericMessageLabel));
                seen_.checkBoxVisible = IsWindowVisible(GetDlgItem(window, kGenericMessageCheckBox));
                seen_.okVisible = IsWindowVisible(GetDlgItem(window, kGenericMessageOkButton));
            }
        }
        inner.sleep(duration);
    }

    // Public so that the test can sum the durations the inner clock recorded.
    test::FakeClock inner;

private:
    SeenNotice& seen_;
};

TEST(Win32GenericMessage, ANoticeShowsOnlyItsTextForFiveSecondsAndCloses) {
    SeenNotice seen;
    WatchingClock clock(seen);
    // With the flags false, true the call is the timed notice: it returns only after sleeping
    // through the clock.
    showWin32GenericMessageWindow("O aplicativo C:\\velmora\\velmoraMonitorPublicacao.exe já está sendo executado "
                                  "em outra sessão de trabalho.",
                                  false, true, clock);

    // The total must be 5000 ms, however many steps the wait is split into.
    const auto waited = std::accumulate(clock.inner.sleeps.begin(), clock.inner.sleeps.end(),
                                        std::chrono::milliseconds{0});
    EXPECT_EQ(waited, std::chrono::milliseconds{5000});
    ASSERT_NE(seen.window, nullptr);
    EXPECT_EQ(seen.sleepsWhileShown, static_cast<int>(clock.inner.sleeps.size()));  // up for the whole wait
    EXPECT_EQ(seen.outer.cx, 540);
    EXPECT_EQ(seen.outer.cy, 80);
    EXPECT_EQ(seen.text, L"O aplicativo C:\\velmora\\velmoraMonitorPublicacao.exe já está sendo executado em outra "
                         L"sessão de trabalho.");
    EXPECT_FALSE(seen.checkBoxVisible);
    EXPECT_FALSE(seen.okVisible);
    // The window handle is already destroyed by the time the call has returned.
    EXPECT_FALSE(IsWindow(seen.window));  // closed when the call returned
}

TEST(Win32GenericMessage, AConfirmationReturnsAtOnceAndClosesOnlyByTheTickedBoxAndOk) {
    test::FakeClock clock;
    // With the flags true, false the call shows a confirmation, which returns without a single
    // sleep.
    showWin32GenericMessageWindow("Há uma nova versão.", true, false, clock);
    EXPECT_TRUE(clock.sleeps.empty());

    HWND window = openGenericMessage();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(test::outerSizeOf(window).cx, 540);
    EXPECT_EQ(test::outerSizeOf(window).cy, 200);
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU);  // no close box
    HWND checkBox = GetDlgItem(window, kGenericMessageCheckBox);
    HWND ok = GetDlgItem(window, kGenericMessageOkButton);
    EXPECT_EQ(windowText(checkBox), L"Estou ciente destas informações.");
    EXPECT_TRUE(IsWindowVisible(checkBox));
    EXPECT_TRUE(IsWindowVisible(ok));
    EXPECT_FALSE(IsWindowEnabled(ok));

    // WM_CLOSE leaves the window alive: only a ticked box and then OK close it.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));

    // Each click toggles the box, and OK's enabled state follows the tick. After the third click
    // the box is ticked, so OK is enabled and closes the window.
    SendMessageW(checkBox, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(ok));
    SendMessageW(checkBox, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(ok));
    SendMessageW(checkBox, BM_CLICK, 0, 0);
    SendMessageW(ok, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

// What start-up tells and goes on after: the call returns at once, and the window's own timer closes it while the
// message loop runs.
TEST(Win32GenericMessage, APassingNoticeReturnsAtOnceAndClosesItselfLater) {
    showPassingWin32GenericMessageWindow("Não foi encontrado o velmora Atualizador no Servidor.",
                                         std::chrono::milliseconds(200));
    HWND window = openGenericMessage();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(windowText(GetDlgItem(window, kGenericMessageLabel)), L"Não foi encontrado o velmora Atualizador no Servidor.");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, kGenericMessageOkButton)));

    // The window's timer is delivered only through dispatched messages, so this loop drains the
    // thread's queue. It sleeps 10 ms between passes rather than spinning.
    const ULONGLONG bound = GetTickCount64() + 30000;  // only keeps a broken build from hanging
    while (IsWindow(window) && GetTickCount64() < bound) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
    EXPECT_FALSE(IsWindow(window));
}

class Win32ProgressWindowTest : public ::testing::Test {
protected:
    // Opens the form and returns its handle, which is null once the form is closed.
    HWND openForm() {
        progressWindow.openProgress();
        return progressWindow.progressForm();
    }
    // Reads the position of the progress bar control, which holds the percentage (1 of 0..3 reads
    // 33), not the raw progress.
    int shownPercent() const {
        return static_cast<int>(
            SendMessageW(GetDlgItem(progressWindow.progressForm(), kProgressGauge), PBM_GETPOS, 0, 0));
    }

    Win32ProgressWindow progressWindow;
};

TEST_F(Win32ProgressWindowTest, TheWindowIsLaidOutAsDesignedAndCentred) {
    HWND form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(IsWindowVisible(form));
    // Before any run starts, the form's caption is its design name.
    EXPECT_EQ(windowText(form), L"frmProgressoGeral");
    const SIZE client = test::clientSizeOf(form);
    EXPECT_EQ(client.cx, 330);
    EXPECT_EQ(client.cy, 96);
    const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    // childBounds puts the width and height in right and bottom. The lambda repacks all four
    // values so one expectation compares them.
    const auto bounds = [form](int id) {
        const RECT box = test::childBounds(GetDlgItem(form, id));  // left, top, width, height
        return std::vector<LONG>{box.left, box.top, box.right, box.bottom};
    };
    EXPECT_EQ(bounds(kProgressTitle), (std::vector<LONG>{18, 16, 297, 13}));
    EXPECT_EQ(bounds(kProgressGauge), (std::vector<LONG>{18, 38, 297, 20}));
    EXPECT_EQ(bounds(kProgressFooter), (std::vector<LONG>{18, 72, 297, 13}));
    EXPECT_EQ(shownPercent(), 0);

    RECT outer{};
    GetWindowRect(form, &outer);
    // A window is centred when left plus right equals the screen width. For example, a 346-pixel
    // window on a 1920-pixel screen spans 787..1133, and 787 + 1133 = 1920. Up to 2 pixels of
    // rounding are allowed.
    EXPECT_LE(std::abs(outer.left + outer.right - GetSystemMetrics(SM_CXSCREEN)), 2);
    EXPECT_LE(std::abs(outer.top + outer.bottom - GetSystemMetrics(SM_CYSCREEN)), 2);
}

TEST_F(Win32ProgressWindowTest, StartingARunSetsTheTextsAndAdvancingStopsAtTheMaximum) {
    HWND form = openForm();
    // The arguments are the caption, the title line, the footer and the range 0..3.
    progressWindow.startProgress("Aguarde ...", "Gerando a planilha... ...", "Aguarde o processamento...", 0, 3);
    EXPECT_EQ(windowText(form), L"Aguarde ...");
    EXPECT_EQ(windowText(GetDlgItem(form, kProgressTitle)), L"Gerando a planilha... ...");
    EXPECT_EQ(windowText(GetDlgItem(form, kProgressFooter)), L"Aguarde o processamento...");
    EXPECT_EQ(shownPercent(), 0);

    // One step of three is 33.3 percent, truncated to 33.
    progressWindow.advanceProgress();
    EXPECT_EQ(shownPercent(), 33);
    // Four more steps would take the progress to 5, but it is clamped at the maximum of 3, which
    // shows 100.
    for (int i = 0; i < 4; ++i) {
        progressWindow.advanceProgress();
    }
    EXPECT_EQ(progressWindow.gauge().progress(), 3);
    EXPECT_EQ(shownPercent(), 100);
}

TEST_F(Win32ProgressWindowTest, ASecondRangeStartsFromZeroWhateverTheFirstWas) {
    openForm();
    progressWindow.startProgress("Aguarde ...", "Obtendo dados do relatório... ...", "Aguarde o processamento...",
                                 0, 7);
    for (int i = 0; i < 7; ++i) {
        progressWindow.advanceProgress();
    }
    EXPECT_EQ(shownPercent(), 100);
    // A new range resets the progress to 0, even though the previous range had reached its maximum
    // of 7.
    progressWindow.startProgress("Aguarde ...", "Gerando a planilha... ...", "Aguarde o processamento...", 0, 2);
    EXPECT_EQ(progressWindow.gauge().progress(), 0);
    EXPECT_EQ(progressWindow.gauge().maxValue(), 2);
    EXPECT_EQ(shownPercent(), 0);
    progressWindow.advanceProgress();
    EXPECT_EQ(shownPercent(), 50);

    // A range of 0..0 has no width, so advancing still shows 0 percent.
    progressWindow.startProgress("Aguarde ...", "Gerando a planilha... ...", "Aguarde o processamento...", 0, 0);
    progressWindow.advanceProgress();
    EXPECT_EQ(shownPercent(), 0);  // a run without rows

    // The minimum of 10 raises the progress from 0 to 10, which is 0 percent of 10..20.
    progressWindow.startProgress("Aguarde ...", "Gerando a planilha... ...", "Aguarde o processamento...", 10, 20);
    EXPECT_EQ(progressWindow.gauge().minValue(), 10);
    EXPECT_EQ(progressWindow.gauge().progress(), 10);  // pulled into the range
    EXPECT_EQ(shownPercent(), 0);
}

// The expected values follow (progress - minimum) * 100 / (maximum - minimum), truncated. For
// example, 3 of 0..7 is 300/7 = 42.8, shown as 42. Progress outside the range is clamped first: 5
// of 0..3 becomes 3 (100), and 4 of 10..20 becomes 10 (0). An empty range gives 0. The last two
// cases only come out right without overflow: 0 of INT_MIN..INT_MAX is 2^31 * 100 / (2^32 - 1),
// which is 50.
TEST(Win32GaugeRange, ThePercentageIsTruncatedAndTheProgressClamped) {
    struct Case {
        int minimum;
        int maximum;
        long long progress;
        int expectedProgress;
        int expectedPercent;
    };
    const std::vector<Case> cases = {
        {0, 7, 3, 3, 42},          {0, 3, 2, 2, 66}, {10, 20, 15, 15, 50}, {0, 3, 5, 3, 100},
        {10, 20, 4, 10, 0},        {0, 0, 0, 0, 0},  {5, 5, 9, 5, 0},      {0, INT_MAX, INT_MAX - 1, INT_MAX - 1, 99},
        {INT_MIN, INT_MAX, 0, 0, 50},
    };
    for (const Case& c : cases) {
        GaugeRange gauge;
        gauge.setMaxValue(c.maximum);
        gauge.setMinValue(c.minimum);
        gauge.setProgress(c.progress);
        const std::string label =
            std::to_string(c.progress) + " of " + std::to_string(c.minimum) + ".." + std::to_string(c.maximum);
        EXPECT_EQ(gauge.progress(), c.expectedProgress) << label;
        EXPECT_EQ(gauge.percentDone(), c.expectedPercent) << label;
    }
}

TEST_F(Win32ProgressWindowTest, TheCloseBoxEndsTheWindowAndTheRunGoesOnUndisturbed) {
    HWND form = openForm();
    progressWindow.startProgress("Aguarde ...", "Gerando a planilha... ...", "Aguarde o processamento...", 0, 5);
    // The close box destroys the form and clears the handle that progressForm returns.
    SendMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
    EXPECT_FALSE(IsWindow(form));
    EXPECT_EQ(progressWindow.progressForm(), nullptr);

    // A run may go on advancing, restarting and closing after its form is gone. A later open then
    // creates a visible form again.
    progressWindow.advanceProgress();
    progressWindow.startProgress("Aguarde ...", "Gerando a planilha... ...", "Aguarde o processamento...", 0, 5);
    progressWindow.closeProgress();

    HWND again = openForm();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(IsWindowVisible(again));
}

TEST_F(Win32ProgressWindowTest, OnlyOneWindowIsOpenAndItGoesWithItsOwner) {
    HWND first = openForm();
    // A second open replaces the first form, so the first handle is destroyed.
    HWND second = openForm();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(second));
    HWND third = nullptr;
    {
        // Each Win32ProgressWindow owns its form, which is destroyed when the object leaves scope.
        Win32ProgressWindow other;
        other.openProgress();
        third = other.progressForm();
        EXPECT_TRUE(IsWindow(third));
    }
    EXPECT_FALSE(IsWindow(third));
    progressWindow.closeProgress();
    EXPECT_FALSE(IsWindow(second));
}

}  // namespace
}  // namespace velmora
