#include "generalpreferenceviewcontroller.h"

#include "Platform/log.h"
#include "Shotwright/userdefaults.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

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
    form->addRow(tr("Write metadata with:"), m_writeMethodPopUp);
    layout->addLayout(form);

    m_writeMethodDescription = new QLabel(this);
    m_writeMethodDescription->setObjectName(QStringLiteral("writeMethodDescription"));
    m_writeMethodDescription->setWordWrap(true);
    layout->addWidget(m_writeMethodDescription);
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
