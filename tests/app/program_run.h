#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/erp_installation.h"
#include "support/file_bytes.h"
#include "support/update_folder.h"

namespace velmora::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Takes variables out of this process's environment for as long as it lives, so that a child started meanwhile
// goes without them.
class WithoutVariables {
public:
    explicit WithoutVariables(std::vector<std::string> names) : names_(std::move(names)) {
        for (const auto& name : names_) {
            const char* value = std::getenv(name.c_str());
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name.c_str());
        }
    }
    ~WithoutVariables() {
        for (std::size_t index = 0; index < names_.size(); ++index) {
            if (saved_[index]) {
                ::setenv(names_[index].c_str(), saved_[index]->c_str(), 1);
            }
        }
    }
    WithoutVariables(const WithoutVariables&) = delete;
    WithoutVariables& operator=(const WithoutVariables&) = delete;

private:
    std::vector<std::string> names_;
    std::vector<std::optional<std::string>> saved_;
};

// The built program copied into a throwaway ERP installation and started there without a screen.
class ProgramRun : public ::testing::Test {
protected:
    ProgramRun() {
        fs::copy_file(VELMORA_PROGRAM, erp.programPath(), fs::copy_options::overwrite_existing);
        test::provideUpdateFolder(erp);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }

    // Offscreen: a platform chosen explicitly, with which message boxes wait for a click as they do at a screen.
    // NoScreen: neither a display nor a platform, as a service runs.
    enum class Screen { Offscreen, NoScreen };

    std::unique_ptr<ChildProcess> start(Screen screen = Screen::Offscreen, std::vector<std::string> extra = {}) {
        std::vector<std::string> environment{"VELMORA_TRACE=1", "XDG_RUNTIME_DIR=" + runtime.string()};
        if (screen == Screen::Offscreen) {
            environment.emplace_back("QT_QPA_PLATFORM=offscreen");
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        // The child inherits the test's environment, which may well name a platform (CTest does) or a display.
        const WithoutVariables noScreen(
            screen == Screen::NoScreen ? std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}
                                       : std::vector<std::string>{});
        return std::make_unique<ChildProcess>(std::vector<std::string>{erp.programPath().string()}, environment,
                                              output.string());
    }

    // Polls for what the program does by itself; the bound only keeps a broken build from hanging the suite.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds bound = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    fs::path journalFile() const { return erp.dataFolder() / "velmoraMonitorPublicacao.log"; }

    ErpInstallation erp;
    fs::path runtime = erp.root() / "runtime";
    fs::path output = erp.root() / "output.txt";
};

}  // namespace velmora::test
