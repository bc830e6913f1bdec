#pragma once

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;

namespace Shotwright {

// The small pop-up beside the warning button that explains which images are set aside.
class ImageWarningViewController : public QFrame
{
    Q_OBJECT
public:
    explicit ImageWarningViewController(QWidget *parent = nullptr);

    std::optional<QString> warningText;
    QLabel *warningTextField() const { return m_warningTextField; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_warningTextField;
};

} // namespace Shotwright
