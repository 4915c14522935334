// A push button whose caption wraps onto further lines when it does not fit,
// as captions like "Group assistant" must on the narrow command column.
#pragma once

#include <QPushButton>

class CaptionButton : public QPushButton {
    Q_OBJECT
public:
    CaptionButton(const QString& name, const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
