#include "applescript.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>

namespace Platform {

QString fourCharCodeText(FourCharCode code)
{
    const char chars[4] = {char((code >> 24) & 0xff), char((code >> 16) & 0xff),
                           char((code >> 8) & 0xff), char(code & 0xff)};
    return QString::fromLatin1(chars, 4);
}

namespace {
template<typename T> QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
}

template<typename T> std::optional<T> valueOf(const QByteArray &bytes)
{
    if (bytes.size() != qsizetype(sizeof(T)))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.constData(), sizeof(T));
    return value;
}
} // namespace

AppleEventDescriptor AppleEventDescriptor::listDescriptor()
{
    AppleEventDescriptor d;
    d.m_type = DescriptorType::list;
    return d;
}

AppleEventDescriptor AppleEventDescriptor::text(const QString &text)
{
    // Text is held as UTF-16 code units, as the platform's Unicode text type is.
    return data(DescriptorType::unicodeText,
                QByteArray(reinterpret_cast<const char *>(text.utf16()),
                           text.size() * qsizetype(sizeof(char16_t))));
}

AppleEventDescriptor AppleEventDescriptor::boolean(bool value)
{
    return data(DescriptorType::boolean, QByteArray(1, value ? '\1' : '\0'));
}

AppleEventDescriptor AppleEventDescriptor::integer(qint32 value)
{
    return data(DescriptorType::integer, bytesOf(value));
}

AppleEventDescriptor AppleEventDescriptor::real(double value)
{
    return data(DescriptorType::real, bytesOf(value));
}

AppleEventDescriptor AppleEventDescriptor::typeCode(FourCharCode code)
{
    return data(DescriptorType::type, bytesOf(code));
}

AppleEventDescriptor AppleEventDescriptor::fileUrl(const QUrl &url)
{
    return data(DescriptorType::fileUrl, url.toEncoded());
}

AppleEventDescriptor AppleEventDescriptor::processSerialNumber(ProcessSerialNumber psn)
{
    QByteArray bytes = bytesOf(psn.highLongOfPSN);
    bytes.append(bytesOf(psn.lowLongOfPSN));
    return data(DescriptorType::processSerialNumber, bytes);
}

AppleEventDescriptor AppleEventDescriptor::data(FourCharCode type, const QByteArray &bytes)
{
    AppleEventDescriptor d;
    d.m_type = type;
    d.m_data = bytes;
    return d;
}

AppleEventDescriptor AppleEventDescriptor::appleEvent(FourCharCode eventClass, FourCharCode eventID,
                                                      const AppleEventDescriptor &target,
                                                      qint16 returnID, qint32 transactionID)
{
    AppleEventDescriptor d;
    d.m_type = DescriptorType::appleEvent;
    d.m_eventClass = eventClass;
    d.m_eventID = eventID;
    d.m_target.push_back(target);
    d.m_returnID = returnID;
    d.m_transactionID = transactionID;
    return d;
}

void AppleEventDescriptor::insertDescriptor(const AppleEventDescriptor &descriptor, qsizetype index)
{
    if (index <= 0 || index > numberOfItems())
        m_items.push_back(descriptor);
    else
        m_items.insert(m_items.begin() + (index - 1), descriptor);
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::descriptorAtIndex(qsizetype index) const
{
    if (index < 1 || index > numberOfItems())
        return std::nullopt;
    return m_items[size_t(index - 1)];
}

void AppleEventDescriptor::setParamDescriptor(const AppleEventDescriptor &descriptor,
                                              FourCharCode keyword)
{
    for (auto &param : m_params) {
        if (param.first == keyword) {
            param.second = descriptor;
            return;
        }
    }
    m_params.emplace_back(keyword, descriptor);
}

std::optional<AppleEventDescriptor>
AppleEventDescriptor::paramDescriptor(FourCharCode keyword) const
{
    for (const auto &param : m_params) {
        if (param.first == keyword)
            return param.second;
    }
    return std::nullopt;
}

QList<FourCharCode> AppleEventDescriptor::paramKeywords() const
{
    QList<FourCharCode> keywords;
    for (const auto &param : m_params)
        keywords.append(param.first);
    return keywords;
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::target() const
{
    if (m_target.empty())
        return std::nullopt;
    return m_target.front();
}

std::optional<QString> AppleEventDescriptor::stringValue() const
{
    if (m_type != DescriptorType::unicodeText)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(m_data.constData()),
                   m_data.size() / qsizetype(sizeof(char16_t)));
}

bool AppleEventDescriptor::booleanValue() const
{
    if (m_type == DescriptorType::boolean)
        return !m_data.isEmpty() && m_data.at(0) != '\0';
    return int32Value() != 0;
}

qint32 AppleEventDescriptor::int32Value() const
{
    if (m_type == DescriptorType::integer)
        return valueOf<qint32>(m_data).value_or(0);
    if (m_type == DescriptorType::real)
        return qint32(valueOf<double>(m_data).value_or(0));
    if (m_type == DescriptorType::boolean)
        return booleanValue() ? 1 : 0;
    return 0;
}

double AppleEventDescriptor::doubleValue() const
{
    if (m_type == DescriptorType::real)
        return valueOf<double>(m_data).value_or(0);
    return double(int32Value());
}

std::optional<QUrl> AppleEventDescriptor::fileURLValue() const
{
    if (m_type != DescriptorType::fileUrl)
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(m_data);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return url;
}

FourCharCode AppleEventDescriptor::typeCodeValue() const
{
    if (m_type != DescriptorType::type)
        return 0;
    return valueOf<FourCharCode>(m_data).value_or(0);
}

bool AppleEventDescriptor::operator==(const AppleEventDescriptor &other) const
{
    return m_type == other.m_type && m_data == other.m_data && m_items == other.m_items &&
           m_params == other.m_params && m_target == other.m_target &&
           m_eventClass == other.m_eventClass && m_eventID == other.m_eventID &&
           m_returnID == other.m_returnID && m_transactionID == other.m_transactionID;
}

std::optional<QString> appleScriptErrorMessage(const AppleScriptErrorInfo &info)
{
    const QVariant value = info.value(QString::fromLatin1(appleScriptErrorMessageKey));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> appleScriptErrorNumber(const AppleScriptErrorInfo &info)
{
    const QVariant value = info.value(QString::fromLatin1(appleScriptErrorNumberKey));
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

namespace {
QMutex &engineMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<AppleScriptEngine> &installedEngine()
{
    static std::shared_ptr<AppleScriptEngine> engine;
    return engine;
}
} // namespace

std::shared_ptr<AppleScriptEngine> appleScriptEngine()
{
    QMutexLocker lock(&engineMutex());
    if (!installedEngine())
        installedEngine() = makeUnavailableAppleScriptEngine();
    return installedEngine();
}

void setAppleScriptEngine(std::shared_ptr<AppleScriptEngine> engine)
{
    QMutexLocker lock(&engineMutex());
    installedEngine() = std::move(engine);
}

} // namespace Platform
