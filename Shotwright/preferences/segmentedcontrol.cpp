#include "segmentedcontrol.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace Shotwright {

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::segmentSelected);
}

int SegmentedControl::addSegment(const QString &label, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setText(label);
    button->setIcon(icon);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolButtonStyle(icon.isNull()        ? Qt::ToolButtonTextOnly
                               : m_iconsAboveLabels ? Qt::ToolButtonTextUnderIcon
                                                    : Qt::ToolButtonTextBesideIcon);
    const int index = segmentCount();
    m_group->addButton(button, index);
    m_layout->addWidget(button);
    return index;
}

int SegmentedControl::segmentCount() const
{
    return int(m_group->buttons().size());
}

QToolButton *SegmentedControl::segment(int index) const
{
    return qobject_cast<QToolButton *>(m_group->button(index));
}

int SegmentedControl::selectedSegment() const
{
    return m_group->checkedId();
}

void SegmentedControl::setSelectedSegment(int index)
{
    if (QAbstractButton *button = m_group->button(index)) {
        const QSignalBlocker blocker(m_group);
        button->setChecked(true);
    }
}

void SegmentedControl::setIconsAboveLabels(bool above)
{
    m_iconsAboveLabels = above;
    for (QAbstractButton *button : m_group->buttons()) {
        auto *tool = static_cast<QToolButton *>(button);
        if (!tool->icon().isNull())
            tool->setToolButtonStyle(above ? Qt::ToolButtonTextUnderIcon
                                           : Qt::ToolButtonTextBesideIcon);
    }
}

} // namespace Shotwright
