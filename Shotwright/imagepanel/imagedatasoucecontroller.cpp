#include "imagedatasoucecontroller.h"

#include "Shotwright/datasourcepanel/datasourcepanel.h"
#include "Shotwright/erroralert.h"
#include "Shotwright/mainwindow/destinationtextfield.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace Shotwright {

using MatchingStyle = WrightKit::FileNameDataSource::MatchingStyle;

ImageDataSouceController::ImageDataSouceController(QWidget *parent)
    : QWidget(parent)
    , m_imageDataSource(std::make_shared<WrightKit::ImageDataSource>())
    , m_matchingStylePopUp(new QComboBox(this))
    , m_sourceImagesLabel(new DestinationTextField(this))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);

    auto *imagesLabel = new QLabel(tr("Source Images:"), this);
    imagesLabel->setBuddy(m_sourceImagesLabel);
    grid->addWidget(imagesLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_sourceImagesLabel->setPlaceholderText(tr("Drop images whose metadata is copied"));
    m_sourceImagesLabel->setToolTip(
        tr("Each image gives one row, named by its file name without the extension"));
    grid->addWidget(m_sourceImagesLabel, 0, 1, 1, 3);

    auto *matchLabel = new QLabel(tr("File &Name:"), this);
    matchLabel->setBuddy(m_matchingStylePopUp);
    grid->addWidget(matchLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_matchingStylePopUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_matchingStylePopUp->setToolTip(
        tr("How an image's file name, without its extension, is compared with the source "
           "image's name"));
    grid->addWidget(m_matchingStylePopUp, 1, 1);
    grid->setColumnStretch(3, 1);

    connect(m_matchingStylePopUp, &QComboBox::activated, this,
            &ImageDataSouceController::matchStyleSelect);
    connect(m_sourceImagesLabel, &DestinationTextField::urlsDropped, this,
            &ImageDataSouceController::importFileAction);
}

ImageDataSouceController::~ImageDataSouceController() = default;

std::shared_ptr<WrightKit::MetadataSource> ImageDataSouceController::panelDataSource() const
{
    return m_imageDataSource;
}

bool ImageDataSouceController::hasMetadata() const
{
    return !m_imageDataSource->isEmpty();
}

std::optional<FileWrapper> ImageDataSouceController::fileWrapper() const
{
    return panelSettingsFile(m_settings);
}

void ImageDataSouceController::load(const FileWrapper::Children &fileWrappers)
{
    const std::optional<ImageDatasourceSettings> loaded =
        loadPanelSettings<ImageDatasourceSettings>(fileWrappers);
    if (!loaded)
        return;
    m_settings = *loaded;
    applyMatchingStyle();
}

void ImageDataSouceController::setEnabled(bool enabled)
{
    m_matchingStylePopUp->setEnabled(enabled);
}

QWidget *ImageDataSouceController::view()
{
    if (!m_viewLoaded) {
        m_viewLoaded = true;
        viewDidLoad();
    }
    return this;
}

void ImageDataSouceController::viewDidLoad()
{
    fillMatchingStylePopUp(m_matchingStylePopUp, m_settings.selectedMatchStyle);
}

void ImageDataSouceController::matchStyleSelect()
{
    if (const auto style = selectedMatchingStyle(m_matchingStylePopUp))
        selectMatchingStyle(int(*style));
}

void ImageDataSouceController::selectMatchingStyle(int tag)
{
    const std::optional<MatchingStyle> style =
        WrightKit::FileNameDataSource::matchingStyleFromRawValue(tag);
    if (!style)
        return;
    m_settings.selectedMatchStyle = *style;
    applyMatchingStyle();
}

void ImageDataSouceController::applyMatchingStyle()
{
    m_imageDataSource->setMatchingStyle(m_settings.selectedMatchStyle);
    postDataSourceChange(m_delegate);
}

void ImageDataSouceController::importFileAction()
{
    const QList<QUrl> urls = m_sourceImagesLabel->urls();
    if (urls.isEmpty())
        return;
    // The source may outlive this panel (an open shotlist holds it), so the result is only
    // handled while the panel still exists.
    QPointer<ImageDataSouceController> self(this);
    m_imageDataSource->loadImages(urls, [self](WrightKit::ImageDataSource::Outcome outcome) {
        if (self)
            self->imageImportDidFinish(outcome);
    });
}

void ImageDataSouceController::imageImportDidFinish(
    const WrightKit::ImageDataSource::Outcome &outcome)
{
    QTimer::singleShot(0, this, [this, outcome] { handleImportResult(outcome); });
}

void ImageDataSouceController::handleImportResult(
    const WrightKit::ImageDataSource::Outcome &outcome)
{
    if (!outcome) {
        presentError(outcome.error());
        return;
    }
    postDataSourceChange(m_delegate, true);
}

void ImageDataSouceController::presentError(const ExifBridge::MetadataError &error)
{
    QWidget *parent = m_delegate ? m_delegate->alertParent() : this;
    // Where the description is only the generic text before the reason, the reason leads.
    QMessageBox *box =
        presentErrorAlert(parent, error.hasGenericDescription() ? QString() : error.description(),
                          error.failureReason().value_or(QString()));
    box->setWindowTitle(tr("Images Not Imported"));
    box->setObjectName(QStringLiteral("imageImportErrorAlert"));
}

} // namespace Shotwright
