#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor_ui.h"

namespace velmora {

class WorkActivity;

// The window as the monitor's threads see it: every call is carried to the window's own thread, so that the
// window stays responsive whatever the work waits on. The work thread waits for a box or a notice to be closed, as
// a person at the screen expects; a stop request ends that wait. Another thread (the flag's watch) never waits for
// one. Calls made on the window's thread itself go straight to the window.
class WindowThreadUi final : public MonitorUi {
public:
    // Runs a function on the window's thread, later.
    using Post = std::function<void(std::function<void()>)>;

    // Made on the window's thread.
    WindowThreadUi(MonitorUi& window, Post post);

    // Calls from the work thread wait for boxes and notices, marked in `activity` as waiting for a person, until
    // `stop` is set. Before the work starts.
    void attachWork(std::thread::id work, WorkActivity& activity, const std::atomic<bool>& stop) {
        workThread_ = work;
        activity_ = &activity;
        stop_ = &stop;
    }
    // The window's thread tells which report was chosen when "Publicar Agora" was clicked.
    void noteSelectedReport(int reportId) { selectedReport_ = reportId; }

    void showTrayIcon() override;
    void showWindow() override;
    void hideWindow() override;
    void setVersionText(const std::string& text) override;
    void setActiveSinceText(const std::string& text) override;
    void setStatusWord(const std::string& text) override;
    void setProcessingText(const std::string& text) override;
    void setObservationText(const std::string& text) override;
    // The window's thread handles its own events; the work has nothing to let through.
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
    bool onWindowThread() const { return std::this_thread::get_id() == windowThread_; }
    void carry(std::function<void()> call);
    // For a box or notice: on the work thread it waits until the window is done with it, a stop is asked, or, for a
    // window that closes by itself, a little past its time (the window's thread may be held by another box meanwhile).
    void carryShown(std::function<void()> call, const std::string& what,
                    std::optional<std::chrono::milliseconds> closesAfter = std::nullopt);

    MonitorUi& window_;
    Post post_;
    WorkActivity* activity_ = nullptr;
    const std::thread::id windowThread_ = std::this_thread::get_id();
    std::thread::id workThread_;
    const std::atomic<bool>* stop_ = nullptr;
    std::atomic<int> selectedReport_{0};
};

}  // namespace velmora
