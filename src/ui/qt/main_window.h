#pragma once

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "monitor/monitor_ui.h"
#include "monitor/window_events.h"

namespace velmora {

class Clock;

// The main window with Qt: the window, its tray icon and its timers. It only draws and forwards events to the monitor.
class MainWindow final : public QWidget, public MonitorUi {
public:
    explicit MainWindow(Clock& clock);
    ~MainWindow() override;

    // Events go to this monitor from now on.
    void attach(WindowEvents& monitor) { monitor_ = &monitor; }
    // With nobody at the screen, a message box would hold the monitor up for good: it is only traced, and
    // returns as if OK had been clicked.
    void setUnattended(bool unattended) { unattended_ = unattended; }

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

    // How a widget follows the window when it is resized: across, it keeps its place, widens, moves with the right
    // edge or stays centred; down, it keeps its place, grows or moves with the bottom edge.
    enum class Across { Fixed, Widens, Right, Centred };
    enum class Down { Fixed, Grows, Bottom };

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void buildTray();
    static void setLabel(QLabel* label, const std::string& text);
    // Its geometry now is its place in the design's size.
    template <typename Widget>
    Widget* follow(Widget* widget, Across across, Down down) {
        placements_.push_back({widget, widget->geometry(), across, down});
        return widget;
    }

    struct Placement {
        QWidget* widget;
        QRect design;
        Across across;
        Down down;
    };
    std::vector<Placement> placements_;

    Clock& clock_;
    WindowEvents* monitor_ = nullptr;
    bool unattended_ = false;
    QTableWidget* reportsGrid_ = nullptr;
    QLabel* processingLabel_ = nullptr;
    QLabel* observationLabel_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QLabel* activeSinceLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* remindersNowButton_ = nullptr;
    QPushButton* publishNowButton_ = nullptr;
    QPushButton* hideButton_ = nullptr;
    QTimer cycleTimer_;
    QTimer disconnectTimer_;
    QMenu trayMenu_;
    QSystemTrayIcon trayIcon_;
};

}  // namespace velmora
