#pragma once

#include "Shotwright/preferences/preferencepane.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include <optional>

namespace Shotwright {

class UserDefaults;

// The General pane: the write method, and a sentence saying what the chosen one does.
class GeneralPreferenceViewController : public PreferencePane
{
    Q_OBJECT

public:
    static const QString &generalIdentifier(); // "general"

    // Reads and writes the user's standard defaults.
    explicit GeneralPreferenceViewController(QWidget *parent = nullptr);
    explicit GeneralPreferenceViewController(UserDefaults &defaults, QWidget *parent = nullptr);
    ~GeneralPreferenceViewController() override;

    QString paneIdentifier() const override { return generalIdentifier(); }
    QString paneTitle() const override { return tr("General"); }

    QComboBox *writeMethodPopUp() const { return m_writeMethodPopUp; }
    QLabel *writeMethodDescription() const { return m_writeMethodDescription; }
    bool isObservingWriteMethod() const { return m_writeMethodObserver.has_value(); }

    // The sentence for a stored write method; values other than 0 and 2 mean XMP sidecars.
    static QString descriptionForWriteMethod(qint64 writeMethodValue);
    // Why Capture One cannot be chosen on this system; nothing where it can.
    static std::optional<QString> captureOneUnavailableReason();
    // Says why a stored Capture One method cannot write here; hidden otherwise.
    QLabel *writeMethodNote() const { return m_writeMethodNote; }

    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    void updateDescription();
    void showStoredWriteMethod();

    UserDefaults &m_defaults;
    QPointer<QComboBox> m_writeMethodPopUp;
    QPointer<QLabel> m_writeMethodDescription;
    QPointer<QLabel> m_writeMethodNote;
    std::optional<QMetaObject::Connection> m_writeMethodObserver;
};

} // namespace Shotwright
