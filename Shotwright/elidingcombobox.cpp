#include "elidingcombobox.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace Shotwright {

QSize ElidingComboBox::minimumSizeHint() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize text(fontMetrics().horizontalAdvance(QStringLiteral("MMMM\u2026")),
                     fontMetrics().height());
    return style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, text, this)
        .boundedTo(sizeHint());
}

QRect ElidingComboBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                   this);
}

bool ElidingComboBox::isElided() const
{
    return fontMetrics().horizontalAdvance(currentText()) > textRect().width();
}

bool ElidingComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && isElided() && toolTip() != currentText()) {
        const QString own = toolTip();
        QToolTip::showText(
            static_cast<QHelpEvent *>(event)->globalPos(),
            own.isEmpty() ? currentText() : currentText() + QStringLiteral("\n\n") + own, this);
        return true;
    }
    return QComboBox::event(event);
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, textRect().width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace Shotwright
