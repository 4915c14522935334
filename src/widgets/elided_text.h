// One line of text that keeps to the room it is given: cut in the middle
// with an ellipsis where it does not fit, the whole of it as the tooltip and
// the accessible name, so it can be read at any width.
#pragma once

#include <QString>
#include <QWidget>

class ElidedText : public QWidget {
public:
    explicit ElidedText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // What fits in the width it has now.
    QString shown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
