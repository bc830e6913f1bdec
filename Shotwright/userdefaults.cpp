#include "userdefaults.h"

#include "Platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

namespace Shotwright {

namespace {

QString defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Shotwright/Shotwright.ini");
}

// How a value is shown in the registration line: texts quoted, the rest as written.
QString printed(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    default:
        return value.toString();
    }
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *defaults = new UserDefaults(defaultSettingsFile());
    return *defaults;
}

UserDefaults::UserDefaults(const QString &settingsFile, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat))
{
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    for (const QString &key : m_settings->allKeys())
        m_snapshot.insert(key, normalizedValue(key));
    watchFile();
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}

void UserDefaults::registerDefaults()
{
    // Listed in this order in the registration line.
    const QList<std::pair<QString, QVariant>> defaults = {
        {QLatin1String(includeBetaReleasesKey), true},
        {QLatin1String(writeMethodValueKey), qint64(1)},
        {QLatin1String(warnOnHeaderMismatchKey), true},
        {QLatin1String(presentDialogueOnSuccessKey), false},
    };
    QStringList pairs;
    QVariantMap map;
    for (const auto &[key, value] : defaults) {
        pairs << QStringLiteral("\"%1\": %2").arg(key, printed(value));
        map.insert(key, value);
    }
    Platform::printLine(QStringLiteral("register() [") + pairs.join(QStringLiteral(", ")) +
                        QLatin1Char(']'));
    registerDefaults(map);
    synchronize();
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
    lock.unlock();
    notifyChanges();
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&m_mutex);
    return m_registered;
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant stored = m_settings->value(key);
    if (stored.isValid())
        return stored;
    return m_registered.value(key);
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->setValue(key, value);
        m_settings->sync();
    }
    notifyChanges();
}

void UserDefaults::removeValue(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->remove(key);
        m_settings->sync();
    }
    notifyChanges();
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = value(key);
    return v.isValid() && v.toBool();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = value(key);
    return v.isValid() ? v.toLongLong() : 0;
}

QStringList UserDefaults::stringListForKey(const QString &key) const
{
    const QVariant v = value(key);
    return v.isValid() ? v.toStringList() : QStringList();
}

void UserDefaults::synchronize()
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->sync();
    }
    notifyChanges();
}

bool UserDefaults::includeBetaReleases() const
{
    return boolForKey(QLatin1String(includeBetaReleasesKey));
}
void UserDefaults::setIncludeBetaReleases(bool value)
{
    setValue(QLatin1String(includeBetaReleasesKey), value);
}
qint64 UserDefaults::writeMethodValue() const
{
    return integerForKey(QLatin1String(writeMethodValueKey));
}
void UserDefaults::setWriteMethodValue(qint64 value)
{
    setValue(QLatin1String(writeMethodValueKey), value);
}
bool UserDefaults::warnOnHeaderMismatch() const
{
    return boolForKey(QLatin1String(warnOnHeaderMismatchKey));
}
void UserDefaults::setWarnOnHeaderMismatch(bool value)
{
    setValue(QLatin1String(warnOnHeaderMismatchKey), value);
}
bool UserDefaults::presentDialogueOnSuccess() const
{
    return boolForKey(QLatin1String(presentDialogueOnSuccessKey));
}
void UserDefaults::setPresentDialogueOnSuccess(bool value)
{
    setValue(QLatin1String(presentDialogueOnSuccessKey), value);
}

// Values read back from the file are texts while fresh ones are typed; compare their text forms
// so that rereading an unchanged file reports nothing.
QVariant UserDefaults::normalizedValue(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

void UserDefaults::notifyChanges()
{
    QMutexLocker lock(&m_mutex);
    QSet<QString> keys(m_snapshot.keyBegin(), m_snapshot.keyEnd());
    for (const QString &key : m_settings->allKeys())
        keys.insert(key);
    for (auto it = m_registered.keyBegin(); it != m_registered.keyEnd(); ++it)
        keys.insert(*it);

    QStringList changed;
    for (const QString &key : std::as_const(keys)) {
        const QVariant now = normalizedValue(key);
        if (now != m_snapshot.value(key)) {
            changed << key;
            if (now.isValid())
                m_snapshot.insert(key, now);
            else
                m_snapshot.remove(key);
        }
    }
    lock.unlock();
    for (const QString &key : std::as_const(changed)) {
        emit valueChanged(key);
        if (key == QLatin1String(includeBetaReleasesKey))
            emit includeBetaReleasesChanged();
        else if (key == QLatin1String(writeMethodValueKey))
            emit writeMethodValueChanged();
        else if (key == QLatin1String(warnOnHeaderMismatchKey))
            emit warnOnHeaderMismatchChanged();
        else if (key == QLatin1String(presentDialogueOnSuccessKey))
            emit presentDialogueOnSuccessChanged();
    }
}

void UserDefaults::watchFile()
{
    m_watcher = new QFileSystemWatcher(this);
    const QString file = m_settings->fileName();
    m_watcher->addPath(QFileInfo(file).absolutePath());
    if (QFileInfo::exists(file))
        m_watcher->addPath(file);
    // Settings files are replaced by rename, so the folder is watched too and the file is
    // watched again whenever it reappears.
    auto reread = [this, file] {
        if (QFileInfo::exists(file) && !m_watcher->files().contains(file))
            m_watcher->addPath(file);
        synchronize();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, reread);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, reread);
}

} // namespace Shotwright
