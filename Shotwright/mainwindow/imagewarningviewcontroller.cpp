#include "imagewarningviewcontroller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace Shotwright {

ImageWarningViewController::ImageWarningViewController(QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_warningTextField(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    m_warningTextField->setWordWrap(true);
    m_warningTextField->setMinimumWidth(240);
    m_warningTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_warningTextField, 1);
}

void ImageWarningViewController::showEvent(QShowEvent *event)
{
    if (warningText)
        m_warningTextField->setText(*warningText);
    QFrame::showEvent(event);
}

} // namespace Shotwright
