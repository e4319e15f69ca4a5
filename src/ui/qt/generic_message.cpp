/*
 * Builds the fixed-layout message dialog and shows it modeless in one of two ways. One returns at
 * once and closes the window by a timer. The other can keep the calling thread waiting, still
 * processing events, before it closes the window. The window deletes itself on close, so a pointer
 * to it is good only until then. The outer size is applied again after showing, since the frame is
 * known only then.
 */
#include "ui/qt/generic_message.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QTimer>
#include <chrono>

#include "common/clock.h"

namespace velmora {

namespace {
constexpr int kOuterWidth = 540;
constexpr int kOuterHeightPlain = 80;
constexpr int kOuterHeightConfirmation = 200;

// Outer sizes count the frame; Qt sizes the client area, so the frame is taken off when the platform has one.
void setOuterSize(QWidget& window, int width, int height) {
    // Before the window is framed both sizes are equal and the frame is zero. With a 16 x 39
    // frame, 540 x 200 becomes a client area of 524 x 161.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    window.setFixedSize(width - frame.width(), height - frame.height());
}
}  // namespace

GenericMessageWindow::GenericMessageWindow(const QString& text, bool confirmation)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      messageLabel_(new QLabel(QStringLiteral("Mensagem Genérica"), this)),
      agreeBox_(new QCheckBox(QStringLiteral("Estou ciente destas informações."), this)),
      panel_(new QFrame(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), panel_)) {
    // Closing deletes the window, which ends its ownership of the child widgets.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Aviso do Sistema"));
    setModal(false);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    messageLabel_->setGeometry(8, 16, 517, 72);
    messageLabel_->setWordWrap(true);
    messageLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    agreeBox_->setGeometry(8, 94, 185, 17);
    static_cast<QFrame*>(panel_)->setFrameShape(QFrame::StyledPanel);
    okButton_->setGeometry(445, 7, 75, 25);
    // The OK button stays disabled until the box is ticked; toggled drives setEnabled, so
    // unticking disables it again.
    okButton_->setEnabled(false);

    connect(agreeBox_, &QCheckBox::toggled, okButton_, &QPushButton::setEnabled);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::close);

    // This must come before applyOuterSize, which picks the height from whether the box is
    // visible.
    panel_->setVisible(confirmation);
    agreeBox_->setVisible(confirmation);
    okButton_->setVisible(confirmation);
    applyOuterSize();
    messageLabel_->setText(text);
}

void GenericMessageWindow::applyOuterSize() {
    // isVisibleTo answers by the widget's own flag, so it works before the dialog itself is shown.
    setOuterSize(*this, kOuterWidth, agreeBox_->isVisibleTo(this) ? kOuterHeightConfirmation : kOuterHeightPlain);
    // The panel is the bottom 40 pixels of the client area, at full width, and holds the OK
    // button.
    panel_->setGeometry(0, height() - 40, width(), 40);
}

namespace {
GenericMessageWindow* shownWindow(const std::string& text, bool confirmation) {
    auto* window = new GenericMessageWindow(QString::fromStdString(text), confirmation);  // deletes itself on close
    window->show();
    window->raise();
    window->applyOuterSize();  // the frame is known only once the window is shown
    window->repaint();
    // Lets the platform handle the show and framing events, so the second sizing sees the real
    // frame.
    QApplication::processEvents();
    window->applyOuterSize();  // a window manager may frame it only now
    return window;
}
}  // namespace

void showPassingGenericMessageWindow(const std::string& text, std::chrono::milliseconds shownFor) {
    GenericMessageWindow* window = shownWindow(text, false);
    // The window is the timer's context, so if the window is already gone the call is dropped.
    QTimer::singleShot(shownFor, window, &QWidget::close);
}

void showGenericMessageWindow(const std::string& text, bool confirmation, bool closeByItself, Clock& clock,
                              std::chrono::milliseconds shownFor) {
    GenericMessageWindow* window = shownWindow(text, confirmation);
    if (closeByItself) {
        // The window's thread goes on answering meanwhile: the caller waits, not the window.
        constexpr std::chrono::milliseconds kAnswerEvery{100};
        // Waits in steps of 100 ms and processes events after each. For 250 ms it sleeps 100, 100
        // and then 50.
        for (std::chrono::milliseconds waited{0}; waited < shownFor; waited += kAnswerEvery) {
            clock.sleep(std::min(kAnswerEvery, shownFor - waited));
            QApplication::processEvents();
        }
        // Closing deletes the window. Without closeByItself the function returns and the window
        // stays open.
        window->close();
    }
}

}  // namespace velmora
