#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A small model of AppleScript and Apple events: descriptors, script objects, the running
// applications and the automation-permission query. Everything above talks to the process-wide
// engine; where the system has no AppleScript the engine says so when a script runs.
namespace Platform {

using FourCharCode = quint32;

constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(uchar(code[0])) << 24) | (FourCharCode(uchar(code[1])) << 16) |
           (FourCharCode(uchar(code[2])) << 8) | FourCharCode(uchar(code[3]));
}
// The four characters of a code, for messages and tests.
QString fourCharCodeText(FourCharCode code);

namespace DescriptorType {
inline constexpr FourCharCode null = fourCharCode("null");
inline constexpr FourCharCode list = fourCharCode("list");
inline constexpr FourCharCode unicodeText = fourCharCode("utxt");
inline constexpr FourCharCode boolean = fourCharCode("bool");
inline constexpr FourCharCode integer = fourCharCode("long");
inline constexpr FourCharCode real = fourCharCode("doub");
inline constexpr FourCharCode type = fourCharCode("type");
inline constexpr FourCharCode fileUrl = fourCharCode("furl");
inline constexpr FourCharCode processSerialNumber = fourCharCode("psn ");
inline constexpr FourCharCode appleEvent = fourCharCode("aevt");
} // namespace DescriptorType

namespace AppleEventCode {
inline constexpr FourCharCode appleScriptSuite = fourCharCode("ascr");
inline constexpr FourCharCode subroutineEvent = fourCharCode("psbr");
inline constexpr FourCharCode subroutineName = fourCharCode("snam");
inline constexpr FourCharCode directObject = fourCharCode("----");
inline constexpr FourCharCode anyEvent = fourCharCode("****");
inline constexpr FourCharCode missingValue = fourCharCode("msng");
inline constexpr qint16 autoGenerateReturnID = -1;
inline constexpr qint32 anyTransactionID = 0;
} // namespace AppleEventCode

struct ProcessSerialNumber
{
    quint32 highLongOfPSN = 0;
    quint32 lowLongOfPSN = 0;
};
// The serial number that addresses the calling process itself.
inline constexpr ProcessSerialNumber currentProcess{0, 2};

// One Apple-event descriptor: a type code with its data, a list of descriptors (items numbered
// from 1), or an Apple event with its attributes and keyword parameters.
class AppleEventDescriptor
{
public:
    AppleEventDescriptor() = default; // the null descriptor

    static AppleEventDescriptor listDescriptor();
    static AppleEventDescriptor text(const QString &text);
    static AppleEventDescriptor boolean(bool value);
    static AppleEventDescriptor integer(qint32 value);
    static AppleEventDescriptor real(double value);
    static AppleEventDescriptor typeCode(FourCharCode code);
    static AppleEventDescriptor fileUrl(const QUrl &url);
    static AppleEventDescriptor processSerialNumber(ProcessSerialNumber psn);
    static AppleEventDescriptor data(FourCharCode type, const QByteArray &bytes);
    static AppleEventDescriptor appleEvent(FourCharCode eventClass, FourCharCode eventID,
                                           const AppleEventDescriptor &target, qint16 returnID,
                                           qint32 transactionID);

    FourCharCode descriptorType() const { return m_type; }
    QByteArray data() const { return m_data; }
    bool isNull() const { return m_type == DescriptorType::null; }

    // Lists. Index 0 (or one past the end) appends.
    qsizetype numberOfItems() const { return qsizetype(m_items.size()); }
    void insertDescriptor(const AppleEventDescriptor &descriptor, qsizetype index);
    std::optional<AppleEventDescriptor> descriptorAtIndex(qsizetype index) const;

    // Apple events.
    void setParamDescriptor(const AppleEventDescriptor &descriptor, FourCharCode keyword);
    std::optional<AppleEventDescriptor> paramDescriptor(FourCharCode keyword) const;
    QList<FourCharCode> paramKeywords() const;
    FourCharCode eventClass() const { return m_eventClass; }
    FourCharCode eventID() const { return m_eventID; }
    qint16 returnID() const { return m_returnID; }
    qint32 transactionID() const { return m_transactionID; }
    std::optional<AppleEventDescriptor> target() const;

    // Values, each present only for a descriptor of the matching type.
    std::optional<QString> stringValue() const;
    bool booleanValue() const;
    qint32 int32Value() const;
    double doubleValue() const;
    std::optional<QUrl> fileURLValue() const;
    FourCharCode typeCodeValue() const;

    bool operator==(const AppleEventDescriptor &other) const;
    bool operator!=(const AppleEventDescriptor &other) const { return !(*this == other); }

private:
    FourCharCode m_type = DescriptorType::null;
    QByteArray m_data;
    std::vector<AppleEventDescriptor> m_items;
    std::vector<std::pair<FourCharCode, AppleEventDescriptor>> m_params;
    std::vector<AppleEventDescriptor> m_target; // zero or one element
    FourCharCode m_eventClass = 0;
    FourCharCode m_eventID = 0;
    qint16 m_returnID = 0;
    qint32 m_transactionID = 0;
};

// The error dictionary a failed script reports, under the platform's keys.
using AppleScriptErrorInfo = QVariantMap;
inline constexpr char appleScriptErrorMessageKey[] = "NSAppleScriptErrorMessage";
inline constexpr char appleScriptErrorNumberKey[] = "NSAppleScriptErrorNumber";
inline constexpr char appleScriptUnavailableMessage[] =
    "AppleScript is not available on this system";

using AppleScriptResult = std::expected<AppleEventDescriptor, AppleScriptErrorInfo>;

// The dictionary's message when it is text, and its number when it is an integer.
std::optional<QString> appleScriptErrorMessage(const AppleScriptErrorInfo &info);
std::optional<qint64> appleScriptErrorNumber(const AppleScriptErrorInfo &info);

// One script object, made from source or from a script file. Source is compiled when it first
// runs, so compile errors come back from the run as error information.
class AppleScript
{
public:
    virtual ~AppleScript() = default;
    virtual std::optional<QString> source() const = 0;
    // Sends the script an Apple event (such as a handler call) and returns its result.
    virtual AppleScriptResult executeAppleEvent(const AppleEventDescriptor &event) = 0;
    // Compiles if needed and runs the whole script.
    virtual AppleScriptResult executeAndReturnError() = 0;
};

struct RunningApplication
{
    std::optional<QString> bundleIdentifier;
    QString localizedName;
    qint64 processIdentifier = 0;
};

class AppleScriptEngine
{
public:
    virtual ~AppleScriptEngine() = default;
    // No object (null) when one cannot be made at all.
    virtual std::unique_ptr<AppleScript> scriptFromSource(const QString &source) = 0;
    virtual std::unique_ptr<AppleScript> scriptFromFile(const QUrl &url) = 0;
    // In the system's order.
    virtual QList<RunningApplication> runningApplications() = 0;
    // False where the system has no automation-permission query.
    virtual bool hasAutomationPermissionQuery() const = 0;
    virtual qint32 determinePermissionToAutomateTarget(const AppleEventDescriptor &target,
                                                       FourCharCode eventClass,
                                                       FourCharCode eventID,
                                                       bool askUserIfNeeded) = 0;
};

// The process-wide engine. Installing null restores the system's own.
std::shared_ptr<AppleScriptEngine> appleScriptEngine();
void setAppleScriptEngine(std::shared_ptr<AppleScriptEngine> engine);

// The engine of a system without AppleScript: scripts can be made but never run, no
// application is listed as running, and there is no permission query.
std::shared_ptr<AppleScriptEngine> makeUnavailableAppleScriptEngine();

} // namespace Platform
