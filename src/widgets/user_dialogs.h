// The program's only ways of talking to the user outside its windows: the
// message box, the beep and the open-file dialog. Windows receive this seam
// instead of calling the toolkit, so tests can record what was said, beeped or
// chosen without a modal box blocking them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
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
    // Asked again and again while a command reads its file, with no event
    // handled meanwhile: true when the user wants the command stopped.
    virtual bool stopRequested() { return false; }
};

// Create after the application object: it watches the mouse presses of the
// whole program to end one that a modal box cut short. A command is stopped
// by Escape held down while one of the program's windows has the keyboard;
// that is seen only where the window system tells the keyboard's state
// without handing out events (X11, not Wayland).
class ToolkitDialogs final : public QObject, public UserDialogs {
public:
    ToolkitDialogs();
    void message(QWidget* parent, const QString& text) override;
    void beep() override;
    std::optional<QString> chooseMeshFile(QWidget* parent) override;
    bool stopRequested() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> pressed_; // the widget holding the mouse since its press
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    std::chrono::steady_clock::time_point lastLook_{};
    bool eatEscape_ = false; // the key events of the Escape that stopped a command
};
