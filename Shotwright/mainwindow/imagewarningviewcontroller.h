#pragma once

#include "Shotwright/mainwindow/imagevalidator.h"

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QListWidget;

namespace Shotwright {

// The small pop-up beside the warning button that explains which images are set aside.
class ImageWarningViewController : public QFrame
{
    Q_OBJECT
public:
    explicit ImageWarningViewController(QWidget *parent = nullptr);

    std::optional<QString> warningText;
    // Listed below the text, each with its reason.
    QList<IgnoredImage> ignoredImages;
    QLabel *warningTextField() const { return m_warningTextField; }
    QListWidget *ignoredImagesList() const { return m_ignoredImagesList; }

    // Shows warningText and ignoredImages; done on showing, and earlier by a caller that needs
    // the view's size first.
    void loadContents();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_warningTextField;
    QListWidget *m_ignoredImagesList;
};

} // namespace Shotwright
