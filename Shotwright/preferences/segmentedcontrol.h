#pragma once

#include <QIcon>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace Shotwright {

// A row of joined buttons of which exactly one is selected, like a tab bar without tabs.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    int addSegment(const QString &label, const QIcon &icon = QIcon());
    int segmentCount() const;
    QToolButton *segment(int index) const;

    // -1 when nothing is selected yet.
    int selectedSegment() const;
    // Selects without emitting segmentSelected: the caller already knows.
    void setSelectedSegment(int index);

    // Shows each segment's icon above its label, as a toolbar does, instead of the label alone.
    void setIconsAboveLabels(bool above);

signals:
    // The user picked another segment.
    void segmentSelected(int index);

private:
    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
    bool m_iconsAboveLabels = false;
};

} // namespace Shotwright
