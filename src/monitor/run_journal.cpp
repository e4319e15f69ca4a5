/*
 * Journals the monitor's runs as tab-separated lines of five fields (time, kind, subject, OK or
 * FALHA, detail), in Windows-1252 with CRLF endings. record() queues formatted lines under the
 * mutex, and a writer thread appends the whole queue once open() has named the file. After a
 * failure it puts back what was not written and retries at an interval, until a threshold makes it
 * give up and leave one message for takeFailure(). readLastPublications reads the journal files
 * back to find each report's last publication outcome.
 */
#include "monitor/run_journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/file_error.h"
#include "common/ptbr_format.h"
#include "common/text_encoding.h"
#include "common/text_file.h"
#include "common/utf8_path.h"
#include "monitor/instance_lock.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// kTimePattern writes the time and kTimeShape checks it back: each '0' in the shape stands for one
// digit, and every other character must match exactly.
constexpr std::string_view kTimePattern = "yyyy-mm-dd hh:nn:ss";
constexpr std::string_view kTimeShape = "0000-00-00 00:00:00";
constexpr std::string_view kOk = "OK";
constexpr std::string_view kFailed = "FALHA";

// A share that is away for a moment, or a spreadsheet holding the file, is no reason to stop journaling.
constexpr int kAttemptsBeforeGivingUp = 3;
constexpr std::chrono::minutes kFailingBeforeGivingUp{5};

// A field must not break the line into more fields or more lines.
std::string cleanField(std::string_view text) {
    std::string field(text);
    std::replace_if(field.begin(), field.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return field;
}

// Once subject and detail are cleaned, no field can hold a tab, so each line has exactly the five
// fields readLastPublications demands.
std::string journalLine(DateTime time, const JournalEntry& entry) {
    std::string line = formatDateTime(time, kTimePattern);
    line += '\t';
    line += journalKindText(entry.kind);
    line += '\t';
    line += cleanField(entry.subject);
    line += '\t';
    line += entry.ok ? kOk : kFailed;
    line += '\t';
    line += cleanField(entry.detail);
    return utf8ToWindows1252(line) + "\r\n";
}

// Only the newest lines count, and a file is larger than the limit only where moving it aside failed (or it is no
// journal): its end is read. A line cut at the start has too few fields to be taken.
std::optional<std::string> readNewestBytes(const fs::path& file) {
    // Any runtime_error while reading makes the file count as absent, and it is skipped.
    try {
        return readFileEnd(file, JournalLimits{}.maxBytes);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Text of the wrong shape is rejected first, then values out of range: hour 24, minute 60 or a
// 30th of February all give nullopt.
std::optional<DateTime> parseTime(std::string_view text) {
    if (text.size() != kTimeShape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool fits = kTimeShape[i] == '0' ? text[i] >= '0' && text[i] <= '9' : text[i] == kTimeShape[i];
        if (!fits) {
            return std::nullopt;
        }
    }
    const auto number = [text](std::size_t at, std::size_t digits) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    const int year = static_cast<int>(number(0, 4));
    const unsigned month = number(5, 2);
    const unsigned day = number(8, 2);
    const unsigned hour = number(11, 2);
    const unsigned minute = number(14, 2);
    const unsigned second = number(17, 2);
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return makeDateTime(year, month, day, hour, minute, second);
}

// A line with n tabs gives n + 1 fields; an empty line gives one empty field, and a trailing tab
// gives an empty last field.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

const char* journalKindText(JournalKind kind) {
    switch (kind) {
    case JournalKind::Start:
        return "INICIO";
    case JournalKind::End:
        return "FIM";
    case JournalKind::Publication:
        return "PUBLICACAO";
    case JournalKind::Reminder:
        return "LEMBRETE";
    case JournalKind::Survey:
        return "PESQUISA";
    case JournalKind::Message:
        return "MENSAGEM";
    }
    return "MENSAGEM";
}

std::string journalFileName(const std::string& programPath) {
    constexpr std::string_view kLockEnding = ".lock";
    std::string name = lockFileName(programPath);
    // This relies on the lock file name ending in .lock: its last five characters become .log, so
    // both files share one stem.
    name.replace(name.size() - kLockEnding.size(), kLockEnding.size(), ".log");
    return name;
}

RunJournal::RunJournal(const Clock& clock, JournalLimits limits)
    : clock_(clock), limits_(limits), writer_([this] { run(); }) {}

RunJournal::~RunJournal() {
    {
        const std::lock_guard lock(mutex_);
        // The flag is set under the mutex so the writer cannot miss it between its check and its
        // wait. If a file was opened, run() makes one last attempt with what is queued before
        // join() returns.
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void RunJournal::open(fs::path file) {
    {
        const std::lock_guard lock(mutex_);
        file_ = std::move(file);
        opened_ = true;
        // Lines recorded before open() go out at once rather than waiting for the next record().
        attemptWanted_ = true;
    }
    changed_.notify_all();
}

void RunJournal::record(JournalEntry entry) {
    if (observer_) {
        try {
            observer_(entry);
        } catch (...) {
            // The line itself still goes into the journal.
        }
    }
    try {
        std::string line = journalLine(clock_.now(), entry);
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(line));
            // At most maxWaitingLines lines wait, never fewer than one, and the oldest go first.
            dropOldestBeyondLimit();
            // Once given up, only the retry interval sets the pace, so that a busy monitor does not try at every line.
            attemptWanted_ = attemptWanted_ || !givenUp_;
        }
        changed_.notify_all();
    } catch (...) {
        // A journal line is never worth stopping a cycle for.
    }
}

void RunJournal::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const auto nothingLeft = [this] { return !attempting_ && queue_.empty(); };
    if (!opened_ || nothingLeft()) {
        return;
    }
    // The attempt under way may have taken only part of the lines: the one after it covers them all.
    const std::uint64_t covering = finishedAttempts_ + (attempting_ ? 1 : 0);
    attemptWanted_ = true;
    changed_.notify_all();
    // With 4 finished attempts and one under way, covering is 5, so the wait ends at the 6th. A
    // failed attempt counts too, so flush can return with lines still queued.
    changed_.wait_for(lock, limit, [&] { return nothingLeft() || finishedAttempts_ > covering; });
}

std::optional<std::string> RunJournal::takeFailure() {
    const std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

// Called under the mutex. An attempt needs a file and waiting lines, and then a stop, a request,
// or a retry time that has come.
bool RunJournal::attemptDue() const {
    if (!opened_ || queue_.empty()) {
        return false;
    }
    return stopping_ || attemptWanted_ || (failedAttempts_ > 0 && std::chrono::steady_clock::now() >= nextRetry_);
}

void RunJournal::waitForAttempt(std::unique_lock<std::mutex>& lock) {
    while (!stopping_ && !attemptDue()) {
        if (failedAttempts_ > 0 && !queue_.empty() && std::chrono::steady_clock::now() < nextRetry_) {
            changed_.wait_until(lock, nextRetry_);
        } else {
            changed_.wait(lock);
        }
    }
}

void RunJournal::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        waitForAttempt(lock);
        if (!attemptDue()) {
            return;  // stopping; lines recorded for an open() that never came have nowhere to go
        }
        // This is taken before unlocking, so a stop that arrives during the write brings the loop
        // round once more for lines recorded meanwhile.
        const bool lastAttempt = stopping_;
        attemptWanted_ = false;
        // The whole queue is taken so that record() can keep queueing while the file is written
        // without the lock.
        std::deque<std::string> batch = std::exchange(queue_, {});
        attempting_ = true;
        const fs::path file = file_;
        lock.unlock();
        AppendOutcome outcome;
        try {
            outcome = appendWholeLines(file, limits_, batch);
        } catch (...) {
            outcome.error = ENOMEM;  // only allocations throw there
        }
        lock.lock();
        attempting_ = false;
        ++finishedAttempts_;
        // A success resets the failure count and lifts a giving-up, so record() once more asks for
        // attempts.
        if (outcome.error == 0) {
            failedAttempts_ = 0;
            givenUp_ = false;
        } else {
            // With 10 lines taken and 3 written, the other 7 go back ahead of any newer lines,
            // keeping their order, before the queue is trimmed again.
            batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(outcome.written));
            queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            dropOldestBeyondLimit();
            noteFailure("Não foi possível gravar o diário de execução " + utf8Text(file) + ": " +
                        fileErrorReason(outcome.error));
        }
        changed_.notify_all();
        if (lastAttempt) {
            return;
        }
    }
}

void RunJournal::noteFailure(std::string failure) {
    const DateTime now = clock_.now();
    if (failedAttempts_++ == 0) {
        firstFailure_ = now;
    }
    nextRetry_ = std::chrono::steady_clock::now() + limits_.retryInterval;
    // Failures at 0, 1 and 2 minutes do not give up, but the first one at five minutes or later
    // does. That happens once until a success, and it drops the queue and keeps the message for
    // takeFailure().
    if (!givenUp_ && failedAttempts_ >= kAttemptsBeforeGivingUp && now - firstFailure_ >= kFailingBeforeGivingUp) {
        givenUp_ = true;
        failure_ = std::move(failure);
        queue_.clear();
    }
}

void RunJournal::dropOldestBeyondLimit() {
    while (queue_.size() > std::max<std::size_t>(limits_.maxWaitingLines, 1)) {
        queue_.pop_front();
    }
}

std::map<std::string, JournalOutcome> readLastPublications(const fs::path& journalFile, int keptFiles) {
    std::map<std::string, JournalOutcome> last;
    // The oldest kept file is read first and the current journal last, so a later line for a
    // report overwrites an earlier one. With keptFiles 2 it reads older files 2 and 1, then the
    // journal.
    for (int number = keptFiles; number >= 0; --number) {
        const auto bytes = readNewestBytes(number == 0 ? journalFile : olderJournalFile(journalFile, number));
        if (!bytes) {
            continue;
        }
        for (const auto& line : splitLines(windows1252ToUtf8(*bytes))) {
            const auto fields = splitFields(line);
            // Only PUBLICACAO lines with exactly five fields, a status of OK or FALHA and a valid
            // time count.
            if (fields.size() != 5 || fields[1] != journalKindText(JournalKind::Publication) ||
                (fields[3] != kOk && fields[3] != kFailed)) {
                continue;
            }
            if (const auto time = parseTime(fields[0])) {
                last[std::string(fields[2])] = JournalOutcome{fields[3] == kOk, std::string(fields[4]), *time};
            }
        }
    }
    return last;
}

}  // namespace velmora
