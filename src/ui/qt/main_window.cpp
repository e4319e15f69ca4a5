/*
 * The publication monitor's main window. It holds a report grid, status labels and three buttons
 * on a fixed design layout that stretches when resized, plus a tray icon with open and quit.
 * Button clicks, tray actions, showing the window and ticks of its two timers are forwarded to
 * monitor_ when it is set. The monitor drives the window back through the setters, the grid and
 * the message methods. Each widget passed to follow is re-placed from its design rectangle on
 * every resize. Closing only hides or minimises the window.
 */
#include "ui/qt/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/generic_message.h"

namespace velmora {

namespace {

// The cycle ticks every minute; the disconnect watch ticks every five seconds.
constexpr int kCycleIntervalMs = 60000;
constexpr int kDisconnectIntervalMs = 5000;

// The form was laid out for 656 x 365, which is also the smallest the window may get. It opens wider, so that the
// outcome of each report's last attempt, the last column, reads whole beside the four columns of the schedule.
constexpr QSize kDesignSize(656, 365);
constexpr QSize kOpeningSize(900, 365);

// The outcome of each report's last attempt comes after the hidden TP_PUBLICACAO and takes what the four columns
// of the schedule leave.
enum GridColumn { ColId, ColName, ColPublication, ColLast, ColNext, ColKind, ColOutcome, ColumnCount };

QString qt(const std::string& text) { return QString::fromStdString(text); }

// With VELMORA_TRACE set, what the window shows is also written to standard output, so that a person
// or a script running the monitor without a screen can follow it.
void trace(const char* what, const std::string& text) {
    // The variable is read once per process, so setting it later has no effect.
    static const bool enabled = std::getenv("VELMORA_TRACE") != nullptr;
    if (enabled) {
        std::printf("[monitor] %s: %s\n", what, text.c_str());
        std::fflush(stdout);
    }
}

QIcon applicationIcon() {
    // Draws a 32 x 32 rounded square with a white "V" in code, so no image file is needed.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(1, 1, 30, 30, 6, 6);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Sans"), 16, QFont::Bold);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("V"));
    return QIcon(pixmap);
}

// Where a widget laid out for the design's size goes in a window of another size.
QRect followResize(const QRect& design, MainWindow::Across across, MainWindow::Down down, QSize size) {
    // dx and dy are never negative. At the opening 900 x 365, dx is 244 and dy is 0: the grid
    // widens from 623 to 867, the buttons move from 546 to 790, and a centred label moves from 215
    // to 337.
    const int dx = std::max(size.width(), kDesignSize.width()) - kDesignSize.width();
    const int dy = std::max(size.height(), kDesignSize.height()) - kDesignSize.height();
    QRect placed = design;
    switch (across) {
    case MainWindow::Across::Fixed: break;
    case MainWindow::Across::Widens: placed.setWidth(design.width() + dx); break;
    case MainWindow::Across::Right: placed.moveLeft(design.left() + dx); break;
    case MainWindow::Across::Centred: placed.moveLeft(design.left() + dx / 2); break;
    }
    switch (down) {
    case MainWindow::Down::Fixed: break;
    case MainWindow::Down::Grows: placed.setHeight(design.height() + dy); break;
    case MainWindow::Down::Bottom: placed.moveTop(design.top() + dy); break;
    }
    return placed;
}

// A sunken horizontal rule across the design width, at the given top.
QFrame* bevel(QWidget* parent, int top) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, top, 641, 2);
    return line;
}

// Labels are 16 pixels high; bold is optional.
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, bool bold = false) {
    auto* result = new QLabel(text, parent);
    result->setGeometry(left, top, width, 16);
    if (bold) {
        QFont font = result->font();
        font.setBold(true);
        result->setFont(font);
    }
    return result;
}

}  // namespace

MainWindow::MainWindow(Clock& clock) : clock_(clock) {
    setWindowTitle(QStringLiteral("velmora Monitor Publicação"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setMinimumSize(kDesignSize);
    setWindowIcon(applicationIcon());
    // The layout is built before resize, so every placement exists when resize events re-place the
    // widgets for 900 x 365.
    buildLayout();
    resize(kOpeningSize);
    buildTray();

    // The cycle timer starts only through setCycleTimerActive, while the disconnect watch starts
    // here.
    cycleTimer_.setInterval(kCycleIntervalMs);
    disconnectTimer_.setInterval(kDisconnectIntervalMs);
    connect(&cycleTimer_, &QTimer::timeout, this, [this] { if (monitor_) monitor_->cycleTimerFired(); });
    // Qt holds a timer's next tick back while its previous one is still being handled, and the watch's message
    // box is opened from inside that handler: handled from a queued call instead, the watch keeps ticking
    // behind its own box and can still end the monitor that nobody is there to click for.
    connect(&disconnectTimer_, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { if (monitor_) monitor_->disconnectWatchFired(); }, Qt::QueuedConnection);
    });
    disconnectTimer_.start();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window on the primary screen's free area, using the size already set.
        move(screen->availableGeometry().center() - rect().center());
    }
}

// Hides the tray icon so it does not outlive the window.
MainWindow::~MainWindow() { trayIcon_.hide(); }

void MainWindow::buildLayout() {
    auto* reportsGroup = new QGroupBox(QStringLiteral("Processos sendo monitorados"), this);
    reportsGroup->setGeometry(8, 4, 641, 202);
    QFont bold = reportsGroup->font();
    bold.setBold(true);
    reportsGroup->setFont(bold);

    // The grid has ColumnCount columns, seven in all, two of them hidden.
    reportsGrid_ = new QTableWidget(0, ColumnCount, reportsGroup);
    reportsGrid_->setGeometry(9, 22, 623, 172);
    QFont plain = font();
    plain.setBold(false);  // set explicitly, or the grid inherits the frame's bold title font
    reportsGrid_->setFont(plain);
    reportsGrid_->horizontalHeader()->setFont(plain);
    reportsGrid_->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Planilha"),
                                                 QStringLiteral("Tipo de Publicação"), QStringLiteral("Última Publicação"),
                                                 QStringLiteral("Próxima Publicação"), QStringLiteral("TP_PUBLICACAO"),
                                                 QStringLiteral("Último resultado")});
    reportsGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    reportsGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    reportsGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportsGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    reportsGrid_->horizontalHeader()->setHighlightSections(false);
    reportsGrid_->verticalHeader()->setDefaultSectionSize(18);
    reportsGrid_->verticalHeader()->setFixedWidth(12);
    // The widths were chosen for a narrow 8-point font; a wider one still shows each title whole.
    const QFontMetrics metrics(plain);
    for (const auto& [column, width] :
         {std::pair{ColName, 250}, {ColPublication, 100}, {ColLast, 100}, {ColNext, 100}, {ColOutcome, 0}}) {
        // Each design width is a minimum, raised to the title's width plus 12 pixels. The outcome
        // column's 0 makes its title width the minimum, and the stretched last section then takes
        // the space left.
        const int titleWidth = metrics.horizontalAdvance(reportsGrid_->horizontalHeaderItem(column)->text()) + 12;
        reportsGrid_->setColumnWidth(column, std::max(width, titleWidth));
    }
    // The ID and publication-kind columns still hold data; selectedReportId reads the ID from the
    // hidden column.
    reportsGrid_->setColumnHidden(ColId, true);
    reportsGrid_->setColumnHidden(ColKind, true);
    reportsGrid_->horizontalHeader()->setStretchLastSection(true);
    // The group and the grid take all extra width and height. Everything below them moves down
    // with the bottom edge.
    follow(reportsGroup, Across::Widens, Down::Grows);
    follow(reportsGrid_, Across::Widens, Down::Grows);

    follow(bevel(this, 212), Across::Widens, Down::Bottom);
    follow(label(this, QStringLiteral("Processando:"), 12, 220, 80), Across::Fixed, Down::Bottom);
    processingLabel_ = follow(label(this, {}, 96, 220, 550), Across::Widens, Down::Bottom);
    follow(label(this, QStringLiteral("Observações:"), 12, 240, 80), Across::Fixed, Down::Bottom);
    observationLabel_ = follow(label(this, {}, 96, 240, 550), Across::Widens, Down::Bottom);
    follow(bevel(this, 262), Across::Widens, Down::Bottom);
    versionLabel_ = follow(label(this, QStringLiteral("VERSÃO:"), 215, 270, 225), Across::Centred, Down::Bottom);
    versionLabel_->setAlignment(Qt::AlignHCenter);
    activeSinceLabel_ =
        follow(label(this, QStringLiteral("Ativo desde: "), 215, 288, 225), Across::Centred, Down::Bottom);
    activeSinceLabel_->setAlignment(Qt::AlignHCenter);
    follow(bevel(this, 312), Across::Widens, Down::Bottom);
    follow(label(this, QStringLiteral("Situação:"), 12, 332, 60, true), Across::Fixed, Down::Bottom);
    // The status word keeps its place and width at any window size.
    statusLabel_ = follow(label(this, {}, 74, 332, 170), Across::Fixed, Down::Bottom);

    remindersNowButton_ = new QPushButton(QStringLiteral("Forçar Email"), this);
    remindersNowButton_->setGeometry(330, 324, 100, 30);
    publishNowButton_ = new QPushButton(QStringLiteral("Publicar Agora"), this);
    publishNowButton_->setGeometry(438, 324, 100, 30);
    hideButton_ = new QPushButton(QStringLiteral("Minimizar"), this);
    hideButton_->setGeometry(546, 324, 100, 30);
    // The buttons keep their distance from the right edge.
    for (QPushButton* button : {remindersNowButton_, publishNowButton_, hideButton_}) {
        follow(button, Across::Right, Down::Bottom);
    }

    connect(remindersNowButton_, &QPushButton::clicked, this,
            [this] { if (monitor_) monitor_->remindersNowRequested(); });
    connect(publishNowButton_, &QPushButton::clicked, this, [this] { if (monitor_) monitor_->publishNowRequested(); });
    connect(hideButton_, &QPushButton::clicked, this, [this] { if (monitor_) monitor_->hideRequested(); });
}

void MainWindow::buildTray() {
    // The "&" marks the menu shortcut letter.
    QAction* open = trayMenu_.addAction(QStringLiteral("&Abrir Monitor Publicação"));
    trayMenu_.addSeparator();
    QAction* quit = trayMenu_.addAction(QStringLiteral("&Sair"));
    connect(open, &QAction::triggered, this, [this] { if (monitor_) monitor_->openRequested(); });
    connect(quit, &QAction::triggered, this, [this] { if (monitor_) monitor_->quitRequested(); });

    trayIcon_.setIcon(applicationIcon());
    trayIcon_.setToolTip(QApplication::applicationDisplayName());
    trayIcon_.setContextMenu(&trayMenu_);
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a double-click opens the window; the context menu offers the same through its first
        // action.
        if (reason == QSystemTrayIcon::DoubleClick && monitor_) {
            monitor_->openRequested();
        }
    });
}

void MainWindow::showTrayIcon() {
    // Without a notification area the monitor runs the same, its window minimised instead of hidden.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon_.show();
    }
}

void MainWindow::showWindow() {
    show();
    raise();
    activateWindow();
}

void MainWindow::hideWindow() {
    // With no notification area a hidden window could never be opened again: keep it minimised instead.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::setLabel(QLabel* label, const std::string& text) {
    label->setText(qt(text));
    // repaint draws the text at once, so it shows even while the caller runs a long step without
    // returning to the event loop.
    label->repaint();
}

void MainWindow::setVersionText(const std::string& text) {
    setLabel(versionLabel_, text);
    trace("Rótulo", text);
}

void MainWindow::setActiveSinceText(const std::string& text) { setLabel(activeSinceLabel_, text); }

void MainWindow::setStatusWord(const std::string& text) {
    setLabel(statusLabel_, text);
    trace("Situação", text);
}

void MainWindow::setProcessingText(const std::string& text) {
    setLabel(processingLabel_, text);
    // Clearing the label writes no trace line; the same holds for observations.
    if (!text.empty()) {
        trace("Processando", text);
    }
}

void MainWindow::setObservationText(const std::string& text) {
    setLabel(observationLabel_, text);
    if (!text.empty()) {
        trace("Observações", text);
    }
}

void MainWindow::processPendingEvents() { QApplication::processEvents(); }

void MainWindow::showMessageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    trace("Mensagem", text);
    // Unattended, the message is only traced and no box blocks the thread.
    if (unattended_) {
        return;
    }
    // Any icon not named here is shown as Information.
    const QMessageBox::Icon shown = icon == MessageIcon::Error     ? QMessageBox::Critical
                                    : icon == MessageIcon::Warning ? QMessageBox::Warning
                                    : icon == MessageIcon::None    ? QMessageBox::NoIcon
                                                                   : QMessageBox::Information;
    QMessageBox box(shown, qt(title), qt(text), QMessageBox::Ok);
    // exec runs its own event loop until the box is dismissed.
    box.exec();
}

void MainWindow::showGenericMessage(const std::string& text, bool confirmation, bool closeByItself) {
    trace("Aviso", text);
    showGenericMessageWindow(text, confirmation, closeByItself, clock_);
}

void MainWindow::showClosingNotice(const std::string& text, std::chrono::seconds shownFor) {
    trace("Aviso", text);
    // The seconds convert to milliseconds, and the caller waits while the window stays up.
    showGenericMessageWindow(text, false, true, clock_, shownFor);
}

void MainWindow::showPassingNotice(const std::string& text, std::chrono::seconds shownFor) {
    trace("Aviso", text);
    showPassingGenericMessageWindow(text, shownFor);
}

void MainWindow::setCycleTimerActive(bool active) {
    if (active) {
        cycleTimer_.start();
    } else {
        cycleTimer_.stop();
    }
}

void MainWindow::setDisconnectTimerActive(bool active) {
    if (active) {
        disconnectTimer_.start();
    } else {
        disconnectTimer_.stop();
    }
}

void MainWindow::showReports(const std::vector<ReportRow>& rows) {
    // The selected report is read before the rows are replaced, so selection follows its ID rather
    // than its row.
    const int previous = selectedReportId();
    reportsGrid_->setRowCount(static_cast<int>(rows.size()));
    // The first row is current unless the report selected before is found again; with no rows
    // nothing is selected.
    int current = rows.empty() ? -1 : 0;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const ReportRow& report = rows[static_cast<std::size_t>(row)];
        const QString cells[ColumnCount] = {QString::number(report.id),      qt(report.name),
                                            qt(report.publication),          qt(report.lastPublication),
                                            qt(report.nextPublication),      QString::number(report.publicationKind),
                                            qt(report.lastOutcome)};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == ColOutcome) {
                item->setToolTip(cells[column]);  // whole, should the column be narrower than the text
            }
            reportsGrid_->setItem(row, column, item);
        }
        if (report.id == previous) {
            current = row;
        }
        trace("Grade", report.name + " | " + report.publication + " | última " + report.lastPublication +
                           " | próxima " + report.nextPublication + " | " + report.lastOutcome);
    }
    // Like a data grid, one row is always current while there are rows: the one selected before, or the first.
    if (current >= 0) {
        reportsGrid_->selectRow(current);
    }
    reportsGrid_->repaint();
}

int MainWindow::selectedReportId() const {
    // No current row, or an ID cell that does not parse, gives 0.
    const int row = reportsGrid_->currentRow();
    if (row < 0) {
        return 0;
    }
    const QTableWidgetItem* item = reportsGrid_->item(row, ColId);
    return item ? item->text().toInt() : 0;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Placement& placement : placements_) {
        // Each registered widget is placed from its design rectangle, not its current one, so
        // repeated resizes do not add up.
        placement.widget->setGeometry(followResize(placement.design, placement.across, placement.down, size()));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive; it is hidden, or minimised when there is no
    // notification area.
    event->ignore();
    hideWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The monitor is told on every show, including each reopening from the tray.
    if (monitor_) {
        monitor_->windowShown();
    }
}

}  // namespace velmora
