#include "desktop/user_dialogs.h"

#include "desktop/escape_watch.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>

const char* const kProgramTitle = "Tessaro";
const char* const kNoFileLoaded = "No file loaded!";

ToolkitDialogs::ToolkitDialogs(std::unique_ptr<EscapeWatch> watch) : watch_(std::move(watch))
{
    QCoreApplication::instance()->installEventFilter(this);
}

ToolkitDialogs::~ToolkitDialogs() = default;

namespace {

bool isInputMadeAt(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ToolkitDialogs::eventFilter(QObject* watched, QEvent* event)
{
    if (dropUpTo_ && isInputMadeAt(event->type())) {
        const auto* input = static_cast<QInputEvent*>(event);
        // The server's clock wraps after 49 days: the difference says which came first.
        const bool before = static_cast<std::int32_t>(static_cast<std::uint32_t>(input->timestamp()) - *dropUpTo_) <= 0;
        const QEvent::Type type = event->type();
        const bool release = type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease;
        if (before && !release) {
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
                droppedButtons_ |= static_cast<QMouseEvent*>(event)->button();
            dropShortcut_ = dropShortcut_ || type == QEvent::ShortcutOverride || type == QEvent::KeyPress;
            if (type != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
                return true;
        } else if (type == QEvent::MouseButtonRelease &&
                   (droppedButtons_ & static_cast<QMouseEvent*>(event)->button())) {
            // A dropped press's release: the press never reached its control.
            droppedButtons_ &= ~static_cast<QMouseEvent*>(event)->button();
            return true;
        } else if (!before) {
            // Input made since: everything before it has come.
            dropUpTo_.reset();
            dropShortcut_ = false;
        }
    }
    if (dropShortcut_ && event->type() == QEvent::Shortcut) {
        dropShortcut_ = false;
        return true;
    }
    // The Escape that stopped a command was queued meanwhile; it has done its work.
    if (eatEscape_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            eatEscape_ = false;
        return true;
    }
    // The first widget to see a press is the one the toolkit sends its release to.
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && watched->isWidgetType()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress && !pressed_) {
            pressed_ = static_cast<QWidget*>(watched);
            pressedButton_ = mouse->button();
        } else if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
            pressed_ = nullptr;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolkitDialogs::message(QWidget* parent, const QString& text)
{
    const QPointer<QWidget> pressed = pressed_;
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, parent);
    // Messages quote text from the user's file, which must never be taken as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // A box raised by a press takes that press's release, which the pressed
    // control then never sees: a slider would go on stepping and raise the box
    // again. It gets its release once its own press handling is done.
    if (pressed && pressed == pressed_) {
        const QPointF global = QCursor::pos();
        QCoreApplication::postEvent(pressed, new QMouseEvent(QEvent::MouseButtonRelease, pressed->mapFromGlobal(global),
                                                             global, pressedButton_, Qt::NoButton,
                                                             QGuiApplication::keyboardModifiers()));
        pressed_ = nullptr;
    }
}

void ToolkitDialogs::beep() { QApplication::beep(); }

void ToolkitDialogs::readStarts()
{
    if (!watch_)
        watch_ = windowSystemEscapeWatch();
    watch_->arm();
}

bool ToolkitDialogs::stopRequested()
{
    if (!watch_ || !watch_->pressed())
        return false;
    // The same press waits in the toolkit's queue; it has done its work.
    eatEscape_ = true;
    dropUpTo_ = watch_->pressTime();
    droppedButtons_ = Qt::NoButton;
    dropShortcut_ = false;
    return true;
}

void ToolkitDialogs::readEnds()
{
    if (watch_)
        watch_->disarm();
}

std::optional<QString> ToolkitDialogs::chooseMeshFile(QWidget* parent)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), QString(), "Mesh files (*.msh)");
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
