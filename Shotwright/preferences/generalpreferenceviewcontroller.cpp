#include "generalpreferenceviewcontroller.h"

#include "Platform/applescript.h"
#include "Platform/log.h"
#include "Shotwright/userdefaults.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace Shotwright {

const QString &GeneralPreferenceViewController::generalIdentifier()
{
    static const QString identifier = QStringLiteral("general");
    return identifier;
}

GeneralPreferenceViewController::GeneralPreferenceViewController(QWidget *parent)
    : GeneralPreferenceViewController(UserDefaults::standard(), parent)
{
}

GeneralPreferenceViewController::GeneralPreferenceViewController(UserDefaults &defaults,
                                                                 QWidget *parent)
    : PreferencePane(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("generalPreferences"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_writeMethodPopUp = new QComboBox(this);
    m_writeMethodPopUp->setObjectName(QStringLiteral("writeMethodPopUp"));
    // Item data are the stored values of the write methods.
    m_writeMethodPopUp->addItem(tr("Exiftool: into the image files"), 0);
    m_writeMethodPopUp->addItem(tr("Exiftool: XMP sidecar files"), 1);
    m_writeMethodPopUp->addItem(tr("Capture One"), 2);
    if (const std::optional<QString> reason = captureOneUnavailableReason()) {
        // Shown, so that a stored 2 (from a Mac) reads as what it is, but not choosable.
        const int index = m_writeMethodPopUp->findData(2);
        m_writeMethodPopUp->setItemText(index, tr("Capture One (not available here)"));
        m_writeMethodPopUp->setItemData(index, *reason, Qt::ToolTipRole);
        if (auto *model = qobject_cast<QStandardItemModel *>(m_writeMethodPopUp->model()))
            model->item(index)->setEnabled(false);
    }
    form->addRow(tr("&Write metadata with:"), m_writeMethodPopUp);
    layout->addLayout(form);

    m_writeMethodDescription = new QLabel(this);
    m_writeMethodDescription->setObjectName(QStringLiteral("writeMethodDescription"));
    // One line for the longest sentence, so the pane is sized to whichever one it shows.
    int widest = 0;
    for (const qint64 method : {0, 1, 2})
        widest = std::max(widest, m_writeMethodDescription->fontMetrics().horizontalAdvance(
                                      descriptionForWriteMethod(method)));
    m_writeMethodDescription->setMinimumWidth(widest + 4);
    layout->addWidget(m_writeMethodDescription);
    m_writeMethodNote = new QLabel(this);
    m_writeMethodNote->setObjectName(QStringLiteral("writeMethodNote"));
    m_writeMethodNote->setForegroundRole(QPalette::PlaceholderText);
    m_writeMethodNote->hide();
    layout->addWidget(m_writeMethodNote);
    layout->addStretch();

    // The pop-up is bound to the setting both ways, whether or not the pane is on screen.
    connect(m_writeMethodPopUp, &QComboBox::activated, this, [this](int index) {
        m_defaults.setWriteMethodValue(m_writeMethodPopUp->itemData(index).toLongLong());
    });
    connect(&m_defaults, &UserDefaults::writeMethodValueChanged, this,
            &GeneralPreferenceViewController::showStoredWriteMethod);
    showStoredWriteMethod();
}

GeneralPreferenceViewController::~GeneralPreferenceViewController()
{
    viewWillDisappear();
}

QString GeneralPreferenceViewController::descriptionForWriteMethod(qint64 writeMethodValue)
{
    switch (writeMethodValue) {
    case 0:
        return QStringLiteral("Use Exiftool to write metadata directly to the file.");
    case 2:
        return QStringLiteral(
            "Use AppleEvents to write metadata to the open Capture One document.");
    default:
        return QStringLiteral("Use Exiftool to write metadata as XMP sidecar files.");
    }
}

void GeneralPreferenceViewController::viewWillAppear()
{
    if (m_writeMethodObserver)
        return;
    m_writeMethodObserver = connect(&m_defaults, &UserDefaults::writeMethodValueChanged, this,
                                    &GeneralPreferenceViewController::updateDescription);
    updateDescription(); // the current value, at once
}

void GeneralPreferenceViewController::viewWillDisappear()
{
    if (m_writeMethodObserver) {
        disconnect(*m_writeMethodObserver);
        m_writeMethodObserver.reset();
    }
}

void GeneralPreferenceViewController::updateDescription()
{
    Platform::printLine(QStringLiteral("Updating description"));
    const qint64 method = m_defaults.writeMethodValue();
    if (m_writeMethodDescription)
        m_writeMethodDescription->setText(descriptionForWriteMethod(method));
    if (m_writeMethodNote) {
        const std::optional<QString> reason =
            method == 2 ? captureOneUnavailableReason() : std::nullopt;
        m_writeMethodNote->setText(reason ? *reason + QLatin1Char('.') : QString());
        m_writeMethodNote->setVisible(reason.has_value());
    }
}

std::optional<QString> GeneralPreferenceViewController::captureOneUnavailableReason()
{
#if defined(Q_OS_MACOS)
    return std::nullopt;
#else
    return QString::fromLatin1(Platform::appleScriptUnavailableMessage);
#endif
}

void GeneralPreferenceViewController::showStoredWriteMethod()
{
    if (!m_writeMethodPopUp)
        return;
    qint64 method = m_defaults.writeMethodValue();
    if (method != 0 && method != 2)
        method = 1; // what every reader makes of it; shown, not stored
    const QSignalBlocker blocker(m_writeMethodPopUp);
    m_writeMethodPopUp->setCurrentIndex(m_writeMethodPopUp->findData(method));
}

} // namespace Shotwright
