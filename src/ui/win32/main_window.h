#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui/win32/support.h"  // windows.h before shellapi.h

#include <shellapi.h>

#include "monitor/monitor_ui.h"
#include "monitor/window_events.h"

namespace velmora {

class Clock;

namespace win32 {

// A SetTimer timer of one window, stopped when it goes.
class WindowTimer {
public:
    WindowTimer(UINT_PTR id, UINT intervalMs) : id_(id), intervalMs_(intervalMs) {}
    ~WindowTimer() { stop(); }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // Starting a running timer starts its interval again.
    void start(HWND window);
    void stop();
    bool active() const { return window_ != nullptr; }

private:
    UINT_PTR id_;
    UINT intervalMs_;
    HWND window_ = nullptr;
};

// The icon in the notification area, taken away when it goes.
class TrayIcon {
public:
    TrayIcon() = default;
    ~TrayIcon() { remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // False when there is no notification area (yet).
    bool add(HWND window, UINT callbackMessage, HICON icon, const std::wstring& tip);
    // After the notification area started again, its icons are gone.
    bool addAgain();
    void remove();
    bool shown() const { return shown_; }
    // Added, or at least tried, and not removed since.
    bool wanted() const { return requested_; }

private:
    NOTIFYICONDATAW data_{};
    bool requested_ = false;
    bool shown_ = false;
};

}  // namespace win32

// The main window on the Win32 API: the window, its tray icon and its timers. It only draws and forwards events to
// the monitor. Everything runs on the thread that created it.
class Win32MainWindow final : public MonitorUi {
public:
    // Child control and menu item ids.
    enum Control : int {
        reportsGroup = 100,
        reportsGrid,
        processingCaption,
        processingLabel,
        observationCaption,
        observationLabel,
        versionLabel,
        activeSinceLabel,
        statusCaption,
        statusLabel,
        remindersNowButton,
        publishNowButton,
        hideButton,
        bevelBelowGrid,
        bevelBelowLabels,
        bevelAboveButtons,
        openMenuItem = 200,
        quitMenuItem,
    };
    static constexpr UINT kTrayCallbackMessage = WM_USER + 1;
    static constexpr UINT_PTR kCycleTimerId = 1;
    static constexpr UINT_PTR kDisconnectTimerId = 2;
    static constexpr UINT_PTR kTrayRetryTimerId = 3;
    static constexpr UINT kEndRequestMessage = WM_APP + 3;
    static constexpr UINT kRunPostedMessage = WM_APP + 4;

    explicit Win32MainWindow(Clock& clock);
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    // Events go to this monitor from now on.
    void attach(WindowEvents& monitor) { monitor_ = &monitor; }
    // Run by the service control manager, with nobody to see or click: the window stays hidden without a tray icon,
    // boxes and notices are not shown (their texts go to the journal), the session's end is the manager's to tell.
    void setUnattended(bool unattended) { unattended_ = unattended; }
    // A request to end from another thread (the service's stop, the system's shutdown), handed to `onEndRequest` on
    // this window's thread with the timers already off: no tick may start new work on the way out.
    void setEndRequestHandler(std::function<void(bool systemShutdown)> onEndRequest) {
        onEndRequest_ = std::move(onEndRequest);
    }
    void postEndRequest(bool systemShutdown) const {
        PostMessageW(window_.get(), kEndRequestMessage, systemShutdown ? 1 : 0, 0);
    }

    // Runs `call` on this window's thread, later; from any thread.
    void post(std::function<void()> call);

    // Runs until quitMessageLoop (or any PostQuitMessage of this thread), also one that came before the loop
    // started; returns the exit code given. An exception thrown by an event handler comes out of here.
    int runMessageLoop();
    void quitMessageLoop(int exitCode = 0) { PostQuitMessage(exitCode); }

    HWND handle() const { return window_.get(); }
    HMENU trayMenu() const { return trayMenu_.get(); }
    // The tip over the grid that shows a last outcome whole.
    HWND outcomeTips() const { return tips_.get(); }
    bool trayIconShown() const { return trayIcon_.shown(); }
    bool trayIconRetrying() const { return trayRetry_.active(); }

    void showTrayIcon() override;
    void showWindow() override;
    void hideWindow() override;
    void setVersionText(const std::string& text) override;
    void setActiveSinceText(const std::string& text) override;
    void setStatusWord(const std::string& text) override;
    void setProcessingText(const std::string& text) override;
    void setObservationText(const std::string& text) override;
    void processPendingEvents() override;
    void showMessageBox(const std::string& title, const std::string& text, MessageIcon icon) override;
    void showGenericMessage(const std::string& text, bool confirmation, bool closeByItself) override;
    void showClosingNotice(const std::string& text, std::chrono::seconds shownFor) override;
    void showPassingNotice(const std::string& text, std::chrono::seconds shownFor) override;
    void setCycleTimerActive(bool active) override;
    void setDisconnectTimerActive(bool active) override;
    void showReports(const std::vector<ReportRow>& rows) override;
    int selectedReportId() const override;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void buildLayout(HWND window);
    void buildGrid(HWND window);
    void placeControls(HWND window, int width, int height);
    void fillLastColumn();
    void buildOutcomeTips(HWND window);
    static LRESULT CALLBACK gridProc(HWND grid, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    void pointAt(POINT inGrid);
    void buildTrayMenu();
    void onCommand(int id);
    void onTrayEvent(HWND window, LPARAM mouseEvent);
    void retryTrayIconUnless(bool added);
    void stopTimers();
    void endSession();
    void onGridChange(const NMLISTVIEW& change);
    void restoreSelection();
    void selectRow(int row);
    void noteShown(HWND window);
    void setLabel(int id, const std::string& text);
    void fire(void (WindowEvents::*handler)());
    void dispatch(MSG& message);
    void rethrowHandlerFailure();

    Clock& clock_;
    WindowEvents* monitor_ = nullptr;
    std::function<void(bool)> onEndRequest_;
    win32::UniqueFont font_;
    win32::UniqueFont boldFont_;
    win32::UniqueIcon bigIcon_;
    win32::UniqueIcon smallIcon_;
    win32::UniqueImageList rowHeight_;
    win32::UniqueMenu trayMenu_;
    UINT taskbarCreatedMessage_ = 0;
    // The members above outlive the window; those below go before it.
    win32::UniqueWindow window_;
    win32::WindowTimer cycleTimer_;
    win32::WindowTimer disconnectTimer_;
    win32::WindowTimer trayRetry_;
    win32::TrayIcon trayIcon_;
    win32::UniqueWindow tips_;

    HWND grid_ = nullptr;
    int lastOutcomeTitleWidth_ = 0;
    std::wstring tipText_;  // of the cell under the mouse; empty elsewhere
    HWND focus_ = nullptr;  // the control that had the keyboard when the window was last left
    std::vector<ReportRow> rows_;  // what the grid shows, with the hidden ID and TP_PUBLICACAO
    int currentRow_ = -1;
    bool shown_ = false;
    bool unattended_ = false;
    bool quitReceived_ = false;
    int exitCode_ = 0;
    std::exception_ptr handlerFailure_;
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace velmora
