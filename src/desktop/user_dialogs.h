// The program's only ways of talking to the user outside its windows: the
// message box, the beep and the open-file dialog. Windows receive this seam
// instead of calling the toolkit, so tests can record what was said, beeped or
// chosen without a modal box blocking them.
#pragma once

#include "desktop/escape_watch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QWidget;

extern const char* const kProgramTitle;
// What every drawing command says when no file is chosen.
extern const char* const kNoFileLoaded;

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A modal box titled "Tessaro" with one OK button and no icon; plain text.
    virtual void message(QWidget* parent, const QString& text) = 0;
    virtual void beep() = 0;
    // The modal open-file dialog with the one filter "Mesh files (*.msh)";
    // nothing when the user cancels.
    virtual std::optional<QString> chooseMeshFile(QWidget* parent) = 0;
    // Around each command's read of its file; between them stopRequested() is
    // asked again and again, with no event handled meanwhile: true when the
    // user wants the command stopped.
    virtual void readStarts() {}
    virtual bool stopRequested() { return false; }
    virtual void readEnds() {}
    // The time a read's progress is judged by: how long it has run, when it
    // last showed its drawing. Tests set their own.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

// Create after the application object: it watches the mouse presses of the
// whole program to end one that a modal box cut short. A command is stopped
// by a press of Escape in one of the program's windows, as the watch sees it
// (by default the window system's: X11, not Wayland); clicks and keys made
// before that press and still queued are then dropped, not run afterwards.
class ToolkitDialogs final : public QObject, public UserDialogs {
public:
    explicit ToolkitDialogs(std::unique_ptr<EscapeWatch> watch = {});
    ~ToolkitDialogs() override;
    void message(QWidget* parent, const QString& text) override;
    void beep() override;
    std::optional<QString> chooseMeshFile(QWidget* parent) override;
    void readStarts() override;
    bool stopRequested() override;
    void readEnds() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> pressed_; // the widget holding the mouse since its press
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    std::unique_ptr<EscapeWatch> watch_;
    bool eatEscape_ = false; // the key events of the Escape that stopped a command
    // Input made before the Escape that stopped a command, still queued: it
    // was meant for the stopped command's time and is dropped, by its time.
    std::optional<std::uint32_t> dropUpTo_;
    Qt::MouseButtons droppedButtons_;  // pressed in dropped input: their releases go too
    bool dropShortcut_ = false;        // a dropped key's shortcut
};
