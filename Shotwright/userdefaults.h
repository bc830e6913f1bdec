#pragma once

#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QFileSystemWatcher;
class QSettings;

namespace Shotwright {

// The application's settings, one set per user, shared by every window. A stored value always
// wins over a registered default; a key with neither reads as false, 0 or an empty value.
// Every change of a stored value is signalled once, whoever made it: this process, or another one
// editing the settings file (the signals then arrive when the file changes).
class UserDefaults : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool includeBetaReleases READ includeBetaReleases WRITE setIncludeBetaReleases NOTIFY
                   includeBetaReleasesChanged)
    Q_PROPERTY(qint64 writeMethodValue READ writeMethodValue WRITE setWriteMethodValue NOTIFY
                   writeMethodValueChanged)
    Q_PROPERTY(bool warnOnHeaderMismatch READ warnOnHeaderMismatch WRITE setWarnOnHeaderMismatch
                   NOTIFY warnOnHeaderMismatchChanged)
    Q_PROPERTY(bool presentDialogueOnSuccess READ presentDialogueOnSuccess WRITE
                   setPresentDialogueOnSuccess NOTIFY presentDialogueOnSuccessChanged)

public:
    static constexpr const char *includeBetaReleasesKey = "includeBetaReleases";
    static constexpr const char *writeMethodValueKey = "writeMethodValue";
    static constexpr const char *warnOnHeaderMismatchKey = "warnOnHeaderMismatch";
    static constexpr const char *presentDialogueOnSuccessKey = "presentDialogueOnSuccess";

    // The user's settings of this application (an INI file in the user's config folder).
    static UserDefaults &standard();
    // Settings kept in `settingsFile`; tests use a temporary one.
    explicit UserDefaults(const QString &settingsFile, QObject *parent = nullptr);
    ~UserDefaults() override;

    QString fileName() const;

    // Registers the defaults of the four settings, prints them, and synchronises. Called once
    // per launch; registration lives in memory only and never overwrites a stored value.
    void registerDefaults();
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void removeValue(const QString &key);
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    QStringList stringListForKey(const QString &key) const;

    // Writes pending changes and reads what other processes stored.
    void synchronize();

    bool includeBetaReleases() const;
    void setIncludeBetaReleases(bool value);
    // 0 exiftool into the image files, 1 XMP sidecar files, 2 Capture One; readers take any
    // other value as XMP sidecar files.
    qint64 writeMethodValue() const;
    void setWriteMethodValue(qint64 value);
    bool warnOnHeaderMismatch() const;
    void setWarnOnHeaderMismatch(bool value);
    bool presentDialogueOnSuccess() const;
    void setPresentDialogueOnSuccess(bool value);

signals:
    void valueChanged(const QString &key);
    void includeBetaReleasesChanged();
    void writeMethodValueChanged();
    void warnOnHeaderMismatchChanged();
    void presentDialogueOnSuccessChanged();

private:
    void watchFile();
    void notifyChanges();
    QVariant normalizedValue(const QString &key) const;

    // The settings may be read from any thread; signals go out on the thread that changed them.
    mutable QRecursiveMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
    QVariantMap m_snapshot;
    QFileSystemWatcher *m_watcher = nullptr;
};

} // namespace Shotwright
