#include "csvdatasourceviewcontroller.h"

#include "Platform/log.h"
#include "Shotwright/appdelegate.h"
#include "Shotwright/csvpanel/pathcontrol.h"
#include "Shotwright/datasourcepanel/datasourcepanel.h"
#include "Shotwright/elidingcombobox.h"
#include "Shotwright/erroralert.h"
#include "Shotwright/userdefaults.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace Shotwright {

using WrightKit::CSVDataSource;
using WrightKit::CSVLoadError;
using MatchingStyle = WrightKit::FileNameDataSource::MatchingStyle;

namespace {

CSVDataSourceViewController::AlertsFactory &alertsFactory()
{
    static CSVDataSourceViewController::AlertsFactory factory;
    return factory;
}

// A list as the log shows it: ["a", "b"].
QString printedList(const QStringList &list)
{
    QStringList quoted;
    for (const QString &item : list)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

constexpr const char *placeholderTitle = "Select a CSV Above";

} // namespace

MessageBoxCSVPanelAlerts::~MessageBoxCSVPanelAlerts() = default;

QMessageBox *MessageBoxCSVPanelAlerts::headerMismatchAlert()
{
    if (!m_headerMismatchAlert) {
        m_headerMismatchAlert = std::make_unique<QMessageBox>();
        m_headerMismatchAlert->setIcon(QMessageBox::Warning);
        m_headerMismatchAlert->setText(
            QStringLiteral("Continue with import and remove all mappings?"));
        m_headerMismatchAlert->setInformativeText(
            QStringLiteral("The headers of the imported file do not match the existing mappings."));
        QPushButton *import =
            m_headerMismatchAlert->addButton(QStringLiteral("Import"), QMessageBox::AcceptRole);
        import->setObjectName(QStringLiteral("importButton"));
        m_headerMismatchAlert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        m_headerMismatchAlert->setDefaultButton(import);
        m_headerMismatchAlert->setWindowModality(Qt::ApplicationModal);
    }
    return m_headerMismatchAlert.get();
}

bool MessageBoxCSVPanelAlerts::confirmHeaderMismatch(QWidget *parent)
{
    QMessageBox *alert = headerMismatchAlert();
    alert->setParent(parent ? parent->window() : nullptr, Qt::Dialog);
    alert->exec();
    const QAbstractButton *clicked = alert->clickedButton();
    const bool import = clicked && clicked->objectName() == QLatin1String("importButton");
    alert->setParent(nullptr, Qt::Dialog);
    return import;
}

void MessageBoxCSVPanelAlerts::presentLoadError(QWidget *parent, const QString &description,
                                                const QString &failureReason)
{
    presentErrorAlert(parent, description, failureReason);
}

void CSVDataSourceViewController::setAlertsFactory(AlertsFactory factory)
{
    alertsFactory() = std::move(factory);
}

CSVDataSourceViewController::CSVDataSourceViewController(QWidget *parent)
    : QWidget(parent)
    , m_csvDataSource(std::make_shared<CSVDataSource>())
    , m_pathControl(new PathControl(this))
    , m_reloadButton(new QToolButton(this))
    , m_headerPopUp(new ElidingComboBox(this))
    , m_matchingStylePopUp(new QComboBox(this))
    , m_loadWarning(new QLabel(this))
{
    if (alertsFactory())
        m_alerts = alertsFactory()();

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);

    auto *fileLabel = new QLabel(tr("CSV File:"), this);
    grid->addWidget(fileLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_pathControl->setPlaceholderText(tr("Choose a CSV file with one row per shot"));
    m_pathControl->setNameFilter(tr("CSV Files (*.csv *.CSV *.txt *.TXT);;All Files (*)"));
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(6);
    fileRow->addWidget(m_pathControl, 1);
    m_reloadButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_reloadButton->setToolTip(tr("Import the CSV file again"));
    m_reloadButton->setFixedHeight(m_pathControl->chooseButton()->height());
    fileRow->addWidget(m_reloadButton);
    grid->addLayout(fileRow, 0, 1, 1, 4);

    auto *keyLabel = new QLabel(tr("&Key Column:"), this);
    keyLabel->setBuddy(m_headerPopUp);
    grid->addWidget(keyLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_headerPopUp->setMinimumContentsLength(16);
    m_headerPopUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_headerPopUp->setToolTip(tr("The column whose values name the shots"));
    grid->addWidget(m_headerPopUp, 1, 1);

    auto *matchLabel = new QLabel(tr("File &Name:"), this);
    matchLabel->setBuddy(m_matchingStylePopUp);
    grid->addWidget(matchLabel, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    m_matchingStylePopUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_matchingStylePopUp->setToolTip(
        tr("How an image's file name, without its extension, is compared with the key"));
    grid->addWidget(m_matchingStylePopUp, 1, 3);
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(2, 12);

    // A file that loaded, but not for certain as it was typed, says so under the controls.
    m_loadWarning->setWordWrap(true);
    m_loadWarning->setTextFormat(Qt::PlainText);
    m_loadWarning->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette warningPalette = m_loadWarning->palette();
    warningPalette.setColor(QPalette::WindowText, QColor(0xa0, 0x52, 0x00));
    m_loadWarning->setPalette(warningPalette);
    m_loadWarning->hide();
    grid->addWidget(m_loadWarning, 2, 1, 1, 4);

    connect(m_pathControl, &PathControl::urlChosen, this,
            &CSVDataSourceViewController::importFileAction);
    connect(m_pathControl, &PathControl::itemClicked, this,
            &CSVDataSourceViewController::pathControlDoubleAction);
    connect(m_reloadButton, &QToolButton::clicked, this, &CSVDataSourceViewController::reloadCSV);
    connect(m_headerPopUp, &QComboBox::activated, this,
            &CSVDataSourceViewController::fileNameSelect);
    connect(m_matchingStylePopUp, &QComboBox::activated, this,
            &CSVDataSourceViewController::matchStyleSelect);
}

CSVDataSourceViewController::~CSVDataSourceViewController() = default;

void CSVDataSourceViewController::setAlerts(std::unique_ptr<CSVPanelAlerts> alerts)
{
    m_alerts = std::move(alerts);
}

CSVPanelAlerts &CSVDataSourceViewController::alerts()
{
    if (!m_alerts)
        m_alerts = std::make_unique<MessageBoxCSVPanelAlerts>();
    return *m_alerts;
}

std::shared_ptr<WrightKit::MetadataSource> CSVDataSourceViewController::panelDataSource() const
{
    return m_csvDataSource;
}

bool CSVDataSourceViewController::hasMetadata() const
{
    return !m_csvDataSource->isEmpty();
}

std::optional<FileWrapper> CSVDataSourceViewController::fileWrapper() const
{
    return panelSettingsFile(m_settings);
}

void CSVDataSourceViewController::load(const FileWrapper::Children &fileWrappers)
{
    std::optional<CSVDatasourceSettings> loaded =
        loadPanelSettings<CSVDatasourceSettings>(fileWrappers);
    if (!loaded)
        return;
    m_settings = std::move(*loaded);
    m_csvDataSource->setMatchingStyle(m_settings.selectedMatchStyle);
}

void CSVDataSourceViewController::setEnabled(bool enabled)
{
    m_controlsEnabled = enabled;
    m_matchingStylePopUp->setEnabled(enabled);
    // The placeholder of a panel without headers stays disabled.
    m_headerPopUp->setEnabled(enabled && !m_settings.keyNames.isEmpty());
}

QWidget *CSVDataSourceViewController::view()
{
    if (!m_viewLoaded) {
        m_viewLoaded = true;
        viewDidLoad();
    }
    return this;
}

void CSVDataSourceViewController::viewDidLoad()
{
    fillMatchingStylePopUp(m_matchingStylePopUp, m_settings.selectedMatchStyle);
    refresh(true);
}

void CSVDataSourceViewController::refresh(bool importing)
{
    m_reloadButton->setEnabled(m_settings.currentURL.has_value());
    m_headerPopUp->clear();
    if (!m_settings.keyNames.isEmpty()) {
        m_headerPopUp->addItems(m_settings.keyNames);
        if (m_settings.selectedHeader) {
            const int index = m_headerPopUp->findText(*m_settings.selectedHeader, Qt::MatchExactly);
            if (index >= 0)
                m_headerPopUp->setCurrentIndex(index);
        }
        m_headerPopUp->setEnabled(m_controlsEnabled);
    } else {
        m_headerPopUp->addItem(QLatin1String(placeholderTitle));
        m_headerPopUp->setEnabled(false);
    }

    if (!m_settings.currentURL || !importing)
        return;
    // A stored file that is away is still shown (marked missing) and kept, so that a reload or
    // the next opening finds it again.
    m_pathControl->setUrl(*m_settings.currentURL);
    if (QFileInfo::exists(m_settings.currentURL->toLocalFile()))
        importFile(*m_settings.currentURL);
}

bool CSVDataSourceViewController::headersUnchanged(const QStringList &newHeaders) const
{
    if (m_settings.keyNames.isEmpty())
        return true;
    QStringList current = m_settings.keyNames;
    QStringList incoming = newHeaders;
    std::sort(current.begin(), current.end());
    std::sort(incoming.begin(), incoming.end());
    return current == incoming;
}

void CSVDataSourceViewController::restorePathControl()
{
    m_pathControl->setUrl(m_settings.currentURL.value_or(QUrl()));
}

void CSVDataSourceViewController::reportLoadError(const CSVLoadError &error)
{
    Platform::printLine(error.description() + QLatin1Char(' ') + error.failureReason());
    restorePathControl();
    QWidget *parent = m_delegate ? m_delegate->alertParent() : this;
    alerts().presentLoadError(parent, error.description(), error.failureReason());
}

void CSVDataSourceViewController::importFile(const QUrl &url)
{
    Platform::printLine(QStringLiteral("Importing new source file from ") + url.toLocalFile());

    // When the user may still refuse the new headers, the file is parsed aside first, so a
    // refusal leaves the data source with the previous file's rows and headers.
    const bool mayAsk =
        !m_settings.keyNames.isEmpty() && UserDefaults::standard().warnOnHeaderMismatch();
    QStringList newHeaders;
    // Agreeing to other headers is agreeing to lose the mappings of the fields they lack.
    bool removingMissingFields = false;
    if (mayAsk) {
        CSVDataSource candidate;
        const auto loaded = candidate.loadCSV(url);
        if (!loaded) {
            reportLoadError(loaded.error());
            return;
        }
        newHeaders = candidate.fieldNames();
    } else {
        const auto loaded = m_csvDataSource->loadCSV(url);
        if (!loaded) {
            reportLoadError(loaded.error());
            return;
        }
        newHeaders = m_csvDataSource->fieldNames();
    }

    const bool unchanged = headersUnchanged(newHeaders);
    QStringList sortedCurrent = m_settings.keyNames;
    std::sort(sortedCurrent.begin(), sortedCurrent.end());
    Platform::printLine(QStringLiteral("Current headers: ") + printedList(sortedCurrent));
    Platform::printLine(QStringLiteral("New headers:     ") + printedList(newHeaders));

    if (mayAsk) {
        if (!unchanged) {
            QWidget *parent = m_delegate ? m_delegate->alertParent() : this;
            if (!alerts().confirmHeaderMismatch(parent)) {
                restorePathControl();
                return;
            }
            removingMissingFields = true;
        }
        const auto loaded = m_csvDataSource->loadCSV(url);
        if (!loaded) {
            reportLoadError(loaded.error());
            return;
        }
    }

    const QString warning = m_csvDataSource->loadWarning();
    if (!warning.isEmpty())
        Platform::printLine(warning);
    m_loadWarning->setText(warning);
    m_loadWarning->setVisible(!warning.isEmpty());

    m_settings.keyNames = m_csvDataSource->fieldNames();
    refresh(false);

    if (m_headerPopUp->currentIndex() < 0)
        return;
    m_csvDataSource->selectKeyColumn(m_headerPopUp->currentText());

    const QString selected = m_headerPopUp->currentText();
    if (!m_csvDataSource->fieldNames().contains(selected)) {
        m_headerPopUp->setCurrentIndex(0);
        m_headerPopUp->removeItem(m_headerPopUp->findText(selected, Qt::MatchExactly));
    }

    m_settings.currentURL = url;
    m_pathControl->setUrl(url);
    m_reloadButton->setEnabled(true);

    postDataSourceChange(m_delegate, true, removingMissingFields);
}

void CSVDataSourceViewController::importFileAction(const QUrl &url)
{
    if (url.isEmpty())
        return;
    importFile(url);
}

void CSVDataSourceViewController::reloadCSV()
{
    if (m_settings.currentURL)
        importFile(*m_settings.currentURL);
}

void CSVDataSourceViewController::pathControlDoubleAction(const QUrl &url)
{
    if (url.isEmpty())
        return;
    // A file is shown in its folder rather than opened in another application.
    const QFileInfo info(url.toLocalFile());
    AppDelegate::openURL(info.isDir() ? url : QUrl::fromLocalFile(info.absolutePath()), this);
}

void CSVDataSourceViewController::fileNameSelect()
{
    if (m_headerPopUp->currentIndex() < 0 || m_settings.keyNames.isEmpty())
        return;
    const QString header = m_headerPopUp->currentText();
    m_settings.selectedHeader = header;
    m_csvDataSource->selectKeyColumn(header);
    postDataSourceChange(m_delegate);
}

void CSVDataSourceViewController::matchStyleSelect()
{
    const auto style = selectedMatchingStyle(m_matchingStylePopUp);
    if (!style)
        return;
    m_settings.selectedMatchStyle = *style;
    applyMatchingStyle();
}

void CSVDataSourceViewController::applyMatchingStyle()
{
    m_csvDataSource->setMatchingStyle(m_settings.selectedMatchStyle);
    postDataSourceChange(m_delegate);
}

} // namespace Shotwright
