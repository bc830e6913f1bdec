#include "destinationtextfield.h"

#include "destinationview.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace Shotwright {

DestinationTextField::DestinationTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setAcceptDrops(true);
}

bool DestinationTextField::accepts(const QMimeData *mimeData) const
{
    return isEnabled() && !DestinationView::localFileURLs(mimeData).isEmpty();
}

bool DestinationTextField::performDrop(const QMimeData *mimeData)
{
    if (!accepts(mimeData))
        return false;
    m_urls = DestinationView::localFileURLs(mimeData);
    setText(QStringLiteral("%1 selected files").arg(m_urls.size()));
    emit urlsDropped();
    return true;
}

void DestinationTextField::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void DestinationTextField::dragMoveEvent(QDragMoveEvent *event)
{
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DestinationTextField::dropEvent(QDropEvent *event)
{
    if (performDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace Shotwright
