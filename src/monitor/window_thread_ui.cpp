/*
 * Forwards every window call to the real window's thread: calls made on that thread run at once,
 * others are posted. Boxes and notices from the attached work thread also hold that thread: a
 * posted task marks a shared Completion once the window returns, the work is marked as waiting for
 * a person so the watchdog does not count it as stalled, and the wait checks every 200 ms for
 * completion, a stop request or, for windows that close by themselves, their time plus
 * kCloseMargin. Until attachWork, every call is only carried.
 */
#include "monitor/window_thread_ui.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "monitor/work_activity.h"

namespace velmora {

namespace {

// How much longer than its own time a window that closes by itself is waited for.
constexpr std::chrono::seconds kCloseMargin{5};
// A generic message that closes by itself stays this long.
constexpr std::chrono::seconds kGenericMessageShownFor{5};

// Shared by the posted task and the waiter, so a waiter that gives up early leaves it alive for
// the task to set later.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

}  // namespace

WindowThreadUi::WindowThreadUi(MonitorUi& window, Post post) : window_(window), post_(std::move(post)) {}

void WindowThreadUi::carry(std::function<void()> call) {
    if (onWindowThread()) {
        call();
    } else {
        post_(std::move(call));
    }
}

void WindowThreadUi::carryShown(std::function<void()> call, const std::string& what,
                                std::optional<std::chrono::milliseconds> closesAfter) {
    // Before attachWork, activity_ is null, so nothing waits.
    if (onWindowThread() || std::this_thread::get_id() != workThread_ || activity_ == nullptr) {
        carry(std::move(call));
        return;
    }
    auto completion = std::make_shared<Completion>();
    post_([call = std::move(call), completion] {
        call();
        {
            const std::lock_guard guard(completion->mutex);
            completion->finished = true;
        }
        completion->done.notify_all();
    });
    // Opens a step marked as waiting for a person, which stillFor counts as no stall.
    const auto waiting = activity_->beginWaitingForPerson(what);
    // A closing notice shown for 10 s is given up on 15 s from now; with no closesAfter this time
    // is never checked.
    const auto givenUpAt = std::chrono::steady_clock::now() + closesAfter.value_or(std::chrono::milliseconds(0)) +
                           kCloseMargin;
    std::unique_lock lock(completion->mutex);
    // Waiting in 200 ms slices lets a stop or the deadline be seen within that time.
    while (!completion->done.wait_for(lock, std::chrono::milliseconds(200), [&] { return completion->finished; })) {
        if (stop_ != nullptr && stop_->load()) {
            return;  // the box stays until the program ends, which is now
        }
        if (closesAfter && std::chrono::steady_clock::now() > givenUpAt) {
            return;  // it has closed by now, or is held behind another box: the work goes on either way
        }
    }
}

void WindowThreadUi::showTrayIcon() {
    carry([this] { window_.showTrayIcon(); });
}

void WindowThreadUi::showWindow() {
    carry([this] { window_.showWindow(); });
}

void WindowThreadUi::hideWindow() {
    carry([this] { window_.hideWindow(); });
}

void WindowThreadUi::setVersionText(const std::string& text) {
    carry([this, text] { window_.setVersionText(text); });
}

void WindowThreadUi::setActiveSinceText(const std::string& text) {
    carry([this, text] { window_.setActiveSinceText(text); });
}

void WindowThreadUi::setStatusWord(const std::string& text) {
    carry([this, text] { window_.setStatusWord(text); });
}

void WindowThreadUi::setProcessingText(const std::string& text) {
    carry([this, text] { window_.setProcessingText(text); });
}

void WindowThreadUi::setObservationText(const std::string& text) {
    carry([this, text] { window_.setObservationText(text); });
}

void WindowThreadUi::processPendingEvents() {
    // Off the window's thread this does nothing.
    if (onWindowThread()) {
        window_.processPendingEvents();
    }
}

void WindowThreadUi::showMessageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    carryShown([this, title, text, icon] { window_.showMessageBox(title, text, icon); }, "mensagem: " + text);
}

void WindowThreadUi::showGenericMessage(const std::string& text, bool confirmation, bool closeByItself) {
    carryShown([this, text, confirmation, closeByItself] { window_.showGenericMessage(text, confirmation, closeByItself); },
               "aviso: " + text,
               closeByItself ? std::optional<std::chrono::milliseconds>(kGenericMessageShownFor) : std::nullopt);
}

void WindowThreadUi::showClosingNotice(const std::string& text, std::chrono::seconds shownFor) {
    carryShown([this, text, shownFor] { window_.showClosingNotice(text, shownFor); }, "aviso: " + text, shownFor);
}

void WindowThreadUi::showPassingNotice(const std::string& text, std::chrono::seconds shownFor) {
    // A passing notice never holds the work thread, even when it comes from there.
    carry([this, text, shownFor] { window_.showPassingNotice(text, shownFor); });
}

void WindowThreadUi::setCycleTimerActive(bool active) {
    carry([this, active] { window_.setCycleTimerActive(active); });
}

void WindowThreadUi::setDisconnectTimerActive(bool active) {
    carry([this, active] { window_.setDisconnectTimerActive(active); });
}

void WindowThreadUi::showReports(const std::vector<ReportRow>& rows) {
    carry([this, rows] { window_.showReports(rows); });
}

int WindowThreadUi::selectedReportId() const {
    // Off the window's thread, the last value given to noteSelectedReport, or 0 if none was given
    // yet.
    return onWindowThread() ? window_.selectedReportId() : selectedReport_.load();
}

}  // namespace velmora
