#pragma once

#include "CaptureOne/applescriptbridge.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace CaptureOne {

// A release of Capture One that can be scripted: what scripts address, what the user reads,
// and which script file holds the release's handlers. Compares by its raw value.
class CaptureOneVersion
{
public:
    enum Value { v11, v12, v20 };

    constexpr CaptureOneVersion(Value value)
        : m_value(value)
    {
    }

    static std::optional<CaptureOneVersion> fromRawValue(const QString &rawValue);
    static QList<CaptureOneVersion> allCases();

    constexpr Value value() const { return m_value; }
    // "13" for v20, the number that ends its bundle identifier.
    QString rawValue() const;
    // The number the user knows: "11", "12" or "20".
    QString versionNumber() const;
    QString description() const;
    QString bundleIdentifier() const;
    // The script file's name without its extension.
    QString scriptResourceName() const;
    static QString scriptExtension() { return QStringLiteral("applescript"); }
    // Looked up anew on every call.
    AppleScriptBridge::Result<QUrl> scriptURL() const;

    constexpr bool operator==(const CaptureOneVersion &other) const = default;

private:
    Value m_value;
};

inline size_t qHash(CaptureOneVersion version, size_t seed = 0)
{
    return ::qHash(int(version.value()), seed);
}

} // namespace CaptureOne
