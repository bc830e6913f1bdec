#pragma once

#include "Shotwright/csvpanel/csvdatasourcesettings.h"
#include "Shotwright/datasourcepanel/datasourcepresentable.h"
#include "WrightKit/csvdatasource.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMessageBox;
class QToolButton;

namespace Shotwright {

class PathControl;

// The questions and reports of the CSV panel, behind an interface so tests can answer them.
class CSVPanelAlerts
{
public:
    virtual ~CSVPanelAlerts() = default;
    // Asks whether to import a file whose headers differ from the stored ones; true for
    // "Import".
    virtual bool confirmHeaderMismatch(QWidget *parent) = 0;
    // Tells the user that a file could not be imported.
    virtual void presentLoadError(QWidget *parent, const QString &description,
                                  const QString &failureReason) = 0;
};

// Message boxes; the mismatch alert is made on first use and then reused.
class MessageBoxCSVPanelAlerts : public CSVPanelAlerts
{
public:
    ~MessageBoxCSVPanelAlerts() override;
    bool confirmHeaderMismatch(QWidget *parent) override;
    void presentLoadError(QWidget *parent, const QString &description,
                          const QString &failureReason) override;
    QMessageBox *headerMismatchAlert();

private:
    std::unique_ptr<QMessageBox> m_headerMismatchAlert;
};

// The data-source panel of a CSV file: the file, its key column and the matching style.
class CSVDataSourceViewController : public QWidget, public DataSourcePresentable
{
    Q_OBJECT
public:
    explicit CSVDataSourceViewController(QWidget *parent = nullptr);
    ~CSVDataSourceViewController() override;

    // Panels made after this call use alerts from `factory` (tests answer them); an empty
    // function restores the message boxes.
    using AlertsFactory = std::function<std::unique_ptr<CSVPanelAlerts>()>;
    static void setAlertsFactory(AlertsFactory factory);
    void setAlerts(std::unique_ptr<CSVPanelAlerts> alerts);

    // DataSourcePresentable
    std::shared_ptr<WrightKit::MetadataSource> panelDataSource() const override;
    DataSourceDelegate *delegate() const override { return m_delegate; }
    void setDelegate(DataSourceDelegate *delegate) override { m_delegate = delegate; }
    bool hasMetadata() const override;
    std::optional<FileWrapper> fileWrapper() const override;
    void load(const FileWrapper::Children &fileWrappers) override;
    void setEnabled(bool enabled) override;
    QWidget *view() override;

    const std::shared_ptr<WrightKit::CSVDataSource> &csvDataSource() const
    {
        return m_csvDataSource;
    }
    const CSVDatasourceSettings &settings() const { return m_settings; }
    bool isViewLoaded() const { return m_viewLoaded; }

    PathControl *pathControl() const { return m_pathControl; }
    QComboBox *headerPopUp() const { return m_headerPopUp; }
    QComboBox *matchingStylePopUp() const { return m_matchingStylePopUp; }
    QToolButton *reloadButton() const { return m_reloadButton; }
    // What the loaded file's reading could not do for certain; hidden when nothing.
    QLabel *loadWarningLabel() const { return m_loadWarning; }

    void refresh(bool importing);
    void applyMatchingStyle();
    // Imports a CSV file: loads it, asks before taking headers that differ from the stored
    // ones, and records it. A file that cannot be loaded is reported and changes nothing.
    void importFile(const QUrl &url);

public slots:
    void importFileAction(const QUrl &url);
    void reloadCSV();
    void pathControlDoubleAction(const QUrl &url);
    void fileNameSelect();
    void matchStyleSelect();

private:
    void viewDidLoad();
    bool headersUnchanged(const QStringList &newHeaders) const;
    void restorePathControl();
    void reportLoadError(const WrightKit::CSVLoadError &error);
    CSVPanelAlerts &alerts();

    DataSourceDelegate *m_delegate = nullptr;
    std::shared_ptr<WrightKit::CSVDataSource> m_csvDataSource;
    CSVDatasourceSettings m_settings;
    std::unique_ptr<CSVPanelAlerts> m_alerts;
    bool m_viewLoaded = false;
    bool m_controlsEnabled = true;

    PathControl *m_pathControl;
    QToolButton *m_reloadButton;
    QComboBox *m_headerPopUp;
    QComboBox *m_matchingStylePopUp;
    QLabel *m_loadWarning;
};

} // namespace Shotwright
