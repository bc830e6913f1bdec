#pragma once

#include <QFrame>
#include <QList>
#include <QUrl>

class QMimeData;

namespace Shotwright {

// What the drop area asks of its window.
class DestinationViewDelegate
{
public:
    virtual ~DestinationViewDelegate() = default;
    // Takes the dropped (and expanded) URLs as the window's images.
    virtual void setDroppedImages(const QList<QUrl> &urls) = 0;
};

// The window's drop area for image files and folders.
class DestinationView : public QFrame
{
    Q_OBJECT
public:
    explicit DestinationView(QWidget *parent = nullptr);

    // Not owned; the window that sets itself here outlives its drop area.
    DestinationViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(DestinationViewDelegate *delegate) { m_delegate = delegate; }

    // The local files and folders a drag carries; remote URLs are left out.
    static QList<QUrl> localFileURLs(const QMimeData *mimeData);

    // Takes a drop; false when it carries no local file (the drop is refused).
    bool performDrop(const QMimeData *mimeData);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlighted(bool highlighted);

    DestinationViewDelegate *m_delegate = nullptr;
    bool m_highlighted = false;
};

} // namespace Shotwright
