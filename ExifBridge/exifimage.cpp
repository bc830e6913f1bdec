#include "exifimage.h"

namespace ExifBridge {

namespace detail {

template<> std::optional<QString> typedValue<QString>(const FieldValue &value)
{
    return value.isText() ? std::optional<QString>(value.text()) : std::nullopt;
}

template<> std::optional<qint64> typedValue<qint64>(const FieldValue &value)
{
    return value.kind() == FieldValue::Kind::Int ? std::optional<qint64>(value.integer())
                                                 : std::nullopt;
}

template<> std::optional<double> typedValue<double>(const FieldValue &value)
{
    return value.kind() == FieldValue::Kind::Double ? std::optional<double>(value.real())
                                                    : std::nullopt;
}

template<> std::optional<QDateTime> typedValue<QDateTime>(const FieldValue &value)
{
    return value.kind() == FieldValue::Kind::Date ? std::optional<QDateTime>(value.date())
                                                  : std::nullopt;
}

template<> std::optional<QUrl> typedValue<QUrl>(const FieldValue &value)
{
    return value.kind() == FieldValue::Kind::Url ? std::optional<QUrl>(value.url()) : std::nullopt;
}

template<> std::optional<QStringList> typedValue<QStringList>(const FieldValue &value)
{
    return value.isTextList() ? std::optional<QStringList>(value.textList()) : std::nullopt;
}

} // namespace detail

ExifImage::ExifImage(Metadata metadata)
    : m_metadata(std::move(metadata))
{
}

ExifImage::ExifImage(const QUrl &url)
{
    m_metadata.insert(TagGroup::sourceFile.name(), FieldValue(url));
}

void ExifImage::merge(const Metadata &other, bool overwrite)
{
    m_metadata.reserve(m_metadata.size() + other.size());
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        if (overwrite)
            m_metadata.insert(it.key(), it.value());
        else if (!m_metadata.contains(it.key()))
            m_metadata.insert(it.key(), it.value());
    }
}

void ExifImage::setValue(const QString &tagName, const FieldValue &value)
{
    if (value.isNone())
        m_metadata.remove(tagName);
    else
        m_metadata.insert(tagName, value);
}

Metadata ExifImage::exportDictionary() const
{
    Metadata out;
    out.reserve(m_metadata.size());
    for (auto it = m_metadata.cbegin(); it != m_metadata.cend(); ++it)
        out.insert(it.key(), exportValue(it.value()));
    return out;
}

FieldValue ExifImage::exportValue(const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::Date:
        return FieldValue(formatDate(value.date()));
    case FieldValue::Kind::Url:
        return FieldValue(value.url().toLocalFile());
    default:
        return value;
    }
}

std::optional<QUrl> ExifImage::url(const Exiftag<QUrl> &tag) const
{
    const FieldValue stored = m_metadata.value(tag.name());
    if (stored.kind() == FieldValue::Kind::Url)
        return stored.url();
    if (stored.isText() && !stored.text().isEmpty())
        return QUrl::fromLocalFile(stored.text());
    return std::nullopt;
}

QStringList ExifImage::strings(const Exiftag<QStringList> &tag) const
{
    const FieldValue stored = m_metadata.value(tag.name());
    if (stored.isTextList())
        return stored.textList();
    if (stored.isText())
        return stored.text().split(QStringLiteral(", "));
    return {};
}

std::optional<QDateTime> ExifImage::date(const Exiftag<QDateTime> &tag) const
{
    const FieldValue stored = m_metadata.value(tag.name());
    if (stored.kind() == FieldValue::Kind::Date)
        return stored.date();
    if (stored.isText())
        return parseDate(stored.text());
    return std::nullopt;
}

namespace {

void appendNumber(QString &out, int value, int width)
{
    char digits[12];
    int n = 0;
    unsigned v = unsigned(value < 0 ? -value : value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        out.append(QLatin1Char('-'));
    for (int i = n; i < width; ++i)
        out.append(QLatin1Char('0'));
    while (n)
        out.append(QLatin1Char(digits[--n]));
}

// Reads exactly `width` ASCII digits at `pos`.
bool readNumber(QStringView text, qsizetype pos, int width, int *value)
{
    int v = 0;
    for (int i = 0; i < width; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
}

} // namespace

QString ExifImage::formatDate(const QDateTime &date)
{
    // Built by hand rather than through a locale: the images must get Gregorian years and
    // ASCII digits whatever the user's locale is.
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QString out;
    out.reserve(19);
    appendNumber(out, d.year(), 4);
    out.append(QLatin1Char(':'));
    appendNumber(out, d.month(), 2);
    out.append(QLatin1Char(':'));
    appendNumber(out, d.day(), 2);
    out.append(QLatin1Char(' '));
    appendNumber(out, t.hour(), 2);
    out.append(QLatin1Char(':'));
    appendNumber(out, t.minute(), 2);
    out.append(QLatin1Char(':'));
    appendNumber(out, t.second(), 2);
    return out;
}

std::optional<QDateTime> ExifImage::parseDate(const QString &text)
{
    // "yyyy:MM:dd HH:mm:ss"
    if (text.size() != 19 || text[4] != u':' || text[7] != u':' || text[10] != u' ' ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!readNumber(text, 0, 4, &year) || !readNumber(text, 5, 2, &month) ||
        !readNumber(text, 8, 2, &day) || !readNumber(text, 11, 2, &hour) ||
        !readNumber(text, 14, 2, &minute) || !readNumber(text, 17, 2, &second))
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace ExifBridge
