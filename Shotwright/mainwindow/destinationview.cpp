#include "destinationview.h"

#include "imagevalidator.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace Shotwright {

DestinationView::DestinationView(QWidget *parent)
    : QFrame(parent)
{
    setAcceptDrops(true);
    setMinimumHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QList<QUrl> DestinationView::localFileURLs(const QMimeData *mimeData)
{
    QList<QUrl> result;
    if (!mimeData || !mimeData->hasUrls())
        return result;
    for (const QUrl &url : mimeData->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            result.append(url);
    }
    return result;
}

bool DestinationView::performDrop(const QMimeData *mimeData)
{
    const QList<QUrl> dropped = localFileURLs(mimeData);
    if (dropped.isEmpty())
        return false;
    // A drop never descends into subfolders, whatever the open panel's check box says.
    QList<QUrl> images;
    for (const QUrl &url : dropped)
        ImageValidator::expand(url, images, false);
    emit imagesDropped(images);
    return true;
}

void DestinationView::dragEnterEvent(QDragEnterEvent *event)
{
    if (localFileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setHighlighted(true);
}

void DestinationView::dragMoveEvent(QDragMoveEvent *event)
{
    if (localFileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DestinationView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHighlighted(false);
    QFrame::dragLeaveEvent(event);
}

void DestinationView::dropEvent(QDropEvent *event)
{
    setHighlighted(false);
    if (performDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DestinationView::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void DestinationView::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(area, 8, 8);
    QColor fill = m_highlighted ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
    fill.setAlpha(m_highlighted ? 40 : 255);
    painter.fillPath(path, fill);
    QPen pen(m_highlighted ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
    pen.setWidthF(m_highlighted ? 2.0 : 1.2);
    pen.setStyle(Qt::DashLine);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.drawPath(path);
}

} // namespace Shotwright
