/*
 * Draws a push button in two passes, the style's frame first and the wrapped caption over it. The
 * mnemonic works through a shortcut of its own, since text() carries no marker for it;
 * drawnCaption adds one for painting.
 */
#include "widgets/caption_button.h"

#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>

CaptionButton::CaptionButton(const QString& name, const QString& caption, QWidget* parent, QChar mnemonic)
    : QPushButton(caption, parent), mnemonic_(mnemonic)
{
    setObjectName(name);
    if (!mnemonic.isNull()) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | QKeySequence(QString(mnemonic))[0].key()), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isVisible() && isEnabled())
                animateClick();
        });
    }
}

// The caption with an ampersand before the mnemonic letter, for drawing only.
QString CaptionButton::drawnCaption() const
{
    QString drawn = text();
    // Doubling must come before the marker goes in, or the marker would be doubled too. "Save &
    // go" with mnemonic g becomes "Save && &go", drawn as "Save & go" with the g underlined.
    drawn.replace('&', "&&");
    const qsizetype at = mnemonic_.isNull() ? -1 : drawn.indexOf(mnemonic_, 0, Qt::CaseInsensitive);
    if (at >= 0)
        drawn.insert(at, '&');
    return drawn;
}

void CaptionButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = drawnCaption();
    // With the text emptied, the style draws no caption of its own under the wrapped one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(room, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(), isEnabled(),
                         caption, QPalette::ButtonText);
}
