#pragma once

#include "CaptureOne/applescriptbridge.h"
#include "CaptureOne/captureoneadjustment.h"
#include "CaptureOne/captureonerecords.h"
#include "CaptureOne/captureoneversion.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>
#include <variant>

namespace CaptureOne {

// The front end to one release of Capture One: generated adjustment scripts, and operations
// that call the handlers of the release's script file. Nothing here launches Capture One.
class CaptureOneEvents
{
public:
    class Error
    {
    public:
        enum class Kind { resultWasNil, unexpectedType, captureOneNotRunning };

        static Error resultWasNil(const QString &method);
        static Error unexpectedType(const QString &method, const QString &expected);
        static Error captureOneNotRunning(CaptureOneVersion version);

        Kind kind() const { return m_kind; }
        QString method() const { return m_method; }
        QString expected() const { return m_expected; }
        CaptureOneVersion version() const { return m_version; }

        QString description() const;
        QString failureReason() const;
        QString recoverySuggestion() const;

        bool operator==(const Error &other) const = default;

    private:
        Error(Kind kind)
            : m_kind(kind)
        {
        }

        Kind m_kind;
        QString m_method;
        QString m_expected;
        CaptureOneVersion m_version = CaptureOneVersion::v20;
    };

    // What an operation can fail with: its own error or the bridge's.
    using Failure = std::variant<Error, AppleScriptBridge::Error>;
    template<typename T> using Result = std::expected<T, Failure>;

    explicit CaptureOneEvents(CaptureOneVersion version);
    virtual ~CaptureOneEvents() = default;

    CaptureOneVersion version() const { return m_version; }
    void setVersion(CaptureOneVersion version) { m_version = version; }

    virtual Result<QString> currentDocument();
    // Distinct and sorted.
    virtual Result<QStringList> favoritesList();
    virtual Result<CaptureOneCollection::Information> collectionInfo(const QString &collectionName);
    // In Capture One's order, duplicates kept.
    virtual Result<QStringList> variantsIn(const QString &collectionName);
    virtual Result<CaptureOneValidation::Result>
    validateCollections(const QString &comparitorCollection, const QStringList &collections,
                        bool includeFavorites);
    virtual Result<QString> setCapture(const QString &name);
    virtual Result<QString> getCapture();
    virtual Result<QString> makeDirsAndFaves(const QStringList &folderNames, bool setCapture);
    virtual Result<CaptureNaming> getCaptureName();
    virtual Result<CaptureNaming> setCaptureName(const std::optional<QString> &format,
                                                 const std::optional<QString> &name);

    // Adds the adjustments to the selected variants, or to the primary variant.
    virtual Result<void> applyAdjustmentsToSelection(const Adjustments &adjustments, bool primary);
    // Sets the adjustments on the first variant of every image with one of the given paths.
    // Values must already be complete AppleScript literals.
    virtual AppleScriptBridge::Result<void> makeAdjustments(const QList<QUrl> &imageFiles,
                                                            const Adjustments &adjustments);
    virtual QString selectionAdjustmentScript(const Adjustments &adjustments, bool primary,
                                              bool absolute) const;
    virtual QString makeAdjustmentsScript(const Adjustments &adjustments) const;

    virtual QString bundleIdentifier() const;
    virtual bool isRunning() const;
    virtual std::optional<Platform::RunningApplication> runningApplication() const;

private:
    Result<AppleEventDescriptor> callScriptHandler(const QString &handlerName,
                                                   const AppleScriptBridge::Arguments &arguments);
    Result<QString> callStringHandler(const QString &handlerName);

    CaptureOneVersion m_version;
};

// The texts of either kind of failure, as the user reads them.
QString description(const CaptureOneEvents::Failure &failure);
QString failureReason(const CaptureOneEvents::Failure &failure);
QString recoverySuggestion(const CaptureOneEvents::Failure &failure);

} // namespace CaptureOne
