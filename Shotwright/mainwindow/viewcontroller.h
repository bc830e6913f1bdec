#pragma once

#include "Shotwright/datasourcepanel/datasourcepresentable.h"
#include "Shotwright/mainwindow/destinationview.h"
#include "Shotwright/mainwindow/imagevalidator.h"
#include "WrightKit/imageprovider.h"
#include "WrightKit/metadatamapping.h"
#include "WrightKit/metadataqueue.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace WrightKit {
class ShotlistCoordinator;
}

namespace Shotwright {

class WindowController;
class ShotlistViewController;
class MappingsDoc;
class ProgressIndicator;
class RuleEditor;
class RuleEditorController;

// The main view of a document window: the mapping rows, the data-source panel, the image
// drop area with its status, and the "Assign Metadata" button.
//
// It stores nothing into its document until its first appearance has read the document,
// installed the data-source panel and restored the rows; every change after that is stored.
class ViewController : public QWidget, public DataSourceDelegate
{
    Q_OBJECT
public:
    static constexpr const char *csvSourceName = "csvsource";
    static constexpr const char *imageSourceName = "imagesource";

    explicit ViewController(MappingsDoc *document, WindowController *window = nullptr,
                            QWidget *parent = nullptr);
    ~ViewController() override;

    MappingsDoc *document() const { return m_document; }

    // Outlets
    RuleEditor *ruleEditor() const { return m_ruleEditor; }
    RuleEditorController *ruleEditorController() const { return m_rules; }
    QLabel *imageCountLabel() const { return m_imageCountLabel; }
    ProgressIndicator *progressIndicator() const { return m_progressIndicator; }
    QPushButton *actionButton() const { return m_actionButton; }
    QToolButton *imageWarningButton() const { return m_imageWarningButton; }
    QToolButton *imageStatusButton() const { return m_imageStatusButton; }
    DestinationView *imageDropTarget() const { return m_imageDropTarget; }
    QWidget *imageDropNotice() const { return m_imageDropNotice; }
    QPushButton *chooseImagesButton() const { return m_chooseImagesButton; }
    QGroupBox *dataSourceBox() const { return m_dataSourceBox; }
    // Says what to do while the editor has no rows; hidden while it has some.
    QLabel *mappingsNotice() const { return m_mappingsNotice; }
    QMenu *dataSourceMenu() const { return m_dataSourceMenu; }

    bool firstLoad() const { return m_firstLoad; }
    DataSourcePresentable *datasourceView() const { return m_datasourceView.get(); }
    WrightKit::URLImageProvider &provider() { return *m_provider; }
    const std::shared_ptr<WrightKit::URLImageProvider> &sharedProvider() const
    {
        return m_provider;
    }
    const std::optional<ValidatedImages> &validatedImages() const { return m_validatedImages; }

    // Data-source panels
    void setDatasource(QAction *sender);
    void switchDataSource(const QString &name);
    void embedDataSource();
    // Sets the check marks of the data-source menu. Every item of that menu stays enabled, so
    // the answer (whether the item is enabled) is always true.
    bool validateUserInterfaceItem(QAction *item);

    // DataSourceDelegate
    void updateImageStatus() override;
    void saveCriteria() override;
    void reloadCriteria() override;
    void reloadCriteriaRemovingMissingFields() override;
    QObject *notificationObject() override { return this; }
    QWidget *alertParent() override { return this; }

    // Takes the drop area's URLs as the window's images.
    void setDroppedImages(const QList<QUrl> &urls);

    // Image selection
    void selectImagesAction();
    // Takes the open panel's answer into `provider`, then calls `completion`.
    static void openPanelDidEnd(int response, const QList<QUrl> &chosen, bool includeSubfolders,
                                WrightKit::URLImageProvider &provider,
                                const std::function<void()> &completion);
    void imagesDidChange();

    // Write command
    void assignMetadata();
    // The rule editor's complete rows as mappings, in row order.
    QList<WrightKit::MetadataMapping> metadataMappings() const;
    void setWorking(bool working);
    // Logs the result of a write, presents an error on the window, and ends the busy state.
    void metadataWriteDidFinish(const WrightKit::MetadataQueue::Outcome &outcome);
    // The write method stored in the user defaults: 0 direct, 2 Capture One, anything else
    // XMP sidecars.
    static WrightKit::MetadataQueue::WriteMethod writeMethod();
    // Whether the button may start a write: images that pass validation and a data source
    // with rows.
    bool canAssignMetadata() const;

    QSize sizeHint() const override { return {880, 660}; }

    // What a shotlist view of this window works on: the window's images and its panel's data
    // source. The view recomputes on this window's dataSourceChanged posts.
    std::shared_ptr<WrightKit::ShotlistCoordinator> makeShotlistCoordinator() const;
    // Opens a new shotlist view of this window (closing one that is open) beside the status
    // button.
    void showShotlist();
    ShotlistViewController *shotlistView() const;

    // Asks for a folder and creates one capture folder per row key in it.
    void exportCaptureFolders();
    // The folder panel's answer: creates the folders of the current data source and presents a
    // failure on this window.
    void createCaptureFolders(int response, const std::optional<QUrl> &folder);
    QAction *exportCaptureFoldersItem() const { return m_exportCaptureFoldersItem; }

signals:
    // The status button asks for the shotlist of this window's images.
    void shotlistRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The field names of the current panel's data source; none without a panel.
    QStringList currentFieldNames() const;
    void viewDidLoad();
    void viewDidAppear();
    void applyEditable(bool editable);
    void followDocumentSource();
    void showImageWarning();
    void presentError(const WrightKit::MetadataQueue::Error &error);
    // A write that left images unwritten: the count, the first of them, the rest in details.
    void presentWriteReport(const ExifBridge::WriteReport &report);
    std::unique_ptr<DataSourcePresentable> makePanel(const QString &name);
    void storeDatasourceWrapper();
    bool isOwnPost(QObject *object) const;
    void buildLayout();
    void updateMappingsArea();

    QPointer<MappingsDoc> m_document;
    QPointer<WindowController> m_window;

    RuleEditor *m_ruleEditor = nullptr;
    RuleEditorController *m_rules = nullptr;
    QLabel *m_imageCountLabel = nullptr;
    ProgressIndicator *m_progressIndicator = nullptr;
    QPushButton *m_actionButton = nullptr;
    QToolButton *m_imageWarningButton = nullptr;
    QToolButton *m_imageStatusButton = nullptr;
    DestinationView *m_imageDropTarget = nullptr;
    QWidget *m_imageDropNotice = nullptr;
    QPushButton *m_chooseImagesButton = nullptr;
    QGroupBox *m_dataSourceBox = nullptr;
    QLabel *m_mappingsNotice = nullptr;
    QVBoxLayout *m_dataSourceLayout = nullptr;
    QMenu *m_dataSourceMenu = nullptr;
    QAction *m_exportCaptureFoldersItem = nullptr;
    QPointer<ShotlistViewController> m_shotlistView;

    bool m_firstLoad = true;
    bool m_appeared = false;
    bool m_working = false;
    std::unique_ptr<DataSourcePresentable> m_datasourceView;
    std::shared_ptr<WrightKit::URLImageProvider> m_provider;
    std::optional<ValidatedImages> m_validatedImages;
    QSet<QString> m_writeImages; // the image paths of the write under way
};

} // namespace Shotwright
