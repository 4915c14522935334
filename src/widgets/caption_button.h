// A push button whose caption wraps onto further lines when it does not fit,
// as captions like "Group assistant" must on the narrow command column.
#pragma once

#include <QPushButton>

// Alt with the mnemonic letter clicks it; the letter is underlined when drawn
// but the caption text itself stays as it is.
class CaptionButton : public QPushButton {
    Q_OBJECT
public:
    CaptionButton(const QString& name, const QString& caption, QWidget* parent, QChar mnemonic = QChar());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString drawnCaption() const;

    QChar mnemonic_;
};
