/*
 * Builds a single-sheet .xlsx through libxlsxwriter in constant-memory mode, keeping one row open
 * at a time. Setters fill PendingCell entries of that row. Touching a higher row flushes the open
 * one to the sheet, and a row lower than the open one is refused, so cells must come in
 * non-decreasing row order. Number formats given in Brazilian notation are registered once and
 * become library formats only when a cell uses them. SUM formulas take their stored result from
 * numbers kept per cell, or from running column totals after keepColumnTotalsOnly. Calls go
 * saveAs, the setters, optionally autoFitColumns, then save or close.
 */
#include "reports/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/file_error.h"
#include "common/platform_files.h"
#include "common/text.h"
#include "reports/display_format.h"
#include "reports/formula_references.h"
#include "reports/number_format_notation.h"
#include "reports/text_width.h"
#include "reports/workbook_check.h"
#include "reports/workbook_file.h"

namespace velmora {

namespace {

// Format index for the library's default format: no lxw_format is passed for it.
constexpr int kGeneral = -1;
// Marks a default-format slot that has not been looked up yet; formatIndex never returns it.
constexpr int kUnregistered = -2;
constexpr std::size_t kMaxTextLength = 32767;  // characters a cell can hold
constexpr double kFitMargin = 0.6;             // in digit widths, beyond the column's own padding
constexpr double kMaxColumnWidth = 255.0;
constexpr const char* kSheetName = "Planilha1";
constexpr std::uintmax_t kCloseMargin = 1024 * 1024;  // the other parts and the zip's own records

enum class CellKind : std::uint8_t { None, Text, Number, Formula };

// One cell of the open row. touched records whether the column is already listed in
// State::touched, so each column is written once per row.
struct PendingCell {
    CellKind kind = CellKind::None;
    bool touched = false;
    bool bold = false;
    int format = kGeneral;
    double number = 0.0;  // numbers, dates as serial numbers, results of formulas
    std::string text;     // texts, formulas in A1 notation
};

// One registered number format: its invariant text for the library, the DisplayFormat used to
// measure widths, and its plain and bold library formats, each made on first use.
struct Format {
    std::string invariant;
    DisplayFormat display;
    lxw_format* plain = nullptr;
    lxw_format* bold = nullptr;
};

// Paired with std::equal_to<> as key equality, this lets byBrazilian be searched with a
// string_view without building a std::string.
struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Turns a library error into the reason shown to the user; file errors use the saved errno when
// there is one.
std::string lxwReason(lxw_error error, int errnoValue) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "memória insuficiente";
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return errnoValue != 0 ? fileErrorReason(errnoValue) : "erro ao gravar o arquivo";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return "erro no arquivo temporário" + (errnoValue != 0 ? " (" + fileErrorReason(errnoValue) + ")" : "");
    default: return lxw_strerror(error);
    }
}

// The cell's text cut to what a cell holds, at a character boundary.
std::string_view fitText(std::string_view text) {
    // The byte count is at least the character count, so a text of at most kMaxTextLength bytes
    // needs no counting.
    if (text.size() <= kMaxTextLength) {
        return text;
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counts lead bytes only (anything but 10xxxxxx). With 32768 one-byte characters, index
        // 32767 finds 32767 already counted and cuts there, keeping 32767.
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u && characters++ == kMaxTextLength) {
            return text.substr(0, i);
        }
    }
    return text;
}

// The spreadsheet's serial number: days since 30/12/1899, counting the 29/02/1900 it believes in.
double serialOf(DateTime value) {
    using namespace std::chrono;
    const double serial = duration<double, days::period>(value - emptyDateTime()).count();
    // A raw count of 2 (1 January 1900) becomes 1; from 61 (1 March 1900) on, the raw count
    // already matches the spreadsheet's numbering.
    return serial >= 1.0 && serial < 61.0 ? serial - 1.0 : serial;
}

// libxlsxwriter closes the sheet's row file while it puts the sheet together; a close that fails before that
// point leaves it open, and with it the space of the deleted file, until the process ends.
class RowFileWatch {
public:
    // Identity and size are taken before the close is tried, so closeIfLeft can tell whether the
    // descriptor still names the same file.
    explicit RowFileWatch(lxw_worksheet* sheet)
        : file_(sheet != nullptr ? sheet->optimize_tmpfile : nullptr),
          descriptor_(file_ != nullptr ? ::fileno(file_) : -1),
          identity_(descriptor_ >= 0 ? platform::fileIdentity(descriptor_) : std::nullopt),
          size_(descriptor_ >= 0 ? platform::fileSize(descriptor_) : -1) {}

    // Only while the descriptor is still that file, as it was: once closed, the number may belong to another one.
    void closeIfLeft() const {
        // A changed identity or size means the descriptor now names something else, and it is left
        // alone.
        if (identity_ && platform::fileIdentity(descriptor_) == identity_ && platform::fileSize(descriptor_) == size_) {
            std::fclose(file_);
        }
    }

private:
    std::FILE* file_;
    int descriptor_;
    std::optional<platform::FileIdentity> identity_;
    long long size_;
};

}  // namespace

// Everything a Workbook owns. Phase goes from New to Open in saveAs, then to Saved on a successful
// save, or to Closed on close or a failed save.
struct Workbook::State {
    enum class Phase { New, Open, Saved, Closed };

    Phase phase = Phase::New;
    std::filesystem::path target;
    // output is the temporary file the library writes to; target is replaced from it only after
    // the written file checks out.
    std::optional<TemporaryWorkbookFile> output;
    // Kept here because the library options point into this string's buffer for as long as the
    // workbook lives.
    std::string temporaryFolder;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* boldGeneral = nullptr;

    std::vector<Format> formats;
    // Maps each Brazilian spelling seen to its format index, kGeneral included; byInvariant puts
    // spellings that convert to the same text onto one entry.
    std::unordered_map<std::string, int, TransparentHash, std::equal_to<>> byBrazilian;
    std::unordered_map<std::string, int> byInvariant;
    DisplayFormat general;
    // Filled by defaultFormat on first use.
    int dateFormat = kUnregistered;
    int dateTimeFormat = kUnregistered;
    int currencyFormat = kUnregistered;
    int textFormat = kUnregistered;

    int pendingRow = 0;
    std::vector<PendingCell> cells;  // of the pending row, by column
    std::vector<int> touched;        // its columns in the order they were first touched
    std::vector<std::vector<double>> numbers;  // by column and row, for sums; only columns that hold numbers
    // With column totals only (a sheet of any size), a SUM's stored value comes from what the rows already written
    // add up to per column, and `numbers` stays empty.
    struct ColumnTotal {
        int firstRow = 0;  // 0: no number yet
        int lastRow = 0;
        double total = 0.0;
    };
    bool columnTotalsOnly = false;
    std::vector<ColumnTotal> totals;
    std::vector<double> widths;                // widest value shown per column in the rows already written
    std::vector<double> fitted;                // widths fixed by the last AutoFit
    std::uint64_t rowsWritten = 0;             // rows handed to the sheet, to check the file against
    bool placeholder = false;                  // the empty workbook saveAs() put where there was none
    bool tightBeforeClose = false;             // too little room to be sure the closing fits

    // Destroying a Workbook that was never saved thus frees the library workbook and removes its
    // placeholder.
    ~State() { abandon(); }

    // Drops the workbook; an empty one that saveAs() created goes too, so a failed first run leaves no file
    // that looks like a report.
    void abandon() {
        discard();
        if (placeholder) {
            // placeholder is cleared after a successful save, so a finished report is never
            // removed here.
            platform::removeFile(target);
            placeholder = false;
        }
    }

    void discard() {
        if (book != nullptr) {
            // Freeing a workbook does not close the sheet's row file of constant-memory mode.
            if (sheet != nullptr && sheet->optimize_tmpfile != nullptr) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
                sheet->file = nullptr;
            }
            lxw_workbook_free(book);
            book = nullptr;
            sheet = nullptr;
        }
        output.reset();
    }

    // Both throw std::runtime_error, with the target path in the message built by
    // workbookWriteError.
    [[noreturn]] void fail(lxw_error error, int errnoValue) const {
        throw std::runtime_error(workbookWriteError(target, lxwReason(error, errnoValue)));
    }

    [[noreturn]] void failWith(const std::string& reason) const {
        throw std::runtime_error(workbookWriteError(target, reason));
    }

    // The sheet's rows go through a file of libxlsxwriter's that never reports a failed write (a full disk);
    // its error flag does, so a run stops at the first row lost instead of writing the rest into nothing.
    void checkRowFile() const {
        std::FILE* rows = sheet != nullptr ? sheet->optimize_tmpfile : nullptr;
        if (rows == nullptr || std::ferror(rows) == 0) {
            return;
        }
        // The last file error from the failed write is taken first. A failing fflush retries the
        // buffered bytes and can give a newer error; EIO is used when neither is set.
        int error = platform::lastFileError();
        platform::clearFileError();
        if (std::fflush(rows) != 0) {
            error = platform::lastFileError();
        }
        failWith(fileErrorReason(error != 0 ? error : EIO));
    }

    // Closing copies the rows into the sheet's part beside them before compressing it; without room for that
    // copy the part would be cut.
    void checkRoomToClose() {
        std::FILE* rows = sheet != nullptr ? sheet->optimize_tmpfile : nullptr;
        if (rows == nullptr) {
            return;
        }
        // A failed flush means rows were lost. checkRowFile throws with its error when the error
        // flag is set, and EIO is reported otherwise.
        if (std::fflush(rows) != 0 || std::ferror(rows) != 0) {
            checkRowFile();
            failWith(fileErrorReason(EIO));
        }
        const long long rowBytes = fileSize(rows);
        std::error_code unknown;
        const auto space = std::filesystem::space(temporaryFolder, unknown);
        // When free space cannot be read or the row file's size is unknown, the close goes ahead
        // unchecked.
        if (unknown || rowBytes <= 0) {
            return;
        }
        if (space.available < static_cast<std::uintmax_t>(rowBytes)) {
            failWith(fileErrorReason(ENOSPC));
        }
        // The part and the compressed file together take at most twice the rows.
        tightBeforeClose = space.available < 2 * static_cast<std::uintmax_t>(rowBytes) + kCloseMargin;
    }

    static long long fileSize(std::FILE* file) {
        // Returns -1 if the position cannot be read or moved; otherwise the previous position is
        // restored, so later row writes continue where they were.
        const long long here = std::ftell(file);
        if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
            return -1;
        }
        const long long size = std::ftell(file);
        std::fseek(file, here, SEEK_SET);
        return size;
    }

    // What a full disk did to the parts libxlsxwriter wrote without checking shows only in the file.
    void checkWritten(const std::filesystem::path& file, std::uint64_t rows, int errnoValue) const {
        if (const auto fault = writtenWorkbookFault(file, rows)) {
            // A disk-full or size-limit errno from the close is the best reason. Failing that, a
            // tight close is blamed on lack of space; only otherwise does the fault found in the
            // file stand.
            const bool told = errnoValue == ENOSPC || errnoValue == EIO || errnoValue == EFBIG
#ifdef EDQUOT
                              || errnoValue == EDQUOT
#endif
                ;
            failWith(told ? fileErrorReason(errnoValue) : tightBeforeClose ? fileErrorReason(ENOSPC) : *fault);
        }
    }

    int formatIndex(std::string_view brazilian) {
        // Cached under the Brazilian text, so each spelling is converted only once.
        if (const auto found = byBrazilian.find(brazilian); found != byBrazilian.end()) {
            return found->second;
        }
        std::string invariant = invariantNumberFormat(brazilian);
        int index = kGeneral;
        // An empty conversion or "General" maps to kGeneral, the library's default format.
        if (!invariant.empty() && !equalsIgnoringCase(invariant, "General")) {
            if (const auto known = byInvariant.find(invariant); known != byInvariant.end()) {
                index = known->second;
            } else {
                index = static_cast<int>(formats.size());
                DisplayFormat display(invariant);
                formats.push_back(Format{invariant, std::move(display)});
                byInvariant.emplace(std::move(invariant), index);
            }
        }
        // The result is cached even when it is kGeneral, so a later lookup of that spelling skips
        // the conversion.
        byBrazilian.emplace(std::string(brazilian), index);
        return index;
    }

    // slot holds kUnregistered until first use, and afterwards keeps the index found then.
    int defaultFormat(int& slot, std::string_view brazilian) {
        if (slot == kUnregistered) {
            slot = formatIndex(brazilian);
        }
        return slot;
    }

    const DisplayFormat& display(int format) const {
        return format == kGeneral ? general : formats[static_cast<std::size_t>(format)].display;
    }

    // Library formats are made only when a written cell uses them. The plain general format is the
    // null pointer; the bold one is made once and shared.
    lxw_format* lxwFormat(int format, bool bold) {
        if (format == kGeneral) {
            if (bold && boldGeneral == nullptr) {
                boldGeneral = newFormat(nullptr, true);
            }
            return bold ? boldGeneral : nullptr;
        }
        Format& entry = formats[static_cast<std::size_t>(format)];
        lxw_format*& slot = bold ? entry.bold : entry.plain;
        if (slot == nullptr) {
            slot = newFormat(entry.invariant.c_str(), bold);
        }
        return slot;
    }

    lxw_format* newFormat(const char* numberFormat, bool bold) {
        lxw_format* format = workbook_add_format(book);
        if (format == nullptr) {
            // A null format is reported as a memory failure.
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED, 0);
        }
        if (numberFormat != nullptr) {
            format_set_num_format(format, numberFormat);
        }
        if (bold) {
            format_set_bold(format);
        }
        return format;
    }

    PendingCell& cellAt(int row, int column) {
        if (phase != Phase::Open) {
            throw std::runtime_error("A planilha não está aberta para gravação.");
        }
        // The limits are the spreadsheet's own, as the message states.
        if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
            throw std::runtime_error("A célula da linha " + std::to_string(row) + ", coluna " + std::to_string(column) +
                                     " fica fora dos limites da planilha (1.048.576 linhas e 16.384 colunas).");
        }
        // Rows already flushed are in the row file and cannot be changed.
        if (row < pendingRow) {
            throw std::logic_error("Workbook: row " + std::to_string(row) + " was already written");
        }
        // The first cell of a higher row writes out the open row, and skipped rows stay empty. At
        // the very start pendingRow is 0 and nothing is touched, so that flush writes nothing.
        if (row > pendingRow) {
            flushRow();
            pendingRow = row;
        }
        const auto index = static_cast<std::size_t>(column - 1);
        if (cells.size() <= index) {
            cells.resize(index + 1);
        }
        PendingCell& cell = cells[index];
        // Listing each column once keeps the order of first touch, which flushRow follows.
        if (!cell.touched) {
            cell.touched = true;
            touched.push_back(column);
        }
        return cell;
    }

    void recordNumber(int row, int column, double value) {
        // In this mode, flushRow adds the numbers to totals instead of keeping them cell by cell.
        if (columnTotalsOnly) {
            return;  // added up when the row is written
        }
        const auto index = static_cast<std::size_t>(column - 1);
        if (numbers.size() <= index) {
            numbers.resize(index + 1);
        }
        std::vector<double>& values = numbers[index];
        if (values.size() < static_cast<std::size_t>(row)) {
            // Filling row r grows the column to r entries, with zeros for rows that have no
            // number.
            values.resize(static_cast<std::size_t>(row), 0.0);
        }
        values[static_cast<std::size_t>(row - 1)] = value;
    }

    void clearNumber(int row, int column) {
        const auto index = static_cast<std::size_t>(column - 1);
        // A number replaced by text counts as zero in later sums.
        if (index < numbers.size() && static_cast<std::size_t>(row) <= numbers[index].size()) {
            numbers[index][static_cast<std::size_t>(row - 1)] = 0.0;
        }
    }

    void addToTotal(int row, int column, double value) {
        const auto index = static_cast<std::size_t>(column - 1);
        if (totals.size() <= index) {
            totals.resize(index + 1);
        }
        ColumnTotal& written = totals[index];
        // firstRow stays at the column's first row with a number and lastRow follows the latest.
        // Since rows only grow, every number of the column lies between them.
        if (written.firstRow == 0) {
            written.firstRow = row;
        }
        written.lastRow = row;
        written.total += value;
    }

    static bool holdsNumber(const PendingCell& cell) {
        return cell.kind == CellKind::Number || cell.kind == CellKind::Formula;
    }

    // Whole columns only: a range that takes part of the numbers written cannot be answered from the totals, and is
    // refused rather than stored with a wrong value. A one-column range adds up in the order of the cell by cell sum.
    double sumOfColumnTotals(const std::vector<CellRange>& ranges) const {
        double total = 0.0;
        for (const CellRange& range : ranges) {
            for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
                const auto index = static_cast<std::size_t>(column - 1);
                if (index < totals.size() && totals[index].firstRow != 0) {
                    const ColumnTotal& written = totals[index];
                    // Example: for numbers written in rows 2 to 101, a range over rows 2 to 101 or
                    // wider uses the total, and a range over rows 3 to 101 throws.
                    if (range.firstRow > written.firstRow || range.lastRow < written.lastRow) {
                        throw std::logic_error("Workbook: a sum over part of a column's numbers needs every number kept");
                    }
                    total += written.total;
                }
                // The row still open lies below the others, so it comes last.
                if (range.firstRow <= pendingRow && pendingRow <= range.lastRow && index < cells.size() &&
                    cells[index].touched && holdsNumber(cells[index])) {
                    total += cells[index].number;
                }
            }
        }
        return total;
    }

    double sum(const std::vector<CellRange>& ranges) const {
        if (columnTotalsOnly) {
            return sumOfColumnTotals(ranges);
        }
        double total = 0.0;
        for (const CellRange& range : ranges) {
            // Rows beyond a column's recorded numbers, and columns without numbers, add nothing.
            for (int row = range.firstRow; row <= range.lastRow; ++row) {
                for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
                    const auto index = static_cast<std::size_t>(column - 1);
                    if (index < numbers.size() && static_cast<std::size_t>(row) <= numbers[index].size()) {
                        total += numbers[index][static_cast<std::size_t>(row - 1)];
                    }
                }
            }
        }
        return total;
    }

    // Widens `into` to what the cell shows.
    void fit(int column, const PendingCell& cell, std::vector<double>& into) const {
        const auto index = static_cast<std::size_t>(column - 1);
        if (into.size() <= index) {
            into.resize(index + 1, 0.0);
        }
        double& widest = into[index];
        // kBoldFactor widens the measured width of bold cells.
        const double factor = cell.bold ? kBoldFactor : 1.0;
        switch (cell.kind) {
        case CellKind::None: return;
        case CellKind::Text:
            // kWidestCharacter per byte bounds the width from above, so a text that cannot beat
            // the current widest is not measured.
            if (static_cast<double>(cell.text.size()) * kWidestCharacter * factor <= widest) {
                return;  // cannot be the widest
            }
            // Formats that change how text shows are measured on the shown form.
            if (const DisplayFormat& shown = display(cell.format); shown.showsTextUnchanged()) {
                widest = std::max(widest, textWidth(cell.text) * factor);
            } else {
                widest = std::max(widest, textWidth(shown.showText(cell.text)) * factor);
            }
            return;
        case CellKind::Number:
        case CellKind::Formula: widest = std::max(widest, display(cell.format).numberWidth(cell.number) * factor); return;
        }
    }

    void flushRow() {
        // The library counts rows and columns from 0, the Workbook from 1.
        const auto row = static_cast<lxw_row_t>(pendingRow - 1);
        bool written = false;
        for (const int column : touched) {
            PendingCell& cell = cells[static_cast<std::size_t>(column - 1)];
            lxw_format* format = lxwFormat(cell.format, cell.bold);
            const auto col = static_cast<lxw_col_t>(column - 1);
            lxw_error error = LXW_NO_ERROR;
            switch (cell.kind) {
            case CellKind::None:
                // A format on an empty cell is still written as a blank so the cell keeps it; a
                // plain empty cell writes nothing.
                if (format != nullptr) {
                    error = worksheet_write_blank(sheet, row, col, format);
                }
                break;
            case CellKind::Text:
                if (cell.text.empty()) {
                    // An empty text leaves an empty cell that keeps its format.
                    if (format != nullptr) {
                        error = worksheet_write_blank(sheet, row, col, format);
                    }
                } else {
                    error = worksheet_write_string(sheet, row, col, cell.text.c_str(), format);
                }
                break;
            case CellKind::Number: error = worksheet_write_number(sheet, row, col, cell.number, format); break;
            case CellKind::Formula:
                error = worksheet_write_formula_num(sheet, row, col, cell.text.c_str(), format, cell.number);
                break;
            }
            if (error != LXW_NO_ERROR) {
                fail(error, platform::lastFileError());
            }
            // A row counts as written only if some cell put something into the sheet; rowsWritten
            // is later checked against the saved file.
            written = written || cell.kind == CellKind::Number || cell.kind == CellKind::Formula ||
                      (cell.kind == CellKind::Text && !cell.text.empty()) || format != nullptr;
            fit(column, cell, widths);
            // Only number and formula cells add to totals, with the value stored in the cell.
            if (columnTotalsOnly && holdsNumber(cell)) {
                addToTotal(pendingRow, column, cell.number);
            }
            // Resets the cell so the next row reuses it.
            cell.kind = CellKind::None;
            cell.touched = false;
            cell.bold = false;
            cell.format = kGeneral;
            cell.text.clear();
        }
        touched.clear();
        if (written) {
            ++rowsWritten;
            // Checked after each written row, so a full disk stops the run at the first row it
            // lost.
            checkRowFile();
        }
    }

    void writeEmptyWorkbook(const std::filesystem::path& file) {
        // Written to a temporary file first, and put in place of the target only after
        // checkWritten accepts it with zero rows.
        TemporaryWorkbookFile empty(file);
        lxw_workbook* emptyBook = workbook_new(platform::pathForCLibrary(empty.path()).c_str());
        if (emptyBook == nullptr || workbook_add_worksheet(emptyBook, kSheetName) == nullptr) {
            if (emptyBook != nullptr) {
                lxw_workbook_free(emptyBook);
            }
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED, 0);
        }
        platform::clearFileError();
        if (const lxw_error error = workbook_close(emptyBook); error != LXW_NO_ERROR) {
            fail(error, platform::lastFileError());
        }
        checkWritten(empty.path(), 0, platform::lastFileError());
        empty.replaceTarget();
    }
};

Workbook::Workbook() : state_(std::make_unique<State>()) {}

Workbook::~Workbook() = default;

void Workbook::saveAs(const std::filesystem::path& file) {
    State& s = *state_;
    // Each Workbook takes one file: saveAs works only on a new one.
    if (s.phase != State::Phase::New) {
        throw std::logic_error("Workbook::saveAs: the workbook already has a file");
    }
    s.target = file;
    // A nonzero result from replaceBlocker is an errno, reported before anything is created.
    if (const int error = replaceBlocker(file)) {
        throw std::runtime_error(workbookWriteError(file, fileErrorReason(error)));
    }
    // A bare file name has no parent folder, so the current folder is searched.
    removeAbandonedTemporaryWorkbooks(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    s.output.emplace(file);
    std::error_code ignored;
    // An error while checking whether the target exists counts as absent, and a placeholder is
    // written.
    if (!std::filesystem::exists(file, ignored)) {
        try {
            s.writeEmptyWorkbook(file);
        } catch (...) {
            s.discard();
            throw;
        }
        // Set only after the placeholder is written, so abandon removes nothing when writing it
        // failed.
        s.placeholder = true;
    }
    s.temporaryFolder = platform::temporaryFolderForCLibrary(file.parent_path());
    lxw_workbook_options options{};
    // Constant-memory mode sends each row to a temporary row file as it is written, which is why
    // cells are accepted only in row order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = s.temporaryFolder.data();
    s.book = workbook_new_opt(platform::pathForCLibrary(s.output->path()).c_str(), &options);
    if (s.book == nullptr) {
        s.discard();
        s.fail(LXW_ERROR_MEMORY_MALLOC_FAILED, 0);
    }
    // Clearing the error first lets a failure of workbook_add_worksheet, which opens the row file
    // in this mode, report its own cause.
    platform::clearFileError();
    s.sheet = workbook_add_worksheet(s.book, kSheetName);
    if (s.sheet == nullptr) {
        const int error = platform::lastFileError();
        s.discard();
        s.fail(LXW_ERROR_CREATING_TMPFILE, error);
    }
    s.phase = State::Phase::Open;
}

const std::filesystem::path& Workbook::path() const { return state_->target; }

void Workbook::setText(int row, int column, std::string_view text) {
    PendingCell& cell = state_->cellAt(row, column);
    // Only the first apostrophe is removed; a text of one apostrophe becomes an empty,
    // text-formatted cell.
    if (!text.empty() && text.front() == '\'') {
        text.remove_prefix(1);
        if (cell.format == kGeneral) {
            cell.format = state_->defaultFormat(state_->textFormat, "@");
        }
    }
    cell.kind = CellKind::Text;
    cell.text.assign(fitText(text));
    // Drops any number the cell held, so sums no longer count it.
    state_->clearNumber(row, column);
}

void Workbook::setNumber(int row, int column, double value) {
    PendingCell& cell = state_->cellAt(row, column);
    cell.kind = CellKind::Number;
    cell.number = value;
    state_->recordNumber(row, column, value);
}

void Workbook::setCurrency(int row, int column, ScaledInteger value) {
    PendingCell& cell = state_->cellAt(row, column);
    if (cell.format == kGeneral) {
        cell.format = state_->defaultFormat(state_->currencyFormat, kCurrencyNumberFormat);
    }
    cell.kind = CellKind::Number;
    // The value, rescaled to four decimals, is divided by 10000 to give the amount as a double.
    cell.number = static_cast<double>(value.rescaled(4)) / 10000.0;
    state_->recordNumber(row, column, cell.number);
}

void Workbook::setInteger(int row, int column, std::int64_t value) {
    setNumber(row, column, static_cast<double>(value));
}

void Workbook::setDateTime(int row, int column, DateTime value) {
    PendingCell& cell = state_->cellAt(row, column);
    if (cell.format == kGeneral) {
        // A value exactly at midnight counts as a date without time.
        const bool hasTime = value != std::chrono::floor<std::chrono::days>(value);
        cell.format = hasTime ? state_->defaultFormat(state_->dateTimeFormat, "dd/mm/yyyy hh:mm")
                              : state_->defaultFormat(state_->dateFormat, "dd/mm/yyyy");
    }
    cell.kind = CellKind::Number;
    cell.number = serialOf(value);
    state_->recordNumber(row, column, cell.number);
}

void Workbook::setNumberFormat(int row, int column, std::string_view brazilianFormat) {
    PendingCell& cell = state_->cellAt(row, column);
    // Only the format changes; setting it before the value keeps setCurrency, setDateTime and
    // setText from choosing their defaults.
    cell.format = state_->formatIndex(brazilianFormat);
}

void Workbook::setBold(int row, int column, bool bold) { state_->cellAt(row, column).bold = bold; }

void Workbook::setFormulaR1C1(int row, int column, std::string_view formula) {
    if (formula.empty() || formula.front() != '=') {
        // A formula must begin with "="; anything else is stored as text.
        setText(row, column, formula);  // not a formula: a constant
        return;
    }
    PendingCell& cell = state_->cellAt(row, column);
    // Example: "=SUM(R[-8]C:R[-1]C)" in row 10, column 3 refers to rows 2 to 9 of column 3.
    std::string a1 = formulaR1C1ToA1(formula, row, column);
    const auto ranges = sumArguments(a1);
    cell.kind = CellKind::Formula;
    // A SUM's stored result is computed now from the numbers known; any other formula is stored
    // with result 0.
    cell.number = ranges ? state_->sum(*ranges) : 0.0;
    cell.text = std::move(a1);
    // Recorded like a number, so later sums over this cell include its result.
    state_->recordNumber(row, column, cell.number);
}

void Workbook::keepColumnTotalsOnly() {
    // pendingRow leaves 0 with the first cell, so the mode cannot change once numbers may have
    // been kept cell by cell.
    if (state_->pendingRow != 0) {
        throw std::logic_error("Workbook: column totals only must be chosen before the first cell");
    }
    state_->columnTotalsOnly = true;
}

void Workbook::autoFitColumns() {
    State& s = *state_;
    // Widths of the flushed rows plus the cells of the open row. Cells set after this call do not
    // widen their columns, and save sizes columns only from fitted.
    s.fitted = s.widths;
    for (const int column : s.touched) {
        s.fit(column, s.cells[static_cast<std::size_t>(column - 1)], s.fitted);
    }
}

void Workbook::save() {
    State& s = *state_;
    // A second save does nothing; a closed or never-opened workbook is refused.
    if (s.phase == State::Phase::Saved) {
        return;
    }
    if (s.phase != State::Phase::Open) {
        throw std::runtime_error("A planilha não está aberta para gravação.");
    }
    try {
        // The open row is written first, so its cells reach the sheet before the columns are sized
        // and the file is closed.
        s.flushRow();
        for (std::size_t index = 0; index < s.fitted.size(); ++index) {
            if (s.fitted[index] > 0.0) {
                // Example: a fitted width of 10.123 plus the margin is 10.723, rounded up to
                // 10.73; widths are capped at 255.
                const double width = std::min(kMaxColumnWidth, std::ceil((s.fitted[index] + kFitMargin) * 100.0) / 100.0);
                const auto col = static_cast<lxw_col_t>(index);
                worksheet_set_column(s.sheet, col, col, width, nullptr);
            }
        }
        // The room check may fail before the close or mark the close as tight for checkWritten.
        s.checkRoomToClose();
        // Taken before the close, while the row file is still open.
        const RowFileWatch rows(s.sheet);
        platform::clearFileError();
        const lxw_error error = workbook_close(s.book);  // frees the workbook whatever the outcome
        const int errnoValue = platform::lastFileError();
        // The close has freed them, so discard must not touch them again.
        s.book = nullptr;
        s.sheet = nullptr;
        if (error != LXW_NO_ERROR) {
            rows.closeIfLeft();
            s.fail(error, errnoValue);
        }
        s.checkWritten(s.output->path(), s.rowsWritten, errnoValue);
        s.output->replaceTarget();
    } catch (...) {
        // Any failure drops the library workbook, the temporary output and, on a first run, the
        // placeholder.
        s.abandon();
        s.phase = State::Phase::Closed;
        throw;
    }
    s.output.reset();
    // The target is now a finished report, so abandon must not remove it.
    s.placeholder = false;
    s.phase = State::Phase::Saved;
}

void Workbook::close() {
    // Works in any phase; afterwards the cell setters and save are refused.
    state_->abandon();
    state_->phase = State::Phase::Closed;
}

}  // namespace velmora
