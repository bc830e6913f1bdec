#pragma once

#include "Platform/applescript.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

namespace CaptureOne {

using Platform::AppleEventDescriptor;

// The one place that calls AppleScript: sends a script the handler-call event and turns every
// failure of loading, compiling or running into one error type. Stateless; calls are
// synchronous on the caller's thread.
class AppleScriptBridge
{
public:
    class Error
    {
    public:
        enum class Kind {
            couldNotLocateResouce,
            couldNotLoadScript,
            couldNotExecute,
            couldNotCompileSource,
            executionError
        };

        static Error couldNotLocateResouce(const QString &called);
        static Error couldNotLoadScript(const QUrl &at);
        static Error couldNotExecute(const QString &method, const QString &script,
                                     const QString &error, std::optional<qint64> number);
        static Error couldNotCompileSource(const QString &source);
        static Error executionError(const QString &error, std::optional<qint64> number,
                                    const QString &source);

        Kind kind() const { return m_kind; }
        // Carried values; those a case does not carry are empty.
        QString resourceName() const { return m_name; }
        QUrl scriptUrl() const { return m_url; }
        QString method() const { return m_name; }
        QString script() const { return m_script; }
        QString errorMessage() const { return m_message; }
        std::optional<qint64> errorNumber() const { return m_number; }
        QString source() const { return m_script; }

        QString description() const;
        QString failureReason() const;
        QString recoverySuggestion() const { return {}; } // none

        bool operator==(const Error &other) const = default;

    private:
        Error(Kind kind)
            : m_kind(kind)
        {
        }

        Kind m_kind;
        QString m_name;
        QUrl m_url;
        QString m_script;
        QString m_message;
        std::optional<qint64> m_number;
    };

    template<typename T> using Result = std::expected<T, Error>;
    using Arguments = QList<AppleEventDescriptor>;

    AppleScriptBridge() = delete;

    // The subroutine-call event for `handlerName` with `arguments` as its direct object.
    static AppleEventDescriptor handlerCallEvent(const QString &handlerName,
                                                 const Arguments &arguments);

    static Result<AppleEventDescriptor> executeHandler(Platform::AppleScript &script,
                                                       const QString &handlerName,
                                                       const Arguments &arguments);
    static Result<AppleEventDescriptor>
    runScriptHandler(const QUrl &scriptUrl, const QString &handlerName, const Arguments &arguments);
    static Result<AppleEventDescriptor> runBundledScriptHandler(const QString &resourceName,
                                                                const QString &extension,
                                                                const QString &handlerName,
                                                                const Arguments &arguments);
    static void checkAppleEventsPermission(const QString &bundleIdentifier);

    // The module's resource bundle, found once per process; its folder as a URL.
    static Result<QUrl> resourceBundle();
    // The URL of one resource of the bundle.
    static Result<QUrl> bundleResource(const QString &name, const QString &extension);
    // The first candidate folder that exists, in the given order (the lookup behind
    // resourceBundle, open for tests).
    static Result<QUrl> findResourceBundle(const QStringList &candidateFolders);
    static QStringList resourceBundleCandidates();
};

inline constexpr char resourceBundleName[] = "CaptureOneScripting_CaptureOne.bundle";

// Turns a resource URL (file: or qrc:) into a path QFile opens.
QString localPathOfResource(const QUrl &url);

} // namespace CaptureOne
