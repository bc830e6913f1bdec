#pragma once

#include <QComboBox>

namespace Shotwright {

// A pop-up whose text ends in "…" when it is narrower than the text (a long CSV header), instead
// of being cut off mid-word. While the text is shortened, its tool tip shows the whole text
// before its own.
class ElidingComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    QSize minimumSizeHint() const override;
    // Whether the shown text is shortened at the current width.
    bool isElided() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
};

} // namespace Shotwright
