#include "imageopenpanel.h"

#include "imagevalidator.h"

#include "Shotwright/filedialogs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>

namespace Shotwright {

ImageOpenAccessory::ImageOpenAccessory(QWidget *parent)
    : QWidget(parent)
    , m_includeSubdirsCheck(new QCheckBox(tr("Include subfolders"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(m_includeSubdirsCheck);
    layout->addStretch();
}

ImageOpenPanel::ImageOpenPanel()
    : QFileDialog(nullptr, tr("Choose Images"))
    , m_accessory(nullptr)
{
    // The platform dialogs cannot carry an accessory or choose files and folders at once.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Ninety-six patterns say less than their name.
    setOption(QFileDialog::HideNameFilterDetails, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const QString &extension : ImageValidator::writableExtensions())
        patterns.append(QStringLiteral("*.") + extension.toLower());
    setNameFilter(tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    setLabelText(QFileDialog::Accept, tr("Open"));

    m_accessory = new ImageOpenAccessory(this);
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(m_accessory, grid->rowCount(), 0, 1, grid->columnCount());
    prepareFileDialog(this);
}

ImageOpenPanel *ImageOpenPanel::sharedOpenPanel()
{
    static QPointer<ImageOpenPanel> panel;
    if (!panel)
        panel = new ImageOpenPanel;
    return panel;
}

void ImageOpenPanel::accept()
{
    // A chosen folder is a valid answer here; the stock dialog would open it instead.
    QList<QUrl> chosen;
    for (const QString &path : selectedFiles()) {
        if (QFileInfo::exists(path))
            chosen.append(QUrl::fromLocalFile(path));
    }
    if (chosen.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    m_chosen = chosen;
    QDialog::accept();
}

void ImageOpenPanel::beginSheet(QWidget *window, std::function<void(int)> done)
{
    m_chosen.clear();
    // The first use opens where the user works; later uses keep the panel's own folder.
    if (!m_used) {
        m_used = true;
        setDirectory(startFolder({documentFolder(window), lastUsedFolder()}));
    }
    // Parented only while shown, so closing a window never takes the shared panel with it.
    setParent(window, windowFlags());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Only the previous sheet's answer is dropped; the panel's own tidying stays connected.
    disconnect(m_sheetConnection);
    m_sheetConnection = connect(this, &QDialog::finished, this, [this, done](int result) {
        disconnect(m_sheetConnection);
        setParent(nullptr, windowFlags());
        if (done)
            done(result);
    });
    open();
}

} // namespace Shotwright
