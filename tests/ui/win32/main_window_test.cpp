/*
 * Drives Win32MainWindow through real window messages and checks what it does in response. The
 * areas covered are its design layout and resizing, the report grid and its tooltips, keeping the
 * current report across refreshes, focus, and the tray icon with its menu and retries. Further
 * tests cover timer routing, session end and unattended end requests, message boxes, and
 * exceptions and quit codes passed out of the message pump. RecordingEvents logs each WindowEvents
 * callback in order, and its optional hooks let a test re-enter the window from inside a handler.
 * Some handlers run only when the thread's queue is pumped, so tests call processPendingEvents
 * before they look at the log.
 */
#include "ui/win32/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "ui/win32/test_support.h"

namespace velmora {
namespace {

using win32::windowText;

// Each callback logs its name before it runs its hook, so calls a hook causes appear after it in
// the log.
class RecordingEvents : public WindowEvents {
public:
    void windowShown() override { calls.push_back("windowShown"); }
    void hideRequested() override { calls.push_back("hideRequested"); }
    void openRequested() override { calls.push_back("openRequested"); }
    void quitRequested() override {
        calls.push_back("quitRequested");
        if (onQuit) {
            onQuit();
        }
    }
    void cycleTimerFired() override {
        calls.push_back("cycleTimerFired");
        if (onCycleTimer) {
            onCycleTimer();
        }
    }
    void disconnectWatchFired() override {
        calls.push_back("disconnectWatchFired");
        if (onDisconnectWatch) {
            onDisconnectWatch();
        }
    }
    void publishNowRequested() override { calls.push_back("publishNowRequested"); }
    void remindersNowRequested() override { calls.push_back("remindersNowRequested"); }

    std::vector<std::string> calls;
    // These hooks are empty unless a test sets them; an empty hook does nothing.
    std::function<void()> onCycleTimer;
    std::function<void()> onDisconnectWatch;
    std::function<void()> onQuit;
};

// The buffer starts zeroed, so a cell the list view writes nothing into reads as empty. Texts
// longer than 255 characters are cut.
std::wstring cellText(HWND grid, int row, int column) {
    wchar_t buffer[256]{};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 256;
    SendMessageW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

// The column count comes from the header control, and only the text of each column is requested.
std::vector<std::wstring> columnTitles(HWND grid) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
    const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    std::vector<std::wstring> titles;
    for (int column = 0; column < count; ++column) {
        wchar_t buffer[128]{};
        LVCOLUMNW definition{};
        definition.mask = LVCF_TEXT;
        definition.pszText = buffer;
        definition.cchTextMax = 128;
        SendMessageW(grid, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&definition));
        titles.emplace_back(buffer);
    }
    return titles;
}

// Searching from -1 with LVNI_SELECTED returns the first selected row, or -1 when no row is
// selected.
int selectedRow(HWND grid) {
    return static_cast<int>(SendMessageW(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Selection and focus change together, as they do on a click. Passing false clears both.
void setSelection(HWND grid, int row, bool selected) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = selected ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    SendMessageW(grid, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

// Report 12 has no last publication and a failed outcome, and report 13 has no outcome yet. The
// ids 11 to 13 are what selectedReportId returns.
std::vector<ReportRow> sampleRows() {
    return {
        {11, "Vendas por Vendedor", "Pasta", "01/12/2026 08:00:00", "10/12/2026 08:00:00", 1, "OK"},
        {12, "Tabela de Preços", "FTP", "", "10/12/2026 09:30:00", 2, "Falhou: 530 Login incorrect."},
        {13, "Comissões (Gestão)", "Pasta", "09/12/2026 18:00:00", "10/12/2026 18:00:00", 1, ""},
    };
}

class MainWindowTest : public ::testing::Test {
protected:
    // The events are attached before any test sends a message, so no callback is lost.
    MainWindowTest() { window.attach(events); }
    ~MainWindowTest() override {
        MSG message;  // a quit left by a test must not end the next test's message boxes
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    HWND control(int id) const { return GetDlgItem(window.handle(), id); }
    // A real tick of the watch (every 5 s) must not slip into a test that lists the handlers called.
    void stopTheWatch() { window.setDisconnectTimerActive(false); }
    // The grid's first five columns are the ones shown; the id and the publication type code have
    // no column.
    HWND grid() const { return control(Win32MainWindow::reportsGrid); }
    int columnWidth(int column) const {
        return static_cast<int>(SendMessageW(grid(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    }
    int textWidth(const wchar_t* text) const {
        return static_cast<int>(SendMessageW(grid(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
    }
    // With room kept for a vertical scroll bar.
    void expectColumnsFit() const {
        // The widths of the five columns must leave room for a vertical scroll bar inside the
        // grid's client width.
        int total = 0;
        for (int column = 0; column < 5; ++column) {
            total += columnWidth(column);
        }
        EXPECT_LE(total + GetSystemMetrics(SM_CXVSCROLL), test::clientSizeOf(grid()).cx);
    }
    void expectDesignLayout(int width, int height) const;
    // The tip over the grid after the mouse moved to the middle of a cell.
    std::wstring tipOver(int row, int column) const {
        RECT cell{};
        // LVM_GETSUBITEMRECT takes the sub-item index in top and the part wanted in left, and
        // writes the cell's rectangle in their place.
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        SendMessageW(grid(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        // Moving the mouse to the cell's centre lets the window set the tip for that cell. The tip
        // is then read back as the tool whose id is the grid's handle.
        SendMessageW(grid(), WM_MOUSEMOVE, 0, MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        wchar_t buffer[256]{};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = window.handle();
        tool.uId = reinterpret_cast<UINT_PTR>(grid());
        tool.lpszText = buffer;
        SendMessageW(window.outcomeTips(), TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&tool));
        return buffer;
    }

    test::FakeClock clock;
    RecordingEvents events;
    Win32MainWindow window{clock};
};

// Expected values are {left, top, width, height}, matching childBounds. The name labels each
// failure.
void expectBounds(HWND child, RECT expected, const char* name) {
    const RECT bounds = test::childBounds(child);
    EXPECT_EQ(bounds.left, expected.left) << name;
    EXPECT_EQ(bounds.top, expected.top) << name;
    EXPECT_EQ(bounds.right, expected.right) << name << " width";
    EXPECT_EQ(bounds.bottom, expected.bottom) << name << " height";
}

// The form's layout, stretched to a client area of this size: the grid takes the room, what lies below it stays at the
// bottom, the buttons on the right.
void MainWindowTest::expectDesignLayout(int width, int height) const {
    // dx and dy are how far the client area is larger than the 656 x 365 form. At 900 x 365, dx is
    // 244 and dy is 0: the grid is 623 + 244 = 867 wide, and the version label moves to 215 + 122
    // = 337.
    const int dx = width - 656;
    const int dy = height - 365;
    expectBounds(control(Win32MainWindow::reportsGroup), {8, 4, 641 + dx, 202 + dy}, "reportsGroup");
    expectBounds(grid(), {17, 26, 623 + dx, 172 + dy}, "reportsGrid");
    expectBounds(control(Win32MainWindow::versionLabel), {215 + dx / 2, 270 + dy, 225, 16}, "versionLabel");
    // The status label keeps its left edge and moves only down. The buttons follow the right edge.
    expectBounds(control(Win32MainWindow::statusLabel), {74, 332 + dy, 170, 16}, "statusLabel");
    expectBounds(control(Win32MainWindow::observationLabel), {96, 240 + dy, 550 + dx, 16}, "observationLabel");
    expectBounds(control(Win32MainWindow::remindersNowButton), {330 + dx, 324 + dy, 100, 30}, "remindersNowButton");
    expectBounds(control(Win32MainWindow::publishNowButton), {438 + dx, 324 + dy, 100, 30}, "publishNowButton");
    expectBounds(control(Win32MainWindow::hideButton), {546 + dx, 324 + dy, 100, 30}, "hideButton");
    expectBounds(control(Win32MainWindow::bevelAboveButtons), {8, 312 + dy, 641 + dx, 2}, "bevelAboveButtons");
}

TEST_F(MainWindowTest, TheWindowIsLaidOutAsDesignedAndStartsHidden) {
    HWND main = window.handle();
    EXPECT_EQ(windowText(main), L"velmora Monitor Publicação");
    EXPECT_FALSE(IsWindowVisible(main));
    const SIZE client = test::clientSizeOf(main);
    // The form's 656 x 365, opened wider for the last outcome, and resizable.
    EXPECT_EQ(client.cx, 900);
    EXPECT_EQ(client.cy, 365);
    const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_THICKFRAME);

    RECT work{};
    // The work area leaves out the taskbar. The window's midpoint must match the work area's
    // within 2 pixels.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer{};
    GetWindowRect(main, &outer);
    EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 2);
    EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 2);

    expectDesignLayout(900, 365);

    EXPECT_EQ(windowText(control(Win32MainWindow::reportsGroup)), L"Processos sendo monitorados");
    EXPECT_EQ(windowText(control(Win32MainWindow::processingCaption)), L"Processando:");
    EXPECT_EQ(windowText(control(Win32MainWindow::observationCaption)), L"Observações:");
    EXPECT_EQ(windowText(control(Win32MainWindow::statusCaption)), L"Situação:");
    EXPECT_EQ(windowText(control(Win32MainWindow::versionLabel)), L"VERSÃO:");
    EXPECT_EQ(windowText(control(Win32MainWindow::remindersNowButton)), L"Forçar Email");
    EXPECT_EQ(windowText(control(Win32MainWindow::publishNowButton)), L"Publicar Agora");
    EXPECT_EQ(windowText(control(Win32MainWindow::hideButton)), L"Minimizar");

    // ID and TP_PUBLICACAO are not shown; the last outcome comes after the four columns of the schedule.
    const std::vector<std::wstring> titles{L"Planilha", L"Tipo de Publicação", L"Última Publicação",
                                           L"Próxima Publicação", L"Último resultado"};
    EXPECT_EQ(columnTitles(grid()), titles);
    // Time stamps show whole, and all five columns, a failure's outcome whole in the last, need no sideways
    // scrolling.
    EXPECT_GT(columnWidth(2), textWidth(L"10/12/2026 08:00:00"));
    EXPECT_GT(columnWidth(3), textWidth(L"10/12/2026 08:00:00"));
    // The report name column starts at least 200 wide, whatever its text.
    EXPECT_GE(columnWidth(0), 200);
    EXPECT_GT(columnWidth(4), textWidth(L"Falhou: 530 Login incorrect."));
    expectColumnsFit();
    const LRESULT extended = SendMessageW(grid(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    // Both full-row selection and single selection must be on, so that a row stands for one
    // report.
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(GetWindowLongPtrW(grid(), GWL_STYLE) & LVS_SINGLESEL);
}

TEST_F(MainWindowTest, ResizedTheLayoutFollowsAndTheLastOutcomeTakesWhatIsLeft) {
    HWND main = window.handle();
    const int lastOutcome = columnWidth(4);
    const auto resizeClient = [&](int width, int height) {
        RECT frame{0, 0, width, height};
        // AdjustWindowRectEx turns the client size into the outer size for the window's style with
        // no menu. The client area then comes out exactly as asked, unless the minimum size stops
        // it.
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE)), FALSE, 0);
        SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };

    resizeClient(1000, 465);
    expectDesignLayout(1000, 465);
    // The client is now 100 wider than its starting 900, and the outcome column takes all of it.
    EXPECT_EQ(columnWidth(4), lastOutcome + 100);
    expectColumnsFit();

    // Never smaller than the form.
    resizeClient(300, 200);
    const SIZE client = test::clientSizeOf(main);
    // Asking for 300 x 200 leaves the client at the form's 656 x 365, and the outcome column still
    // fits its title.
    EXPECT_EQ(client.cx, 656);
    EXPECT_EQ(client.cy, 365);
    expectDesignLayout(656, 365);
    EXPECT_GE(columnWidth(4), textWidth(L"Último resultado"));
}

TEST_F(MainWindowTest, AnOutcomeShowsWholeInATipOverItsCellOnly) {
    window.showReports(sampleRows());
    // Only outcome cells carry a tip: a name cell has none, and neither does an empty outcome.
    EXPECT_EQ(tipOver(1, 4), L"Falhou: 530 Login incorrect.");
    EXPECT_EQ(tipOver(0, 4), L"OK");
    EXPECT_EQ(tipOver(1, 0), L"");
    EXPECT_EQ(tipOver(2, 4), L"") << "no outcome yet";
}

TEST_F(MainWindowTest, LabelsTakeUtf8Text) {
    // The setters take UTF-8, and the labels must show the accented letters as wide text.
    window.setStatusWord("DORMINDO");
    window.setProcessingText("Comissões (Gestão)");
    window.setObservationText("Não foi possível acessar a pasta Dados no Servidor.");
    window.setVersionText("Versão: 10/12/2026 09:30");
    window.setActiveSinceText("Ativo desde: 10/12/2026 09:31:02");
    EXPECT_EQ(windowText(control(Win32MainWindow::statusLabel)), L"DORMINDO");
    EXPECT_EQ(windowText(control(Win32MainWindow::processingLabel)), L"Comissões (Gestão)");
    EXPECT_EQ(windowText(control(Win32MainWindow::observationLabel)),
              L"Não foi possível acessar a pasta Dados no Servidor.");
    EXPECT_EQ(windowText(control(Win32MainWindow::versionLabel)), L"Versão: 10/12/2026 09:30");
    EXPECT_EQ(windowText(control(Win32MainWindow::activeSinceLabel)), L"Ativo desde: 10/12/2026 09:31:02");
}

TEST_F(MainWindowTest, TheGridShowsTheRowsAndKeepsTheCurrentReportAcrossRefreshes) {
    // With no rows there is no current report, which reads as id 0.
    EXPECT_EQ(window.selectedReportId(), 0);
    window.showReports(sampleRows());
    ASSERT_EQ(SendMessageW(grid(), LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(cellText(grid(), 2, 0), L"Comissões (Gestão)");
    EXPECT_EQ(cellText(grid(), 2, 1), L"Pasta");
    EXPECT_EQ(cellText(grid(), 2, 2), L"09/12/2026 18:00:00");
    EXPECT_EQ(cellText(grid(), 2, 3), L"10/12/2026 18:00:00");
    EXPECT_EQ(cellText(grid(), 1, 2), L"");
    EXPECT_EQ(cellText(grid(), 0, 4), L"OK");
    EXPECT_EQ(cellText(grid(), 1, 4), L"Falhou: 530 Login incorrect.");
    // The first fill selects the first row.
    EXPECT_EQ(selectedRow(grid()), 0);
    EXPECT_EQ(window.selectedReportId(), 11);

    setSelection(grid(), 2, true);  // as a click on the third row
    EXPECT_EQ(window.selectedReportId(), 13);

    // The report stays current when it moved, and the list shrinks and grows with the rows.
    std::vector<ReportRow> moved{sampleRows()[2], sampleRows()[0]};
    // Report 13 moved to index 0 and is still the current report, so the selection follows the
    // report's id, not its row index.
    window.showReports(moved);
    ASSERT_EQ(SendMessageW(grid(), LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(cellText(grid(), 0, 0), L"Comissões (Gestão)");
    EXPECT_EQ(selectedRow(grid()), 0);
    EXPECT_EQ(window.selectedReportId(), 13);

    // Report 13 is gone, so the selection falls back to the first row, which is report 12.
    window.showReports({sampleRows()[1], sampleRows()[0], ReportRow{14, "Estoque", "FTP", "", "", 2, ""}});
    ASSERT_EQ(SendMessageW(grid(), LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(cellText(grid(), 2, 0), L"Estoque");
    EXPECT_EQ(selectedRow(grid()), 0);  // the current report is gone: the first row
    EXPECT_EQ(window.selectedReportId(), 12);

    // An empty list leaves no selection and id 0.
    window.showReports({});
    EXPECT_EQ(SendMessageW(grid(), LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(window.selectedReportId(), 0);
}

TEST_F(MainWindowTest, AClickBesideTheRowsLeavesTheCurrentRowSelected) {
    window.showWindow();
    window.showReports(sampleRows());
    setSelection(grid(), 1, true);
    window.processPendingEvents();

    RECT last{};
    last.left = LVIR_BOUNDS;
    SendMessageW(grid(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&last));
    // This point is 20 pixels below the last row, in the grid's empty area. The current row must
    // stay selected rather than being cleared.
    const LPARAM below = MAKELPARAM(20, last.bottom + 20);
    // SendMessageW below blocks in the list view's drag check until this button-up is taken from
    // the queue.
    PostMessageW(grid(), WM_LBUTTONUP, 0, below);  // there already when the list view looks for a drag
    SendMessageW(grid(), WM_LBUTTONDOWN, MK_LBUTTON, below);
    window.processPendingEvents();

    EXPECT_EQ(selectedRow(grid()), 1);
    EXPECT_EQ(window.selectedReportId(), 12);
}

TEST_F(MainWindowTest, ShowingRunsFormShowAndMinimisingOrClosingOnlyHides) {
    stopTheWatch();
    window.showTrayIcon();
    HWND main = window.handle();
    // Which state counts as hidden depends on whether the tray icon was actually shown.
    const auto hidden = [&] {
        // Without a notification area the window stays minimised instead, so that it can still be opened.
        return window.trayIconShown() ? !IsWindowVisible(main) : (IsWindowVisible(main) && IsIconic(main));
    };

    window.showWindow();
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(events.calls, std::vector<std::string>{"windowShown"});

    // Minimising does not leave an icon on the taskbar: it hides the window, or leaves it
    // minimised when there is no tray.
    SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(hidden());

    window.showWindow();
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(IsIconic(main));
    // WM_CLOSE only hides the window: it is not destroyed and quitRequested is not logged.
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(hidden());
    window.processPendingEvents();
    EXPECT_EQ(events.calls, (std::vector<std::string>{"windowShown", "windowShown"}));
}

TEST_F(MainWindowTest, ButtonsReachTheirHandlers) {
    stopTheWatch();
    window.showWindow();
    events.calls.clear();
    // The clicks are sent one by one, and the handlers must be called in the same order.
    // processPendingEvents runs any part that was queued.
    SendMessageW(control(Win32MainWindow::remindersNowButton), BM_CLICK, 0, 0);
    SendMessageW(control(Win32MainWindow::publishNowButton), BM_CLICK, 0, 0);
    SendMessageW(control(Win32MainWindow::hideButton), BM_CLICK, 0, 0);
    window.processPendingEvents();
    EXPECT_EQ(events.calls, (std::vector<std::string>{"remindersNowRequested", "publishNowRequested",
                                                       "hideRequested"}));
}

TEST_F(MainWindowTest, TheKeyboardStartsOnTheGridAndTabMovesItToTheButtons) {
    window.showWindow();
    // Showing the window puts keyboard focus on the grid.
    EXPECT_EQ(GetFocus(), grid());
    PostMessageW(grid(), WM_KEYDOWN, VK_TAB, 0);
    window.processPendingEvents();
    EXPECT_EQ(GetFocus(), control(Win32MainWindow::remindersNowButton));
    // Two more tabs move from the reminders button through publish to hide.
    for (int press = 0; press < 2; ++press) {
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        window.processPendingEvents();
    }
    EXPECT_EQ(GetFocus(), control(Win32MainWindow::hideButton));
    // Focus is remembered across deactivation: after the window is active again, focus is back on
    // the hide button.
    SendMessageW(window.handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageW(window.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), control(Win32MainWindow::hideButton));  // back where it was
}

TEST_F(MainWindowTest, TheTrayIconOpensOnDoubleClickAndShowsItsMenuOnRightClick) {
    stopTheWatch();
    HMENU menu = window.trayMenu();
    // The menu's three items are open, a separator and quit.
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    wchar_t text[64]{};
    GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&Abrir Monitor Publicação");
    GetMenuStringW(menu, 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&Sair");
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof(separator);
    separator.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(menu, 1, TRUE, &separator);
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);

    HWND main = window.handle();
    // lParam carries the mouse message. A double click opens the window; a single button-down does
    // nothing.
    SendMessageW(main, Win32MainWindow::kTrayCallbackMessage, 0, WM_LBUTTONDBLCLK);
    SendMessageW(main, Win32MainWindow::kTrayCallbackMessage, 0, WM_LBUTTONDOWN);  // ignored
    EXPECT_EQ(events.calls, std::vector<std::string>{"openRequested"});

    bool menuSeen = false;
    {
        // The callback polls for the class used by menu windows, #32768, while the tray handler
        // sits inside the menu's loop. It returns true once it has made the choice, and gaveUp
        // must stay false.
        test::WhileModal choose([&] {
            if (test::findOwnWindow(L"#32768") == nullptr) {
                return false;
            }
            menuSeen = true;
            PostMessageW(main, WM_CHAR, L's', 0);  // the menu's mnemonic for "&Sair"
            return true;
        });
        SendMessageW(main, Win32MainWindow::kTrayCallbackMessage, 0, WM_RBUTTONDOWN);
        EXPECT_FALSE(choose.gaveUp());
    }
    EXPECT_TRUE(menuSeen);
    // The quit choice is handled once pending messages run.
    window.processPendingEvents();
    EXPECT_EQ(events.calls, (std::vector<std::string>{"openRequested", "quitRequested"}));

    events.calls.clear();
    // The menu's open item sent as WM_COMMAND reaches openRequested at once, without pumping.
    SendMessageW(main, WM_COMMAND, Win32MainWindow::openMenuItem, 0);
    EXPECT_EQ(events.calls, std::vector<std::string>{"openRequested"});
}

TEST_F(MainWindowTest, TimerTicksGoToTheirHandlersOnlyWhileTheirTimerRuns) {
    HWND main = window.handle();
    SendMessageW(main, WM_TIMER, Win32MainWindow::kCycleTimerId, 0);  // the cycle timer starts switched off
    window.processPendingEvents();
    EXPECT_TRUE(events.calls.empty());

    window.setCycleTimerActive(true);
    // While the cycle timer runs, its tick calls the handler within SendMessageW itself.
    SendMessageW(main, WM_TIMER, Win32MainWindow::kCycleTimerId, 0);
    EXPECT_EQ(events.calls, std::vector<std::string>{"cycleTimerFired"});

    // The disconnect timer runs from the start; its tick is handed on through the message queue.
    events.calls.clear();
    SendMessageW(main, WM_TIMER, Win32MainWindow::kDisconnectTimerId, 0);
    EXPECT_TRUE(events.calls.empty());
    window.processPendingEvents();
    EXPECT_EQ(events.calls, std::vector<std::string>{"disconnectWatchFired"});

    // A tick still queued when the watch is switched off is dropped.
    events.calls.clear();
    // This tick is handed on to the queue, and the watch is switched off before the queue runs, so
    // the handed-on tick is dropped.
    SendMessageW(main, WM_TIMER, Win32MainWindow::kDisconnectTimerId, 0);
    window.setDisconnectTimerActive(false);
    window.processPendingEvents();
    EXPECT_TRUE(events.calls.empty());
}

TEST_F(MainWindowTest, TheSessionMayEndAtOnceAndItsEndStopsBothTimersBeforeTheMonitorEnds) {
    HWND main = window.handle();
    window.setCycleTimerActive(true);
    // Answering TRUE lets the session end without delay.
    EXPECT_EQ(SendMessageW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(main, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // another program kept the session going
    window.processPendingEvents();
    EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "quitRequested"), 0) << "asking ends nothing";
    events.calls.clear();
    SendMessageW(main, WM_TIMER, Win32MainWindow::kCycleTimerId, 0);
    EXPECT_EQ(events.calls, std::vector<std::string>{"cycleTimerFired"}) << "a session that goes on keeps its cycle";

    // The monitor's end lets pending messages run: neither a tick already queued nor a new one may start work.
    events.onQuit = [&] {
        SendMessageW(main, WM_TIMER, Win32MainWindow::kCycleTimerId, 0);
        SendMessageW(main, WM_TIMER, Win32MainWindow::kDisconnectTimerId, 0);
        window.processPendingEvents();
    };
    SendMessageW(main, WM_TIMER, Win32MainWindow::kDisconnectTimerId, 0);
    events.calls.clear();
    SendMessageW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    window.processPendingEvents();
    EXPECT_EQ(events.calls, std::vector<std::string>{"quitRequested"});
}

// Run as a service: nothing is shown and nothing waits for a click, the session's end is not the service's, and an end
// requested from another thread (the service manager's) stops both timers before its handler runs.
TEST_F(MainWindowTest, UnattendedNothingShowsOrWaitsAndAnEndRequestFromAnotherThreadStopsTheTimersFirst) {
    HWND main = window.handle();
    // Unattended, none of the calls below may show anything or block. A blocking message box would
    // hang the test.
    window.setUnattended(true);
    window.showTrayIcon();
    window.showWindow();
    window.showMessageBox("Aviso do Sistema", "ninguém para clicar", MessageIcon::Error);
    window.showGenericMessage("aviso", false, true);
    window.showClosingNotice("fim", std::chrono::seconds(30));
    EXPECT_FALSE(window.trayIconShown());
    EXPECT_FALSE(IsWindowVisible(main));

    window.setCycleTimerActive(true);
    // In unattended mode a user's logoff must not end the monitor.
    SendMessageW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);  // a user's logoff
    window.processPendingEvents();
    EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "quitRequested"), 0);

    std::vector<bool> requests;
    // The handler receives the systemShutdown flag. The ticks it sends must reach no handler,
    // because both timers were stopped before it ran.
    window.setEndRequestHandler([&](bool systemShutdown) {
        requests.push_back(systemShutdown);
        SendMessageW(main, WM_TIMER, Win32MainWindow::kCycleTimerId, 0);
        SendMessageW(main, WM_TIMER, Win32MainWindow::kDisconnectTimerId, 0);
        window.processPendingEvents();
    });
    events.calls.clear();
    // The request is posted from another thread and that thread is joined. Pumping here then shows
    // the handler ran exactly once, with true.
    std::thread([&] { window.postEndRequest(true); }).join();
    window.processPendingEvents();
    EXPECT_EQ(requests, std::vector<bool>{true});
    EXPECT_TRUE(events.calls.empty()) << ::testing::PrintToString(events.calls);
}

// Right after log-on Explorer may not take the icon yet. A notification area refuses an icon whose window and id
// it holds already, which stands in here for one that is not ready.
TEST_F(MainWindowTest, ATrayIconTheNotificationAreaRefusedIsTriedAgainUntilItIsThere) {
    stopTheWatch();
    HWND main = window.handle();
    // uID is left 0. This takes the window-and-id pair the monitor's icon uses, so the
    // notification area refuses the monitor's add.
    NOTIFYICONDATAW other{};
    other.cbSize = sizeof other;
    other.hWnd = main;
    other.uFlags = NIF_TIP;
    lstrcpyW(other.szTip, L"outro");
    if (!Shell_NotifyIconW(NIM_ADD, &other)) {
        GTEST_SKIP() << "no notification area on this desktop";
    }
    // A refused add leaves no icon and starts the retry timer.
    window.showTrayIcon();
    EXPECT_FALSE(window.trayIconShown());
    EXPECT_TRUE(window.trayIconRetrying());
    SendMessageW(main, WM_TIMER, Win32MainWindow::kTrayRetryTimerId, 0);
    EXPECT_FALSE(window.trayIconShown());
    EXPECT_TRUE(window.trayIconRetrying()) << "still refused: tried again later";

    Shell_NotifyIconW(NIM_DELETE, &other);
    // Once the pair is free again, the next retry tick adds the icon and stops retrying.
    SendMessageW(main, WM_TIMER, Win32MainWindow::kTrayRetryTimerId, 0);
    EXPECT_TRUE(window.trayIconShown());
    EXPECT_FALSE(window.trayIconRetrying());
    SendMessageW(main, WM_TIMER, Win32MainWindow::kTrayRetryTimerId, 0);  // a tick queued before it stopped
    EXPECT_TRUE(window.trayIconShown());

    // Explorer started again: the icon comes back at once, also where the notification area kept it.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    SendMessageW(main, taskbarCreated, 0, 0);
    EXPECT_TRUE(window.trayIconShown());
    EXPECT_FALSE(window.trayIconRetrying());
    Shell_NotifyIconW(NIM_DELETE, &other);  // the same window and id: the monitor's icon
    SendMessageW(main, taskbarCreated, 0, 0);
    EXPECT_TRUE(window.trayIconShown());
    EXPECT_FALSE(window.trayIconRetrying());
}

// #32770 is the dialog class, which message boxes use.
HWND findMessageBox(const wchar_t* title) { return test::findOwnWindow(L"#32770", title); }

struct BoxContents {
    HICON icon = nullptr;
    bool hasText = false;
};

// Walks every child of the box. A visible Static with the SS_ICON style supplies the icon handle,
// and any child whose text equals the message sets hasText. The callback returns TRUE so that the
// walk covers every child.
BoxContents inspectBox(HWND box, const std::wstring& text) {
    BoxContents contents;
    struct Search {
        BoxContents* contents;
        const std::wstring* text;
    } search{&contents, &text};
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            auto* found = reinterpret_cast<Search*>(data);
            const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
            wchar_t className[32]{};
            GetClassNameW(child, className, 32);
            if (std::wstring(className) == L"Static" && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
                found->contents->icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            }
            if (windowText(child) == *found->text) {
                found->contents->hasText = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return contents;
}

TEST_F(MainWindowTest, MessageBoxesHaveTheirIconAndTheWindowAsOwner) {
    struct Case {
        MessageIcon icon;
        WORD systemIcon;  // the icon's resource id; 0 for none
    };
    // IDI_HAND, IDI_EXCLAMATION and IDI_ASTERISK, by number, whichever text width windows.h was set for.
    for (const Case& c : {Case{MessageIcon::Error, 32513}, Case{MessageIcon::Warning, 32515},
                          Case{MessageIcon::Information, 32516}, Case{MessageIcon::None, 0}}) {
        BoxContents contents;
        HWND owner = nullptr;
        {
            // The callback runs while showMessageBox waits in its modal loop. It records the box's
            // contents and owner, then posts IDOK so the call returns.
            test::WhileModal look([&] {
                HWND box = findMessageBox(L"Aviso do Sistema");
                if (box == nullptr) {
                    return false;
                }
                contents = inspectBox(box, L"Não foi possível acessar a pasta Dados no Servidor.");
                owner = GetWindow(box, GW_OWNER);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return true;
            });
            window.showMessageBox("Aviso do Sistema", "Não foi possível acessar a pasta Dados no Servidor.", c.icon);
            EXPECT_FALSE(look.gaveUp());
        }
        // The enum's value labels each failed case.
        const int index = static_cast<int>(c.icon);
        EXPECT_TRUE(contents.hasText) << index;
        EXPECT_EQ(owner, window.handle()) << index;
        if (c.systemIcon != 0) {
            // LoadIconW with no module returns the shared handle of a system icon, so equal
            // handles mean the box shows that stock icon.
            EXPECT_EQ(contents.icon, LoadIconW(nullptr, MAKEINTRESOURCEW(c.systemIcon))) << index;
        } else {
            EXPECT_EQ(contents.icon, nullptr) << index;
        }
    }
}

TEST_F(MainWindowTest, TheWatchKeepsTickingBehindItsOwnMessageBox) {
    window.setDisconnectTimerActive(true);  // its next real tick is 5 s away
    HWND main = window.handle();
    // depth counts the boxes open from inside the handler. A tick that arrives while a box is open
    // is only noted, so a second box is never opened.
    int depth = 0;
    bool tickedBehindTheBox = false;
    events.onDisconnectWatch = [&] {
        if (depth > 0) {
            tickedBehindTheBox = true;
            return;
        }
        ++depth;
        window.showMessageBox("Aviso do Sistema", "Não foi possível acessar a pasta Dados no Servidor.",
                              MessageIcon::Error);
        --depth;
    };
    bool tickSent = false;
    // The first sight of the box posts the next tick, and the callback keeps polling until the
    // handler has seen that tick behind the box. Only then does it post IDOK.
    test::WhileModal drive([&] {
        HWND box = findMessageBox(L"Aviso do Sistema");
        if (box == nullptr) {
            return false;
        }
        if (!tickSent) {
            tickSent = true;
            PostMessageW(main, WM_TIMER, Win32MainWindow::kDisconnectTimerId, 0);  // the next tick, while the box waits
            return false;
        }
        if (!tickedBehindTheBox) {
            return false;
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    // This first tick opens the box inside processPendingEvents, and the call returns only after
    // IDOK.
    PostMessageW(main, WM_TIMER, Win32MainWindow::kDisconnectTimerId, 0);
    window.processPendingEvents();

    EXPECT_FALSE(drive.gaveUp());
    EXPECT_TRUE(tickedBehindTheBox);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"disconnectWatchFired", "disconnectWatchFired"}));
}

TEST_F(MainWindowTest, AnExceptionOfAHandlerComesOutWhereTheMessagesArePumped) {
    // A handler's exception is carried out of the pump that dispatched its message. It is thrown
    // by processPendingEvents and equally by runMessageLoop.
    events.onCycleTimer = [] { throw std::runtime_error("ciclo"); };
    window.setCycleTimerActive(true);
    PostMessageW(window.handle(), WM_TIMER, Win32MainWindow::kCycleTimerId, 0);
    EXPECT_THROW(window.processPendingEvents(), std::runtime_error);
    EXPECT_NO_THROW(window.processPendingEvents());  // thrown once

    PostMessageW(window.handle(), WM_TIMER, Win32MainWindow::kCycleTimerId, 0);
    EXPECT_THROW(window.runMessageLoop(), std::runtime_error);
}

TEST_F(MainWindowTest, TheMessageLoopEndsOnAQuitAskedForBeforeItRan) {
    // A quit asked for before the loop starts still ends the loop, with its exit code of 3.
    window.quitMessageLoop(3);
    EXPECT_EQ(window.runMessageLoop(), 3);
}

TEST_F(MainWindowTest, AQuitTakenByAnEarlyPumpStillEndsTheMessageLoop) {
    // The early pump takes the queued quit, yet the loop that runs later still returns its code of
    // 4.
    window.quitMessageLoop(4);
    window.processPendingEvents();
    EXPECT_EQ(window.runMessageLoop(), 4);
}

}  // namespace
}  // namespace velmora
