#include "progressindicator.h"

#include <QPainter>

namespace Shotwright {

static constexpr int spokeCount = 12;

ProgressIndicator::ProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokeCount;
        update();
    });
    // Keeps its place in the layout while stopped, so the button beside it does not move.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
}

void ProgressIndicator::startAnimation()
{
    m_timer.start();
    show();
}

void ProgressIndicator::stopAnimation()
{
    m_timer.stop();
    hide();
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokeCount; ++i) {
        const int age = (m_step - i + spokeCount) % spokeCount;
        color.setAlphaF(1.0 - age / qreal(spokeCount) * 0.85);
        QPen pen(color, side / 9.0, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        painter.rotate(360.0 / spokeCount);
    }
}

} // namespace Shotwright
