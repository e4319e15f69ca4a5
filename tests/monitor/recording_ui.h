/*
 * Test doubles for the monitor's window and process control. RecordingUi stores every text,
 * message, notice, timer state and report grid the monitor pushes to it in public fields that
 * tests read after a call. Tests can also hook onPendingEvents or onMessageBox to act at the
 * moment the monitor yields or shows a box. RecordingProcess counts quit requests and turns ending
 * the process into a throw.
 */
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "monitor/monitor_ui.h"
#include "monitor/process_control.h"

namespace velmora::test {

// One recorded call to showMessageBox.
struct ShownMessage {
    std::string title;
    std::string text;
    MessageIcon icon;
};

// Stands in for the main window: keeps what the monitor showed and which timers run.
class RecordingUi final : public MonitorUi {
public:
    void showTrayIcon() override { trayIconShown = true; }
    void showWindow() override { visible = true; }
    void hideWindow() override { visible = false; }
    void setVersionText(const std::string& text) override { versionText = text; }
    void setActiveSinceText(const std::string& text) override { activeSinceText = text; }
    // Keeps the latest word and every word in order, repeats included.
    void setStatusWord(const std::string& text) override {
        statusWord = text;
        statusHistory.push_back(text);
    }
    void setProcessingText(const std::string& text) override { processingText = text; }
    // An empty text clears the current observation but is not added to the history.
    void setObservationText(const std::string& text) override {
        observationText = text;
        if (!text.empty()) {
            observationHistory.push_back(text);
        }
    }
    // The handler is taken and cleared before it runs, so it fires at only one round and may set a
    // new handler for a later round without recursing into itself.
    void processPendingEvents() override {
        ++pendingEventRounds;
        if (onPendingEvents) {
            auto handler = onPendingEvents;
            onPendingEvents = nullptr;  // a waiting event runs once
            handler();
        }
    }
    // Recorded before the hook runs, so onMessageBox already finds this box in messageBoxes.
    void showMessageBox(const std::string& title, const std::string& text, MessageIcon icon) override {
        messageBoxes.push_back({title, text, icon});
        if (onMessageBox) {
            onMessageBox();
        }
    }
    // Only the flags of the latest generic message are kept.
    void showGenericMessage(const std::string& text, bool confirmation, bool closeByItself) override {
        genericMessages.push_back(text);
        genericMessageConfirmation = confirmation;
        genericMessageClosesByItself = closeByItself;
    }
    void showClosingNotice(const std::string& text, std::chrono::seconds shownFor) override {
        closingNotices.push_back({text, shownFor});
    }
    void showPassingNotice(const std::string& text, std::chrono::seconds shownFor) override {
        passingNotices.push_back({text, shownFor});
    }
    void setCycleTimerActive(bool active) override { cycleTimer = active; }
    void setDisconnectTimerActive(bool active) override { disconnectTimer = active; }
    void showReports(const std::vector<ReportRow>& rows) override {
        reports = rows;
        ++gridRefreshes;
    }
    // Returns whatever the test put in selectedId.
    int selectedReportId() const override { return selectedId; }

    bool trayIconShown = false;
    bool visible = false;
    std::string versionText;
    std::string activeSinceText;
    std::string statusWord;
    std::vector<std::string> statusHistory;
    // The status words up to the first "DORMINDO": those of the publication pass, before the cycle's later steps.
    std::vector<std::string> passStatusHistory() const {
        std::vector<std::string> words;
        for (const auto& word : statusHistory) {
            words.push_back(word);
            // The DORMINDO word is included; without one, the whole history is returned.
            if (word == "DORMINDO") {
                break;
            }
        }
        return words;
    }
    std::string processingText;
    std::string observationText;
    std::vector<std::string> observationHistory;  // every non-empty text, in order
    int pendingEventRounds = 0;
    std::function<void()> onPendingEvents;
    std::function<void()> onMessageBox;
    std::vector<ShownMessage> messageBoxes;
    std::vector<std::string> genericMessages;
    bool genericMessageConfirmation = false;
    bool genericMessageClosesByItself = false;
    std::vector<std::pair<std::string, std::chrono::seconds>> closingNotices;
    std::vector<std::pair<std::string, std::chrono::seconds>> passingNotices;
    bool cycleTimer = false;
    bool disconnectTimer = true;  // runs from the creation of the window
    std::vector<ReportRow> reports;
    int gridRefreshes = 0;
    int selectedId = 0;
};

// Thrown where the real program would have ended its process; not a std::exception, so no handler of the
// monitor can swallow it.
struct ProcessEnded {};

class RecordingProcess final : public ProcessControl {
public:
    // Throws after counting, so none of the monitor's code after its call to endProcess runs, as
    // the noreturn promises.
    [[noreturn]] void endProcess(int exitStatus) override {
        ++endCount;
        lastExitStatus = exitStatus;
        throw ProcessEnded{};
    }
    void requestQuit() override { ++quitRequests; }

    int endCount = 0;
    // -1 until endProcess has been called.
    int lastExitStatus = -1;
    int quitRequests = 0;
};

}  // namespace velmora::test
