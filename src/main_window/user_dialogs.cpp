/*
 * Implements the user dialogs with Qt's message box, beep and file chooser.
 */
#include "main_window/user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

const char* const kProgramTitle = "Tessaro";
const char* const kNoFileLoaded = "No file loaded!";

void ToolkitDialogs::message(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, parent);
    // Messages quote text from the user's file, which must never be taken as markup.
    box.setTextFormat(Qt::PlainText);
    // Blocks the caller until the box is closed, while a nested event loop keeps timers firing.
    box.exec();
}

void ToolkitDialogs::beep() { QApplication::beep(); }

std::optional<QString> ToolkitDialogs::chooseMeshFile(QWidget* parent)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), QString(), "Mesh files (*.msh)");
    // Qt returns an empty string on cancel; nullopt lets the caller keep its current file.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
