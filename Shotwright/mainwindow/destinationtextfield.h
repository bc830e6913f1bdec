#pragma once

#include <QLineEdit>
#include <QList>
#include <QUrl>

class QMimeData;

namespace Shotwright {

// A read-only field that takes dropped files: it keeps their URLs, shows how many there are,
// and reports the drop. Refuses every drag while disabled.
class DestinationTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit DestinationTextField(QWidget *parent = nullptr);

    // The URLs of the last accepted drop.
    QList<QUrl> urls() const { return m_urls; }

    // Takes a drop; false when the field is disabled or the drop carries no local file.
    bool performDrop(const QMimeData *mimeData);

signals:
    // A drop was taken; the field's owner imports urls().
    void urlsDropped();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool accepts(const QMimeData *mimeData) const;

    QList<QUrl> m_urls;
};

} // namespace Shotwright
