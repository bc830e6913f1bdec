#include "capturefoldercommand.h"

#include "Platform/log.h"
#include "Shotwright/erroralert.h"
#include "Shotwright/filedialogs.h"
#include "WrightKit/textfiledatasource.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace Shotwright {

namespace {

CaptureFolderCommand::PanelFactory &panelFactory()
{
    static CaptureFolderCommand::PanelFactory factory;
    return factory;
}

} // namespace

void FileDialogCaptureFolderPanel::begin(QWidget *parent, Completion completion)
{
    // Free-standing: the window stays usable while the panel is open.
    auto *dialog =
        new QFileDialog(nullptr, QObject::tr("Choose the Folder for the Capture Folders"),
                        startFolder({lastUsedFolder(), documentFolder(parent)}));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QObject::tr("Create Folders"));
    prepareFileDialog(dialog);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        const QList<QUrl> urls = dialog->selectedUrls();
        completion(result, urls.isEmpty() || urls.first().isEmpty()
                               ? std::nullopt
                               : std::optional<QUrl>(urls.first()));
    });
    dialog->open();
}

void CaptureFolderCommand::setPanelFactory(PanelFactory factory)
{
    panelFactory() = std::move(factory);
}

std::shared_ptr<CaptureFolderPanel> CaptureFolderCommand::makePanel()
{
    if (panelFactory())
        return panelFactory()();
    return std::make_shared<FileDialogCaptureFolderPanel>();
}

void CaptureFolderCommand::presentError(QWidget *window, const WrightKit::ShotFolderError &error)
{
    QMessageBox *box = presentErrorAlert(window, error.description(), error.failureReason());
    box->setWindowTitle(QObject::tr("Capture Folders Not Created"));
    box->setObjectName(QStringLiteral("captureFolderErrorAlert"));
}

bool CaptureFolderCommand::isFolderName(const QString &key)
{
    return !key.isEmpty() && key != QLatin1String(".") && key != QLatin1String("..") &&
           !key.contains(QLatin1Char('/')) && !key.contains(QChar(0));
}

std::expected<void, WrightKit::ShotFolderError>
CaptureFolderCommand::createCaptureFolders(int response, const std::optional<QUrl> &folder,
                                           const WrightKit::MetadataSource *source)
{
    if (response != QDialog::Accepted)
        return {};
    if (!folder || !folder->isLocalFile()) {
        Platform::systemLog(QStringLiteral("ExportCaptureFolders OpenPanel does not have a URL"));
        return {};
    }
    const QStringList keys = source ? source->rowKeys() : QStringList();
    Platform::systemLog(QStringLiteral("Creating %1 capture folders in %2")
                            .arg(QString::number(keys.size()), folder->toLocalFile()));

    QStringList names;
    names.reserve(keys.size());
    for (const QString &key : keys) {
        if (isFolderName(key))
            names.append(key);
        else
            Platform::systemLog(QStringLiteral("Skipping capture folder for shot \u201c%1\u201d: "
                                               "not a folder name")
                                    .arg(key));
    }
    // The coordinator makes the folders in key order and stops at the first failure; without a
    // provider it points no image list at them.
    WrightKit::ShotlistCoordinator folders(nullptr,
                                           std::make_shared<WrightKit::TextFileDataSource>(names));
    return folders.createShotFolders(*folder);
}

} // namespace Shotwright
