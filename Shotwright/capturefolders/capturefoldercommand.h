#pragma once

#include "WrightKit/shotlistcoordinator.h"

#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Shotwright {

// The folder chooser of the capture-folder export, behind an interface so tests can answer it.
class CaptureFolderPanel
{
public:
    // The dialog's result code (QDialog::Accepted for OK) and the chosen folder, if any.
    using Completion = std::function<void(int response, const std::optional<QUrl> &folder)>;

    virtual ~CaptureFolderPanel() = default;
    // Asks for one folder in a free-standing panel (not a sheet of `parent`'s window) and
    // calls `completion` once, when the panel is answered.
    virtual void begin(QWidget *parent, Completion completion) = 0;
};

// A file dialog that chooses a single folder.
class FileDialogCaptureFolderPanel : public CaptureFolderPanel
{
public:
    void begin(QWidget *parent, Completion completion) override;
};

// One folder per row key of a window's data source, inside a folder the user picks.
class CaptureFolderCommand
{
public:
    // Commands begun after this call ask `factory` for their panel (tests answer it); an empty
    // function restores the file dialog.
    using PanelFactory = std::function<std::unique_ptr<CaptureFolderPanel>()>;
    static void setPanelFactory(PanelFactory factory);

    // The panel a new command asks for its folder: the tests' one, or the file dialog.
    static std::shared_ptr<CaptureFolderPanel> makePanel();

    // Shows a creation failure as an alert on `window`.
    static void presentError(QWidget *window, const WrightKit::ShotFolderError &error);

    // Creates one folder per row key of `source` in `folder`, in key order, unless the panel
    // was cancelled or gave no folder. Keys that cannot name a folder directly inside it
    // (empty, ".", "..", holding "/" or a NUL) are skipped; an existing folder counts as made.
    // The first failure ends the work and is returned; folders made before it stay.
    static std::expected<void, WrightKit::ShotFolderError>
    createCaptureFolders(int response, const std::optional<QUrl> &folder,
                         const WrightKit::MetadataSource *source);

    // Whether `key` names a folder directly inside the chosen one.
    static bool isFolderName(const QString &key);
};

} // namespace Shotwright
