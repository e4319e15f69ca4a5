#include <QApplication>
#include <QMetaObject>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/monitor_program.h"
#include "app/service_manager_notice.h"
#include "app/thread_settings.h"
#include "app/termination_request.h"
#include "common/clock.h"
#include "common/platform_files.h"
#include "monitor/monitor_threads.h"
#include "monitor/process_control.h"
#include "monitor/window_thread_ui.h"
#include "ui/qt/main_window.h"
#include "update/process_launcher.h"

namespace {

class ApplicationProcess final : public velmora::ProcessControl {
public:
    [[noreturn]] void endProcess(int exitStatus) override {
        std::fflush(nullptr);
        std::_Exit(exitStatus);
    }
    // The monitor asks for its end from the work thread, once the job in hand is done.
    void requestQuit() override {
        if (onQuit_) {
            onQuit_();
        }
    }
    void setQuitHandler(std::function<void()> onQuit) { onQuit_ = std::move(onQuit); }

private:
    std::function<void()> onQuit_;
};

bool unsetOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

// Started with no screen at all (a service, a scheduled job), the program runs offscreen rather than failing to
// find a display, and nobody is there to click. A platform chosen explicitly keeps the attended behaviour, even
// offscreen.
bool prepareUnattendedRun() {
    if (!unsetOrEmpty("QT_QPA_PLATFORM") || !unsetOrEmpty("DISPLAY") || !unsetOrEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// The watchdog ended a monitor that nobody else will start again: a fresh copy, with the same arguments.
std::function<void()> startAgainUnlessManaged(const QStringList& arguments) {
    if (velmora::runsUnderServiceManager()) {
        return {};  // its unit restarts it
    }
    return [arguments] {
        std::vector<std::string> words;
        for (qsizetype index = 1; index < arguments.size(); ++index) {
            words.push_back(arguments[index].toStdString());
        }
        velmora::DetachedProcessLauncher().startDetached(velmora::platform::runningProgramFile(), words);
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool unattended = prepareUnattendedRun();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora Monitor Publicação"));
    QApplication::setApplicationDisplayName(QStringLiteral("velmora Monitor Publicação"));
    QApplication::setQuitOnLastWindowClosed(false);

    velmora::SystemClock clock;
    ApplicationProcess process;
    velmora::MainWindow window(clock);
    window.setUnattended(unattended);
    velmora::WindowThreadUi windowThread(window, [&window](std::function<void()> call) {
        QMetaObject::invokeMethod(&window, std::move(call), Qt::QueuedConnection);
    });
    velmora::MonitorProgram program(windowThread, process, clock);
    velmora::Monitor& monitor = program.monitor();
    velmora::MonitorThreads threads(monitor, windowThread, velmora::monitorThreadSettingsFromEnvironment());
    threads.setStartAgain(startAgainUnlessManaged(QApplication::arguments()));
    process.setQuitHandler([&threads] { threads.endAfterCurrentJob(); });
    window.attach(threads);
    velmora::notifyServiceManagerReady(monitor.activity());
    velmora::TerminationRequest termination([&threads] { threads.quitRequested(); });
    threads.startUp();
    QApplication::exec();
    // Every end the monitor makes ends the process itself; a loop left otherwise (the session's end) is a stop.
    threads.stop("Sair");
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}
