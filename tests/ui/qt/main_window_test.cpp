/*
 * Checks that the Qt main window's report grid lets the last-outcome column take whatever width
 * the other columns leave. The check runs first at the window's starting size and again after the
 * window grows. Each time, the columns must fit the viewport with no horizontal scroll range, and
 * the failure text must fit inside its cell. The failure text is also the cell's tooltip.
 */
#include "ui/qt/main_window.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include "qt_application.h"
#include "support/fake_clock.h"

namespace velmora {
namespace {

constexpr int kOutcomeColumn = 6;

// The last outcome of each report reads whole without scrolling sideways, also in a window made wider, and its
// whole text is the cell's tip.
TEST(QtMainWindow, TheLastOutcomeTakesWhatTheScheduleLeavesAndShowsWhole) {
    qtApplication();
    test::FakeClock clock;
    MainWindow window(clock);
    const std::string failure = "Falhou: 530 Login incorrect.";
    window.showReports({{11, "Vendas por Vendedor", "Salvar na Pasta", "01/12/2026 08:00", "10/12/2026 08:00", 1, "OK"},
                        {12, "Tabela de Preços", "Enviar por FTP", "", "10/12/2026 09:30", 2, failure}});
    window.show();
    QApplication::processEvents();
    auto* grid = window.findChild<QTableWidget*>();
    ASSERT_NE(grid, nullptr);

    EXPECT_GE(window.minimumWidth(), 656);
    EXPECT_GE(window.minimumHeight(), 365);
    // The fit check is run at both sizes: the header's full length must fit in the viewport, the
    // scroll bar must have no range, and the outcome column must be a few pixels wider than the
    // failure text in the grid's own font.
    const auto fits = [&] {
        EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(grid->columnWidth(kOutcomeColumn),
                  grid->fontMetrics().horizontalAdvance(QString::fromStdString(failure)) + 8);
    };
    fits();
    EXPECT_EQ(grid->item(1, kOutcomeColumn)->toolTip(), QString::fromStdString(failure));

    const int outcomeWidth = grid->columnWidth(kOutcomeColumn);
    // All 200 extra pixels of width go to the outcome column. The grid starts 172 pixels high and
    // takes the whole extra 100 pixels of height.
    window.resize(window.width() + 200, window.height() + 100);
    QApplication::processEvents();
    fits();
    EXPECT_EQ(grid->columnWidth(kOutcomeColumn), outcomeWidth + 200);
    EXPECT_EQ(grid->height(), 172 + 100);
}

}  // namespace
}  // namespace velmora
