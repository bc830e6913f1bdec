#include "applescript.h"

#include <QFile>

// The engine of a system without AppleScript. Scripts can still be made (a write then fails when
// its script runs, with a message that says why), no application counts as running, and there is
// no permission to ask for.
namespace Platform {

namespace {

AppleScriptErrorInfo unavailableError()
{
    return {{QString::fromLatin1(appleScriptErrorMessageKey),
             QString::fromLatin1(appleScriptUnavailableMessage)}};
}

class UnavailableScript : public AppleScript
{
public:
    explicit UnavailableScript(QString source)
        : m_source(std::move(source))
    {
    }

    std::optional<QString> source() const override { return m_source; }
    AppleScriptResult executeAppleEvent(const AppleEventDescriptor &) override
    {
        return std::unexpected(unavailableError());
    }
    AppleScriptResult executeAndReturnError() override
    {
        return std::unexpected(unavailableError());
    }

private:
    QString m_source;
};

class UnavailableEngine : public AppleScriptEngine
{
public:
    std::unique_ptr<AppleScript> scriptFromSource(const QString &source) override
    {
        return std::make_unique<UnavailableScript>(source);
    }

    std::unique_ptr<AppleScript> scriptFromFile(const QUrl &url) override
    {
        // Script files ship as resources or plain files; one that cannot be read is not loaded.
        QString path;
        if (url.isLocalFile())
            path = url.toLocalFile();
        else if (url.scheme() == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        else
            return nullptr;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return std::make_unique<UnavailableScript>(QString::fromUtf8(file.readAll()));
    }

    QList<RunningApplication> runningApplications() override { return {}; }
    bool hasAutomationPermissionQuery() const override { return false; }
    qint32 determinePermissionToAutomateTarget(const AppleEventDescriptor &, FourCharCode,
                                               FourCharCode, bool) override
    {
        return -600; // the target process is not running
    }
};

} // namespace

std::shared_ptr<AppleScriptEngine> makeUnavailableAppleScriptEngine()
{
    return std::make_shared<UnavailableEngine>();
}

} // namespace Platform
