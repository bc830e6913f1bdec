#include "imagewarningviewcontroller.h"

#include "Shotwright/windowkeys.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace Shotwright {

ImageWarningViewController::ImageWarningViewController(QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_warningTextField(new QLabel(this))
    , m_ignoredImagesList(new QListWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    closeWithKeys(this);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_warningTextField->setWordWrap(true);
    m_warningTextField->setMinimumWidth(240);
    m_warningTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_warningTextField);
    m_ignoredImagesList->setObjectName(QStringLiteral("ignoredImagesList"));
    m_ignoredImagesList->setSelectionMode(QAbstractItemView::NoSelection);
    m_ignoredImagesList->setFocusPolicy(Qt::NoFocus);
    m_ignoredImagesList->hide();
    texts->addWidget(m_ignoredImagesList, 1);
    layout->addLayout(texts, 1);
}

void ImageWarningViewController::loadContents()
{
    if (warningText)
        m_warningTextField->setText(*warningText);
    m_ignoredImagesList->clear();
    for (const IgnoredImage &image : std::as_const(ignoredImages)) {
        const QString path = image.url.toLocalFile();
        const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
        auto *item = new QListWidgetItem(
            QStringLiteral("%1 \u2014 %2").arg(name.isEmpty() ? path : name, image.reasonText()),
            m_ignoredImagesList);
        item->setToolTip(path);
    }
    m_ignoredImagesList->setVisible(!ignoredImages.isEmpty());
    // Up to eight rows before the list scrolls.
    const int rows = std::min<int>(ignoredImages.size(), 8);
    const int rowHeight = m_ignoredImagesList->sizeHintForRow(0);
    m_ignoredImagesList->setFixedHeight(rows * std::max(rowHeight, 1) +
                                        2 * m_ignoredImagesList->frameWidth() + 2);
    int widest = 0;
    for (int row = 0; row < m_ignoredImagesList->count(); ++row)
        widest = std::max(widest, m_ignoredImagesList->fontMetrics().horizontalAdvance(
                                      m_ignoredImagesList->item(row)->text()));
    m_ignoredImagesList->setMinimumWidth(std::min(widest + 32, 520));
}

void ImageWarningViewController::showEvent(QShowEvent *event)
{
    loadContents();
    QFrame::showEvent(event);
}

} // namespace Shotwright
