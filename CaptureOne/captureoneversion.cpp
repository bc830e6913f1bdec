#include "captureoneversion.h"

#include "Platform/log.h"

namespace CaptureOne {

std::optional<CaptureOneVersion> CaptureOneVersion::fromRawValue(const QString &rawValue)
{
    for (CaptureOneVersion version : allCases()) {
        if (version.rawValue() == rawValue)
            return version;
    }
    return std::nullopt;
}

QList<CaptureOneVersion> CaptureOneVersion::allCases()
{
    return {v11, v12, v20};
}

QString CaptureOneVersion::rawValue() const
{
    switch (m_value) {
    case v11:
        return QStringLiteral("11");
    case v12:
        return QStringLiteral("12");
    case v20:
        return QStringLiteral("13");
    }
    return {};
}

QString CaptureOneVersion::versionNumber() const
{
    return m_value == v20 ? QStringLiteral("20") : rawValue();
}

QString CaptureOneVersion::description() const
{
    return QStringLiteral("Capture One ") + versionNumber();
}

QString CaptureOneVersion::bundleIdentifier() const
{
    if (m_value == v20)
        return QStringLiteral("com.captureone.captureone13");
    return QStringLiteral("com.phaseone.captureone") + rawValue();
}

QString CaptureOneVersion::scriptResourceName() const
{
    return QStringLiteral("CaptureOne") + versionNumber() + QStringLiteral("Actions");
}

AppleScriptBridge::Result<QUrl> CaptureOneVersion::scriptURL() const
{
    Platform::printLine(QStringLiteral("Finding source ") + scriptResourceName() +
                        QLatin1Char('.') + scriptExtension());
    return AppleScriptBridge::bundleResource(scriptResourceName(), scriptExtension());
}

} // namespace CaptureOne
