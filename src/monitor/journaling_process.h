#pragma once

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "monitor/process_control.h"
#include "monitor/run_journal.h"

namespace velmora {

// The process as the monitor ends it: every end leaves its line in the run journal, with the reason the monitor
// gave, and the journal is written out before the process goes. The work thread and the side that watches it may
// both end it: the first reason stands and the line is written once.
class JournalingProcess final : public ProcessControl {
public:
    JournalingProcess(ProcessControl& process, RunJournal& journal, std::string programPath)
        : process_(process), journal_(journal), programPath_(std::move(programPath)) {}

    // The reason the next end is recorded with; the first one given stands.
    void setEndReason(std::string reason, bool ok) {
        const std::lock_guard guard(mutex_);
        if (!reason_) {
            reason_ = std::move(reason);
            ok_ = ok;
        }
    }
    // Something the end's line must also say (a lock that could not be removed).
    void addEndNote(const std::string& note) {
        const std::lock_guard guard(mutex_);
        notes_ += "; " + note;
    }
    bool endIsFailure() const {
        const std::lock_guard guard(mutex_);
        return reason_ && !ok_;
    }
    // Writes the end's line now (once) and waits for the journal: for an end that another part carries out.
    void recordEnd() {
        {
            const std::lock_guard guard(mutex_);
            if (!recorded_) {
                recorded_ = true;
                journal_.record({JournalKind::End, programPath_, ok_,
                                 reason_.value_or(quitRequested_ ? "encerramento pedido" : "encerrado") + notes_});
            }
        }
        journal_.flush(std::chrono::seconds{3});  // with the lock's removal and the grace, the end stays within 15 s
    }

    // Ends with the status the reason calls for.
    [[noreturn]] void end() { endProcess(endIsFailure() ? kFailedEndStatus : 0); }
    [[noreturn]] void endProcess(int exitStatus) override {
        recordEnd();
        process_.endProcess(exitStatus);
        std::abort();  // endProcess never comes back
    }
    void requestQuit() override {
        {
            const std::lock_guard guard(mutex_);
            quitRequested_ = true;
        }
        process_.requestQuit();
    }

private:
    ProcessControl& process_;
    RunJournal& journal_;
    std::string programPath_;
    std::optional<std::string> reason_;
    std::string notes_;
    bool ok_ = true;
    bool quitRequested_ = false;
    bool recorded_ = false;
    mutable std::mutex mutex_;
};

}  // namespace velmora
