#pragma once

namespace velmora {

class Clock;
class Connection;
class ErpSettings;
class FtpClient;
class MonitorUi;
class PublicationOutcomes;
class RunJournal;
class WorkActivity;
struct SurveyAccount;

// What the monitor's jobs share with the main window: the one connection, the window, the clock, the FTP client
// and the survey account, the status word and the grid, the run journal and what became of each report, and the
// proof that this run still holds the installation's lock.
class MonitorServices {
public:
    virtual ~MonitorServices() = default;
    virtual Connection& database() = 0;
    virtual MonitorUi& ui() = 0;
    virtual Clock& clock() = 0;
    virtual const ErpSettings& settings() const = 0;
    virtual FtpClient& ftp() = 0;  // shared by the report uploads and the survey upload
    virtual const SurveyAccount& surveyAccount() const = 0;
    virtual void setStatus(unsigned code) = 0;
    virtual void refreshGrid() = 0;
    virtual RunJournal& journal() = 0;
    virtual PublicationOutcomes& outcomes() = 0;
    // Where a job marks what it waits on, for the side that watches the work.
    virtual WorkActivity& activity() = 0;
    // Asked before each report and each survey file: rewrites this run's lock and tells whether it is still its
    // own. False: nothing more goes out now (the lock cannot be rewritten; the monitor tells it and tries again at
    // the next cycle). A lock that another monitor took over ends this one here.
    virtual bool lockStillOwn() = 0;
};

}  // namespace velmora
