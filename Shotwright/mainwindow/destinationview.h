#pragma once

#include <QFrame>
#include <QList>
#include <QUrl>

class QMimeData;

namespace Shotwright {

// The window's drop area for image files and folders. A drop is reported by imagesDropped(),
// which the window takes as its images.
class DestinationView : public QFrame
{
    Q_OBJECT
public:
    explicit DestinationView(QWidget *parent = nullptr);

    // The local files and folders a drag carries; remote URLs are left out.
    static QList<QUrl> localFileURLs(const QMimeData *mimeData);

    // Takes a drop; false when it carries no local file (the drop is refused).
    bool performDrop(const QMimeData *mimeData);

signals:
    // The dropped URLs, folders expanded to the images directly inside them.
    void imagesDropped(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlighted(bool highlighted);

    bool m_highlighted = false;
};

} // namespace Shotwright
