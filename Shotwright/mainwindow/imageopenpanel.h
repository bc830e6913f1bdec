#pragma once

#include <QFileDialog>
#include <QList>
#include <QUrl>
#include <QWidget>

class QCheckBox;

namespace Shotwright {

// The open panel's accessory: whether chosen folders are listed with their subfolders.
class ImageOpenAccessory : public QWidget
{
    Q_OBJECT
public:
    explicit ImageOpenAccessory(QWidget *parent = nullptr);
    QCheckBox *includeSubdirsCheck() const { return m_includeSubdirsCheck; }

private:
    QCheckBox *m_includeSubdirsCheck;
};

// The one open panel of the application: picks image files and folders. Its folder,
// selection and check box carry over from one use to the next.
class ImageOpenPanel : public QFileDialog
{
    Q_OBJECT
public:
    static ImageOpenPanel *sharedOpenPanel();

    ImageOpenAccessory *accessory() const { return m_accessory; }
    // What the user chose at the last "Open", in the panel's order.
    QList<QUrl> chosenURLs() const { return m_chosen; }

    // Shows the panel modal to `window`; `done` receives the dialog's result code.
    void beginSheet(QWidget *window, std::function<void(int)> done);

protected:
    void accept() override;

private:
    explicit ImageOpenPanel();

    ImageOpenAccessory *m_accessory;
    QList<QUrl> m_chosen;
    bool m_used = false;
    QMetaObject::Connection m_sheetConnection;
};

} // namespace Shotwright
