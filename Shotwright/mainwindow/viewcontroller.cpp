#include "viewcontroller.h"

#include "Platform/log.h"
#include "Shotwright/appnotifications.h"
#include "Shotwright/capturefolders/capturefoldercommand.h"
#include "Shotwright/csvpanel/csvdatasourceviewcontroller.h"
#include "Shotwright/erroralert.h"
#include "Shotwright/imagepanel/imagedatasoucecontroller.h"
#include "Shotwright/mainwindow/imageopenpanel.h"
#include "Shotwright/mainwindow/imagewarningviewcontroller.h"
#include "Shotwright/mainwindow/progressindicator.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/ruleeditor/ruleeditor.h"
#include "Shotwright/ruleeditor/ruleeditorcontroller.h"
#include "Shotwright/shotlist/shotlistviewcontroller.h"
#include "Shotwright/userdefaults.h"
#include "Shotwright/windowcontroller.h"
#include "Shotwright/windowkeys.h"
#include "Shotwright/writereportwords.h"
#include "WrightKit/shotlistcoordinator.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Shotwright {

namespace {
// A picture frame with a hill and a sun: the drop area's sign, drawn so that it needs no theme.
QPixmap photoGlyph(int side, const QColor &color, qreal ratio)
{
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    QPen pen(color, s / 16.0);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const QRectF frame(s * 0.1, s * 0.2, s * 0.8, s * 0.6);
    painter.drawRoundedRect(frame, s * 0.06, s * 0.06);
    QPainterPath hills;
    hills.moveTo(frame.left() + s * 0.04, frame.bottom() - s * 0.06);
    hills.lineTo(frame.left() + s * 0.3, frame.top() + s * 0.28);
    hills.lineTo(frame.left() + s * 0.46, frame.top() + s * 0.42);
    hills.lineTo(frame.left() + s * 0.58, frame.top() + s * 0.32);
    hills.lineTo(frame.right() - s * 0.04, frame.bottom() - s * 0.06);
    painter.drawPath(hills);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(frame.right() - s * 0.18, frame.top() + s * 0.16), s * 0.05,
                        s * 0.05);
    return pixmap;
}
} // namespace

ViewController::ViewController(MappingsDoc *document, WindowController *window, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_window(window)
    , m_provider(std::make_shared<WrightKit::URLImageProvider>(QList<QUrl>(), true))
{
    buildLayout();
    viewDidLoad();
}

ViewController::~ViewController() = default;

void ViewController::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);

    // Mappings: a title over the editor, which draws its own frame (a box around it would draw
    // a second one). The rows take the height the window gains.
    auto *mappingsSection = new QWidget(this);
    mappingsSection->setObjectName(QStringLiteral("mappingsSection"));
    auto *mappingsLayout = new QVBoxLayout(mappingsSection);
    mappingsLayout->setContentsMargins(0, 0, 0, 0);
    mappingsLayout->setSpacing(6);
    auto *mappingsTitle = new QLabel(tr("Mappings"), mappingsSection);
    mappingsLayout->addWidget(mappingsTitle);
    m_mappingsNotice = new QLabel(mappingsSection);
    m_mappingsNotice->setObjectName(QStringLiteral("mappingsNotice"));
    m_mappingsNotice->setWordWrap(true);
    m_mappingsNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_mappingsNotice->setForegroundRole(QPalette::PlaceholderText);
    m_mappingsNotice->hide();
    mappingsLayout->addWidget(m_mappingsNotice);
    m_ruleEditor = new RuleEditor(mappingsSection);
    m_ruleEditor->setObjectName(QStringLiteral("ruleEditor"));
    m_ruleEditor->setMinimumHeight(120);
    mappingsLayout->addWidget(m_ruleEditor, 1);
    layout->addWidget(mappingsSection, 1);

    // Data source
    m_dataSourceBox = new QGroupBox(tr("Data Source"), this);
    m_dataSourceLayout = new QVBoxLayout(m_dataSourceBox);
    m_dataSourceLayout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(m_dataSourceBox);

    // Images
    m_imageDropTarget = new DestinationView(this);
    auto *dropLayout = new QVBoxLayout(m_imageDropTarget);
    dropLayout->setContentsMargins(16, 16, 16, 16);
    dropLayout->setSpacing(6);
    dropLayout->addStretch();
    auto *icon = new QLabel(m_imageDropTarget);
    icon->setPixmap(
        photoGlyph(48, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    dropLayout->addWidget(icon);

    auto *notice = new QLabel(tr("Drop images or folders here"), m_imageDropTarget);
    notice->setAlignment(Qt::AlignCenter);
    notice->setForegroundRole(QPalette::PlaceholderText);
    QFont noticeFont = notice->font();
    noticeFont.setPointSizeF(noticeFont.pointSizeF() * 1.15);
    notice->setFont(noticeFont);
    m_imageDropNotice = notice;
    dropLayout->addWidget(notice);

    m_imageCountLabel = new QLabel(m_imageDropTarget);
    m_imageCountLabel->setAlignment(Qt::AlignCenter);
    QFont countFont = m_imageCountLabel->font();
    countFont.setPointSizeF(countFont.pointSizeF() * 1.3);
    countFont.setBold(true);
    m_imageCountLabel->setFont(countFont);
    dropLayout->addWidget(m_imageCountLabel);

    m_chooseImagesButton = new QPushButton(tr("Choose &Images…"), m_imageDropTarget);
    m_chooseImagesButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_chooseImagesButton, &QPushButton::clicked, this, &ViewController::selectImagesAction);
    dropLayout->addSpacing(4);
    dropLayout->addWidget(m_chooseImagesButton, 0, Qt::AlignHCenter);
    dropLayout->addStretch();
    // One height for both states (the notice or the count), measured while both are shown, so
    // the window does not shift when images arrive.
    m_imageDropTarget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_imageDropTarget->setFixedHeight(
        std::max(m_imageDropTarget->minimumHeight(), dropLayout->sizeHint().height()));
    layout->addWidget(m_imageDropTarget);

    // Status and the write button
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    // The status line's buttons: flat, an icon and a word.
    const auto statusButton = [this, bar](QStyle::StandardPixmap icon, const QString &text,
                                          const QString &toolTip) {
        auto *button = new QToolButton(this);
        button->setIcon(style()->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setText(text);
        button->setToolTip(toolTip);
        bar->addWidget(button);
        return button;
    };
    m_imageWarningButton =
        statusButton(QStyle::SP_MessageBoxWarning, tr("Some images will be ignored"),
                     tr("Show which images will be ignored"));
    connect(m_imageWarningButton, &QToolButton::clicked, this, &ViewController::showImageWarning);
    m_imageStatusButton = statusButton(QStyle::SP_FileDialogDetailedView, tr("Shotlist"),
                                       tr("Show which shots have images"));
    connect(m_imageStatusButton, &QToolButton::clicked, this, &ViewController::shotlistRequested);
    bar->addStretch();

    m_progressIndicator = new ProgressIndicator(this);
    bar->addWidget(m_progressIndicator);
    m_actionButton = new QPushButton(tr("&Assign Metadata"), this);
    m_actionButton->setDefault(true);
    // Wide enough for either title, so the bar does not jump while it writes.
    m_actionButton->setMinimumWidth(
        qMax(m_actionButton->sizeHint().width(),
             m_actionButton->fontMetrics().horizontalAdvance(QStringLiteral("Working…")) + 32));
    connect(m_actionButton, &QPushButton::clicked, this, &ViewController::assignMetadata);
    bar->addWidget(m_actionButton);
    layout->addLayout(bar);

    // The data-source menu
    m_dataSourceMenu = new QMenu(tr("&Data Source"), this);
    auto *group = new QActionGroup(m_dataSourceMenu);
    QAction *csvItem = m_dataSourceMenu->addAction(tr("&CSV File"));
    csvItem->setObjectName(QLatin1String(csvSourceName));
    csvItem->setCheckable(true);
    group->addAction(csvItem);
    connect(csvItem, &QAction::triggered, this, [this, csvItem] { setDatasource(csvItem); });
    QAction *imageItem = m_dataSourceMenu->addAction(tr("&Image Files"));
    imageItem->setObjectName(QLatin1String(imageSourceName));
    imageItem->setCheckable(true);
    group->addAction(imageItem);
    connect(imageItem, &QAction::triggered, this, [this, imageItem] { setDatasource(imageItem); });
    m_dataSourceMenu->addSeparator();
    m_exportCaptureFoldersItem = m_dataSourceMenu->addAction(tr("&Export Capture Folders\u2026"));
    m_exportCaptureFoldersItem->setObjectName(QStringLiteral("exportCaptureFolders"));
    connect(m_exportCaptureFoldersItem, &QAction::triggered, this,
            &ViewController::exportCaptureFolders);
    connect(m_dataSourceMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : m_dataSourceMenu->actions())
            validateUserInterfaceItem(item);
    });
    if (m_window)
        m_window->addContentMenu(m_dataSourceMenu);
}

void ViewController::viewDidLoad()
{
    updateImageStatus();

    m_rules = new RuleEditorController(m_ruleEditor, this);
    // The controller stores and rebuilds the rows; the panel's settings go with every store,
    // in the same undo step.
    m_rules->setSettingsProvider([this]() -> std::optional<FileWrapper> {
        return m_datasourceView ? m_datasourceView->fileWrapper() : std::nullopt;
    });
    // While the document is being shown, what the panel finds (a re-imported file) is taken
    // in without marking the document edited; after that only stores change it.
    connect(m_rules, &RuleEditorController::criteriaReloaded, this, [this] {
        if (m_firstLoad)
            storeDatasourceWrapper();
    });

    m_datasourceView = makePanel(QLatin1String(csvSourceName));
    m_datasourceView->setDelegate(this);

    // Only edits of this window's own rows are stored here: storing on another window's edit
    // would mark this document edited without a change.
    connect(&AppNotifications::shared(), &AppNotifications::criteriaChanged, this,
            [this](QObject *object) {
                if (isOwnPost(object))
                    saveCriteria();
            });
    connect(&AppNotifications::shared(), &AppNotifications::dataSourceChanged, this,
            [this](QObject *object) {
                if (object == this)
                    saveCriteria();
            });

    m_actionButton->setEnabled(false);

    connect(&UserDefaults::standard(), &UserDefaults::writeMethodValueChanged, this, [this] {
        updateImageStatus();
        AppNotifications::shared().postDataSourceChanged(this);
    });

    m_imageWarningButton->hide();
    connect(m_imageDropTarget, &DestinationView::imagesDropped, this,
            &ViewController::setDroppedImages);

    connect(this, &ViewController::shotlistRequested, this, &ViewController::showShotlist);

    connect(m_ruleEditor, &RuleEditor::rowsChanged, this, &ViewController::updateMappingsArea);
    if (m_document)
        connect(m_document, &MappingsDoc::currentCriteriaRowsChanged, this,
                &ViewController::updateMappingsArea);
    connect(&AppNotifications::shared(), &AppNotifications::dataSourceChanged, this,
            &ViewController::updateMappingsArea);
    updateMappingsArea();
}

void ViewController::updateMappingsArea()
{
    // The window is at least as wide as its widest row at its narrowest, so that every row's "−"
    // and "+" stay in sight; only a row wider than the screen needs the scroll bar. Rows shorten
    // their texts before they ask for more, so a longer row does not widen the window.
    int widest = m_ruleEditor->minimumRowsWidth();
    if (const QScreen *screen = this->screen()) {
        const QMargins margins = layout()->contentsMargins();
        widest = std::min(widest, screen->availableGeometry().width() - margins.left() -
                                      margins.right() - 16);
    }
    m_ruleEditor->setMinimumWidth(widest);

    const int rows = m_ruleEditor->numberOfRows();
    const qsizetype stored = m_document ? m_document->currentCriteriaRows().size() : 0;
    const bool loaded = m_datasourceView && m_datasourceView->hasMetadata();
    const bool images = dynamic_cast<ImageDataSouceController *>(m_datasourceView.get());
    const auto source = m_datasourceView ? m_datasourceView->panelDataSource() : nullptr;
    m_ruleEditor->setCanAddRows(source && !source->fieldNames().isEmpty(),
                                images ? tr("Choose a data source first: import images below.")
                                       : tr("Choose a data source first: a CSV file below."));
    QString notice;
    if (rows > 0) {
        // Rows say it all.
    } else if (stored > 0 && !loaded) {
        notice = stored == 1
                     ? tr("This document\u2019s mapping is stored and appears once the data "
                          "source is loaded.")
                     : tr("This document\u2019s %1 mappings are stored and appear once the data "
                          "source is loaded.")
                           .arg(stored);
    } else if (!loaded) {
        notice = images ? tr("To start, import images below (or switch to a CSV file in the Data "
                             "Source menu), then map their fields to tags.")
                        : tr("To start, choose a CSV file below (or switch to images in the Data "
                             "Source menu), then map its columns to tags.");
    } else {
        notice = images ? tr("Add a mapping with \u201c+\u201d to map a field to a tag.")
                        : tr("Add a mapping with \u201c+\u201d to map a column to a tag.");
    }
    m_mappingsNotice->setText(notice);
    // Room for the text at the narrowest the window gets, so that a wrapped line never takes
    // its height from the rows.
    m_mappingsNotice->setMinimumHeight(
        notice.isEmpty() ? 0 : m_mappingsNotice->heightForWidth(m_ruleEditor->minimumWidth()));
    m_mappingsNotice->setVisible(!notice.isEmpty());
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        viewDidAppear();
    }
}

void ViewController::viewDidAppear()
{
    MappingsDoc *doc = document();
    if (!doc)
        return;
    // The panel's start-up rebuilds the rows from the document, so the controller knows it
    // first; it also follows the document's rows from now on.
    m_rules->setDocument(doc);
    switchDataSource(doc->datasource());
    embedDataSource();
    applyEditable(doc->isEditable());

    connect(doc, &MappingsDoc::isEditableChanged, this,
            [this](bool editable) { applyEditable(editable); });
    // Before a save or a close: typed text that Return or a focus change has not committed.
    connect(doc, &Document::editingCommitRequested, this,
            [this] { m_ruleEditor->commitEditing(); });
    // Undo and redo of a data-source switch or of a panel's settings: the panel follows the
    // document. Queued, so the panel's own stores happen after the undo step, not inside it.
    connect(doc, &MappingsDoc::datasourceChanged, this, &ViewController::followDocumentSource,
            Qt::QueuedConnection);
    connect(doc, &MappingsDoc::datasourceWrappersChanged, this,
            &ViewController::followDocumentSource, Qt::QueuedConnection);
    m_firstLoad = false;
    m_rules->setFirstLoad(false);
}

void ViewController::applyEditable(bool editable)
{
    m_ruleEditor->setEditable(editable);
    if (m_datasourceView)
        m_datasourceView->setEnabled(editable);
}

std::unique_ptr<DataSourcePresentable> ViewController::makePanel(const QString &name)
{
    if (name == QLatin1String(csvSourceName))
        return std::make_unique<CSVDataSourceViewController>();
    if (name == QLatin1String(imageSourceName))
        return std::make_unique<ImageDataSouceController>();
    return nullptr;
}

void ViewController::setDatasource(QAction *sender)
{
    const QString identifier = sender ? sender->objectName() : QString();
    if (identifier.isEmpty()) {
        Platform::printLine(QStringLiteral("MenuItem must have an identifier"));
        return;
    }
    switchDataSource(identifier);
    embedDataSource();
}

void ViewController::switchDataSource(const QString &name)
{
    std::unique_ptr<DataSourcePresentable> panel = makePanel(name);
    if (!panel) {
        Platform::printLine(name + QStringLiteral(" is an invalid source"));
        return;
    }
    m_datasourceView = std::move(panel);
    // Choosing another kind of source is a change of the document (and one undo step); at the
    // first appearance, and when following an undo, the document has the name already.
    if (m_document)
        m_document->changeDatasource(name);
    m_datasourceView->setDelegate(this);
    // An open shotlist follows the window to its new source rather than the discarded one.
    if (m_shotlistView && m_shotlistView->shotlist()) {
        m_shotlistView->shotlist()->setDatasource(m_datasourceView->panelDataSource());
        m_shotlistView->viewStyleAction();
    }
}

void ViewController::embedDataSource()
{
    if (!m_datasourceView)
        return;
    if (m_document) {
        m_datasourceView->load(m_document->datasourceWrappers());
        // A document without this panel's settings file gets the panel's defaults, so that a
        // save records them; this is no change of the document.
        const std::optional<FileWrapper> wrapper = m_datasourceView->fileWrapper();
        if (wrapper && !m_document->datasourceWrappers().contains(wrapper->preferredFilename()))
            m_document->datasourceWrappers().insert(wrapper->preferredFilename(), *wrapper);
    }
    QWidget *view = m_datasourceView->view();
    // The previous panel's view went with the panel.
    m_dataSourceLayout->addWidget(view);
    view->show();
    updateMappingsArea();
}

void ViewController::followDocumentSource()
{
    if (!m_document || !m_datasourceView)
        return;
    // A view replaced after a revert may still get the call queued before it went.
    if (m_window && m_window->contentView() != this)
        return;
    const QString name = m_document->datasource();
    const bool isCSV = dynamic_cast<CSVDataSourceViewController *>(m_datasourceView.get());
    const bool isImage = dynamic_cast<ImageDataSouceController *>(m_datasourceView.get());
    const bool sameKind = (isCSV && name == QLatin1String(csvSourceName)) ||
                          (isImage && name == QLatin1String(imageSourceName));
    if (sameKind) {
        // Settings put back by undo that the panel does not show yet.
        const std::optional<FileWrapper> shown = m_datasourceView->fileWrapper();
        if (!shown || !m_document->datasourceWrappers().contains(shown->preferredFilename()))
            return;
        if (m_document->datasourceWrappers().value(shown->preferredFilename()) == *shown)
            return;
        std::unique_ptr<DataSourcePresentable> probe = makePanel(name);
        probe->load(m_document->datasourceWrappers());
        const std::optional<FileWrapper> stored = probe->fileWrapper();
        if (stored && shown->regularFileContents() == stored->regularFileContents())
            return;
    } else if (!makePanel(name)) {
        return;
    }
    switchDataSource(name);
    embedDataSource();
    if (m_document)
        applyEditable(m_document->isEditable());
}

bool ViewController::validateUserInterfaceItem(QAction *item)
{
    if (item && !item->objectName().isEmpty()) {
        const QString identifier = item->objectName();
        const bool isCSV = dynamic_cast<CSVDataSourceViewController *>(m_datasourceView.get());
        const bool isImage = dynamic_cast<ImageDataSouceController *>(m_datasourceView.get());
        item->setChecked((isCSV && identifier == QLatin1String(csvSourceName)) ||
                         (isImage && identifier == QLatin1String(imageSourceName)));
    }
    return true;
}

void ViewController::updateImageStatus()
{
    const QList<QUrl> urls = m_provider->urls();
    if (urls.isEmpty()) {
        m_imageDropNotice->show();
        m_imageCountLabel->hide();
        m_imageWarningButton->hide();
        m_imageStatusButton->hide();
        m_actionButton->setEnabled(false);
        return;
    }
    m_imageDropNotice->hide();
    m_imageStatusButton->show();
    // Usable once a shotlist view listens to it.
    m_imageStatusButton->setEnabled(receivers(SIGNAL(shotlistRequested())) > 0);
    m_imageCountLabel->setText(QString::number(urls.size()) + QStringLiteral(" Images"));
    m_imageCountLabel->show();
    m_validatedImages = ImageValidator::validate(urls);
    m_actionButton->show();
    m_actionButton->setEnabled(!m_working && canAssignMetadata());
    m_imageWarningButton->setVisible(m_validatedImages->invalidCount != 0);
}

bool ViewController::canAssignMetadata() const
{
    return !m_provider->urls().isEmpty() && m_validatedImages &&
           !m_validatedImages->validImages.isEmpty() && m_datasourceView &&
           m_datasourceView->hasMetadata();
}

std::shared_ptr<WrightKit::ShotlistCoordinator> ViewController::makeShotlistCoordinator() const
{
    if (!m_datasourceView)
        return nullptr;
    return std::make_shared<WrightKit::ShotlistCoordinator>(m_provider,
                                                            m_datasourceView->panelDataSource());
}

void ViewController::showShotlist()
{
    if (m_shotlistView)
        m_shotlistView->close();
    auto *view = new ShotlistViewController(makeShotlistCoordinator(), this);
    view->observeDataSourceChanges(this);
    placeBeside(view, m_imageStatusButton);
    view->show();
    // It takes the keyboard, so that Escape and Ctrl+W close it straight away.
    view->activateWindow();
    m_shotlistView = view;
}

ShotlistViewController *ViewController::shotlistView() const
{
    return m_shotlistView;
}

void ViewController::exportCaptureFolders()
{
    std::shared_ptr<CaptureFolderPanel> panel = CaptureFolderCommand::makePanel();
    QPointer<ViewController> self(this);
    // The completion keeps the panel alive until it has answered.
    panel->begin(this, [self, panel](int response, const std::optional<QUrl> &folder) {
        if (self)
            self->createCaptureFolders(response, folder);
    });
}

void ViewController::createCaptureFolders(int response, const std::optional<QUrl> &folder)
{
    const DataSourcePresentable *panel = datasourceView();
    const auto created = CaptureFolderCommand::createCaptureFolders(
        response, folder, panel ? panel->panelDataSource().get() : nullptr);
    if (!created)
        CaptureFolderCommand::presentError(this, created.error());
}

void ViewController::showImageWarning()
{
    auto *warning = new ImageWarningViewController(this);
    if (m_validatedImages) {
        warning->warningText = m_validatedImages->message;
        warning->ignoredImages = m_validatedImages->ignoredImages;
    }
    warning->loadContents();
    warning->adjustSize();
    placeBeside(warning, m_imageWarningButton);
    warning->show();
}

void ViewController::setDroppedImages(const QList<QUrl> &urls)
{
    m_provider->setUrls(urls);
    updateImageStatus();
}

void ViewController::selectImagesAction()
{
    ImageOpenPanel *panel = ImageOpenPanel::sharedOpenPanel();
    QPointer<ViewController> self(this);
    panel->beginSheet(window(), [self, panel](int response) {
        if (!self)
            return;
        openPanelDidEnd(response, panel->chosenURLs(),
                        panel->accessory()->includeSubdirsCheck()->checkState() != Qt::Unchecked,
                        *self->m_provider, [self] {
                            if (self)
                                self->imagesDidChange();
                        });
    });
}

void ViewController::openPanelDidEnd(int response, const QList<QUrl> &chosen,
                                     bool includeSubfolders, WrightKit::URLImageProvider &provider,
                                     const std::function<void()> &completion)
{
    if (response != QDialog::Accepted)
        return;
    Platform::printLine(QStringLiteral("Opening %1 images").arg(chosen.size()));
    provider.setRecursive(includeSubfolders);
    provider.setUrls(chosen);
    provider.expandURLs();
    if (completion)
        completion();
}

void ViewController::imagesDidChange()
{
    Platform::systemLog(
        QStringLiteral("Image provider now has %1 images").arg(m_provider->urls().size()));
    updateImageStatus();
}

void ViewController::setWorking(bool working)
{
    m_working = working;
    // Shown at the next pass of the event loop, after the current action has returned.
    QTimer::singleShot(0, this, [this, working] {
        m_actionButton->setText(working ? tr("Working…") : tr("&Assign Metadata"));
        // After a write the button follows the same rule as the image status.
        m_actionButton->setEnabled(!working && canAssignMetadata());
        if (working)
            m_progressIndicator->startAnimation();
        else
            m_progressIndicator->stopAnimation();
    });
}

void ViewController::storeDatasourceWrapper()
{
    if (!m_document || !m_datasourceView)
        return;
    if (std::optional<FileWrapper> wrapper = m_datasourceView->fileWrapper())
        m_document->datasourceWrappers().insert(wrapper->preferredFilename(), *wrapper);
}

bool ViewController::isOwnPost(QObject *object) const
{
    for (QObject *o = object; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

void ViewController::saveCriteria()
{
    if (m_firstLoad)
        return;
    // The controller emits criteriaSaved when it stored, which stores the panel's settings.
    m_rules->saveCriteria();
}

QStringList ViewController::currentFieldNames() const
{
    return m_datasourceView ? m_datasourceView->panelDataSource()->fieldNames() : QStringList();
}

void ViewController::reloadCriteria()
{
    m_rules->reloadCriteria(currentFieldNames());
}

void ViewController::reloadCriteriaRemovingMissingFields()
{
    m_rules->reloadCriteria(currentFieldNames(), RuleEditorController::MissingFields::drop);
}

WrightKit::MetadataQueue::WriteMethod ViewController::writeMethod()
{
    using WriteMethod = WrightKit::MetadataQueue::WriteMethod;
    switch (UserDefaults::standard().writeMethodValue()) {
    case 0:
        return WriteMethod::direct;
    case 2:
        return WriteMethod::captureOne;
    default:
        return WriteMethod::xmp;
    }
}

QList<WrightKit::MetadataMapping> ViewController::metadataMappings() const
{
    return m_rules->metadataMappings();
}

void ViewController::assignMetadata()
{
    // The busy state shows only at the next pass; a second press before then starts nothing.
    if (m_working || !m_datasourceView)
        return;
    setWorking(true);
    WrightKit::MetadataQueue &queue = WrightKit::MetadataQueue::sharedQueue(writeMethod());
    const QList<WrightKit::MetadataMapping> mappings = metadataMappings();
    const std::shared_ptr<WrightKit::MetadataSource> source = m_datasourceView->panelDataSource();
    const WrightKit::ListImageProvider images(m_validatedImages ? m_validatedImages->validImages
                                                                : QList<QUrl>());
    m_writeImages.clear();
    for (const QUrl &url : images.imageURLs())
        m_writeImages.insert(url.toLocalFile());
    queue.enqueueFromSource(images, *source, mappings);
    QPointer<ViewController> self(this);
    queue.writeQueue([self](WrightKit::MetadataQueue::Outcome outcome) {
        if (self)
            self->metadataWriteDidFinish(outcome);
    });
}

void ViewController::metadataWriteDidFinish(const WrightKit::MetadataQueue::Outcome &outcome)
{
    setWorking(false);
    if (outcome && outcome->isComplete()) {
        Platform::systemLog(QStringLiteral("Metadata written successfully"));
        return;
    }
    Platform::systemLog(QStringLiteral("ERROR writing metadata"));
    Platform::systemLog(outcome ? writeReportText(*outcome) : outcome.error().description());
    // The alert opens window-modal without a loop of its own, so it can open right here.
    if (outcome)
        presentWriteReport(*outcome);
    else
        presentError(outcome.error());
}

void ViewController::presentWriteReport(const ExifBridge::WriteReport &report)
{
    // The shared queue also writes what earlier writes of any window left waiting: this
    // write's images lead, the others follow in one line of their own.
    ExifBridge::WriteReport own(report.successText(), report.isSidecar());
    own.setSidecarUnfitValues(report.sidecarUnfitValues());
    QStringList earlier, earlierPaths;
    for (const QString &path : report.written()) {
        if (m_writeImages.isEmpty() || m_writeImages.contains(path))
            own.addWritten(path);
    }
    for (const ExifBridge::WriteReport::NotWritten &n : report.notWritten()) {
        if (m_writeImages.isEmpty() || m_writeImages.contains(n.imagePath)) {
            own.addNotWritten(n.imagePath, n.reason);
        } else {
            earlier.append(QFileInfo(n.imagePath).fileName());
            earlierPaths.append(n.imagePath);
        }
    }
    const AlertLines shown = alertLines(writeReportNotWrittenLines(own));
    QString informative = shown.text;
    QString details =
        shown.shortened ? writeReportNotWrittenLines(own, true).join(QLatin1Char('\n')) : QString();
    if (!earlier.isEmpty()) {
        const QString waiting = tr("Still waiting from earlier writes: ");
        informative += (informative.isEmpty() ? QString() : QStringLiteral("\n\n")) + waiting +
                       earlier.join(QStringLiteral(", "));
        if (!details.isEmpty())
            details += QStringLiteral("\n\n") + waiting + earlierPaths.join(QStringLiteral(", "));
    }
    if (const QString note = writeReportNote(own); !note.isEmpty())
        informative += (informative.isEmpty() ? QString() : QStringLiteral("\n\n")) + note;
    QMessageBox *box = presentErrorAlert(this, writeReportHeadline(own), informative, details);
    box->setWindowTitle(report.written().isEmpty() ? tr("Metadata Not Written")
                                                   : tr("Metadata Partly Written"));
    box->setObjectName(QStringLiteral("writeErrorAlert"));
}

void ViewController::presentError(const WrightKit::MetadataQueue::Error &error)
{
    // Descriptions usually carry the reason already; it is not repeated below them. Where the
    // description is only the generic text before the reason, the reason leads.
    QStringList informative;
    const std::optional<QString> reason = error.failureReason();
    const QString description =
        error.hasGenericDescription() ? reason.value_or(QString()) : error.description();
    if (reason && !reason->isEmpty() && !description.contains(*reason))
        informative.append(*reason);
    if (const std::optional<QString> suggestion = error.recoverySuggestion())
        informative.append(*suggestion);
    // exiftool's standard error can run to many lines: the first lead, the whole is in the
    // details.
    const AlertLines lead =
        alertLines(description.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    QMessageBox *box = presentErrorAlert(this, lead.shortened ? lead.text : description,
                                         informative.join(QStringLiteral("\n\n")),
                                         lead.shortened ? description : QString());
    box->setWindowTitle(tr("Metadata Not Written"));
    box->setObjectName(QStringLiteral("writeErrorAlert"));
}

} // namespace Shotwright
