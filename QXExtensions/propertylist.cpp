#include "propertylist.h"

#include <QLocale>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace QXExtensions {

namespace {

// Deeper nesting than any real property list; keeps hostile input from exhausting the stack.
constexpr int maximumDepth = 512;

CoderError encodingError(const QString &message)
{
    return CoderError(CoderError::Kind::encoding, message);
}

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> realFromText(const QString &text)
{
    const QString lowered = text.trimmed().toLower();
    if (lowered == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (lowered == QLatin1String("+infinity") || lowered == QLatin1String("infinity") ||
        lowered == QLatin1String("+inf") || lowered == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (lowered == QLatin1String("-infinity") || lowered == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = lowered.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<CoderError> writeValue(QXmlStreamWriter &xml, const QVariant &value, int depth)
{
    if (depth > maximumDepth)
        return encodingError(QStringLiteral("The value is nested too deeply."));
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap(); // QMap: keys come out sorted
        xml.writeStartElement(QStringLiteral("dict"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            if (std::optional<CoderError> error = writeValue(xml, it.value(), depth + 1))
                return error;
        }
        xml.writeEndElement();
        return std::nullopt;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant &element : list) {
            if (std::optional<CoderError> error = writeValue(xml, element, depth + 1))
                return error;
        }
        xml.writeEndElement();
        return std::nullopt;
    }
    case QMetaType::QString:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        return std::nullopt;
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return std::nullopt;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return std::nullopt;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toULongLong()));
        return std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float:
        xml.writeTextElement(QStringLiteral("real"), realText(value.toDouble()));
        return std::nullopt;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return encodingError(QStringLiteral("An invalid date has no property-list form."));
        xml.writeTextElement(QStringLiteral("date"), date.toUTC().toString(Qt::ISODate));
        return std::nullopt;
    }
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"),
                             QString::fromLatin1(value.toByteArray().toBase64()));
        return std::nullopt;
    default:
        return encodingError(
            QStringLiteral("A value of type %1 has no property-list form.")
                .arg(QLatin1String(value.metaType().isValid() ? value.metaType().name() : "none")));
    }
}

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_xml(bytes)
    {
    }

    std::expected<QVariant, CoderError> read()
    {
        if (!nextElement())
            return fail(QStringLiteral("No property list found."));
        std::optional<QVariant> value;
        if (m_xml.name() == QLatin1String("plist")) {
            if (!nextElement())
                return fail(QStringLiteral("The property list holds no value."));
            value = readValue(0);
            if (!value)
                return fail(m_message);
            if (nextElement())
                return fail(QStringLiteral("The property list holds more than one value."));
        } else {
            value = readValue(0);
            if (!value)
                return fail(m_message);
        }
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        return *value;
    }

private:
    // Moves to the next start element; false at an end element or the end of the document.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement)
                return false;
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()) {
                m_message = QStringLiteral("Unexpected text \u201c%1\u201d.")
                                .arg(m_xml.text().toString().left(40));
                m_textError = true;
                return false;
            }
        }
        return false;
    }

    std::optional<QVariant> error(const QString &message)
    {
        if (m_message.isEmpty())
            m_message = message;
        return std::nullopt;
    }

    std::optional<QString> elementText()
    {
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            error(m_xml.errorString());
            return std::nullopt;
        }
        return text;
    }

    // Reads the value whose start element is current, up to its end element.
    std::optional<QVariant> readValue(int depth)
    {
        if (m_xml.hasError())
            return error(m_xml.errorString());
        if (depth > maximumDepth)
            return error(QStringLiteral("The property list is nested too deeply."));
        const QString name = m_xml.name().toString();
        if (name == QLatin1String("dict")) {
            QVariantMap map;
            while (nextElement()) {
                if (m_xml.name() != QLatin1String("key"))
                    return error(QStringLiteral("A dictionary entry lacks its key."));
                const std::optional<QString> key = elementText();
                if (!key)
                    return std::nullopt;
                if (!nextElement())
                    return error(QStringLiteral("The key \u201c%1\u201d has no value.").arg(*key));
                std::optional<QVariant> value = readValue(depth + 1);
                if (!value)
                    return std::nullopt;
                map.insert(*key, *value);
            }
            return endOf(map);
        }
        if (name == QLatin1String("array")) {
            QVariantList list;
            while (nextElement()) {
                std::optional<QVariant> value = readValue(depth + 1);
                if (!value)
                    return std::nullopt;
                list.append(*value);
            }
            return endOf(list);
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const std::optional<QString> text = elementText();
            if (!text)
                return std::nullopt;
            if (!text->trimmed().isEmpty())
                return error(QStringLiteral("A truth value holds text."));
            return QVariant(name == QLatin1String("true"));
        }
        const std::optional<QString> text = elementText();
        if (!text)
            return std::nullopt;
        if (name == QLatin1String("string") || name == QLatin1String("key"))
            return QVariant(*text);
        if (name == QLatin1String("integer")) {
            bool ok = false;
            const qint64 signedValue = text->trimmed().toLongLong(&ok);
            if (ok)
                return QVariant(signedValue);
            const quint64 unsignedValue = text->trimmed().toULongLong(&ok);
            if (ok)
                return QVariant(unsignedValue);
            return error(QStringLiteral("\u201c%1\u201d is not an integer.").arg(*text));
        }
        if (name == QLatin1String("real")) {
            if (const std::optional<double> value = realFromText(*text))
                return QVariant(*value);
            return error(QStringLiteral("\u201c%1\u201d is not a number.").arg(*text));
        }
        if (name == QLatin1String("date")) {
            const QDateTime date = QDateTime::fromString(text->trimmed(), Qt::ISODate);
            if (!date.isValid())
                return error(QStringLiteral("\u201c%1\u201d is not a date.").arg(*text));
            return QVariant(date);
        }
        if (name == QLatin1String("data")) {
            QByteArray base64 = text->toLatin1();
            base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
            const auto decoded =
                QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return error(QStringLiteral("The data is not valid Base64."));
            return QVariant(*decoded);
        }
        return error(QStringLiteral("Unknown element \u201c%1\u201d.").arg(name));
    }

    std::optional<QVariant> endOf(const QVariant &value)
    {
        if (m_textError)
            return std::nullopt;
        if (m_xml.hasError())
            return error(m_xml.errorString());
        return value;
    }

    std::expected<QVariant, CoderError> fail(const QString &message)
    {
        QString text = message;
        if (m_xml.hasError() && text.isEmpty())
            text = m_xml.errorString();
        if (text.isEmpty())
            text = QStringLiteral("The property list is not valid.");
        return std::unexpected(CoderError(
            CoderError::Kind::decoding,
            QStringLiteral("%1 (line %2)").arg(text, QString::number(m_xml.lineNumber()))));
    }

    QXmlStreamReader m_xml;
    QString m_message;
    bool m_textError = false;
};

template<typename T> bool holds(const QVariant &value);
template<> bool holds<QVariantMap>(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}
template<> bool holds<QVariantList>(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}
template<> bool holds<QString>(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}
template<> bool holds<bool>(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool;
}
template<> bool holds<qint64>(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}
template<> bool holds<double>(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || holds<qint64>(v);
}
template<> bool holds<QDateTime>(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime;
}
template<> bool holds<QByteArray>(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray;
}

} // namespace

template<typename T>
std::expected<T, QString> PlainPropertyListCoding<T>::decode(const QVariant &value)
{
    if (!holds<T>(value)) {
        return std::unexpected(
            QStringLiteral("Expected %1, found %2.")
                .arg(QLatin1String(QMetaType::fromType<T>().name()),
                     QLatin1String(value.metaType().isValid() ? value.metaType().name()
                                                              : "nothing")));
    }
    if constexpr (std::is_same_v<T, QVariantList>)
        return value.toList();
    else if constexpr (std::is_same_v<T, qint64>)
        return value.toLongLong();
    else
        return value.value<T>();
}

template struct PlainPropertyListCoding<QVariantMap>;
template struct PlainPropertyListCoding<QVariantList>;
template struct PlainPropertyListCoding<QString>;
template struct PlainPropertyListCoding<bool>;
template struct PlainPropertyListCoding<qint64>;
template struct PlainPropertyListCoding<double>;
template struct PlainPropertyListCoding<QDateTime>;
template struct PlainPropertyListCoding<QByteArray>;

std::expected<QByteArray, CoderError> PropertyListEncoder::encode(const QVariant &value) const
{
    // The value is written on its own so that it starts in the first column, as property
    // lists are usually laid out.
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // one tab per level
    if (std::optional<CoderError> error = writeValue(xml, value, 0))
        return std::unexpected(*error);
    if (xml.hasError())
        return std::unexpected(
            encodingError(QStringLiteral("The property list could not be written.")));
    while (body.startsWith('\n'))
        body.remove(0, 1);
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n") +
           body + QByteArray("\n</plist>\n");
}

std::expected<QVariant, CoderError> PropertyListDecoder::decode(const QByteArray &bytes) const
{
    return Reader(bytes).read();
}

} // namespace QXExtensions
