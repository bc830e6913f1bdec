#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <variant>

namespace ExifBridge {

// One value as data sources deliver it, mappers pass it on and records store it.
// A closed set of kinds; each has a stable text form, its description.
class FieldValue
{
public:
    enum class Kind { None, Text, Bool, Int, Double, Date, Url, List, Object };
    using List = QList<FieldValue>;

    FieldValue() = default;
    // A constructor for each kind, kept one a line.
    // clang-format off
    FieldValue(const QString &text) : m_value(text) {}
    FieldValue(const char *text) : m_value(QString::fromUtf8(text)) {}
    FieldValue(bool value) : m_value(value) {}
    FieldValue(int value) : m_value(qint64(value)) {}
    FieldValue(qint64 value) : m_value(value) {}
    FieldValue(double value) : m_value(value) {}
    FieldValue(const QDateTime &date) : m_value(date) {}
    FieldValue(const QUrl &url) : m_value(url) {}
    FieldValue(const List &list) : m_value(list) {}
    // clang-format on
    FieldValue(const QStringList &texts);
    FieldValue(const QJsonObject &object)
        : m_value(object)
    {
    }

    Kind kind() const { return Kind(m_value.index()); }
    bool isNone() const { return kind() == Kind::None; }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }

    // Typed access: the value when it is of that kind, else the kind's empty value.
    QString text() const;
    bool boolean() const;
    qint64 integer() const;
    double real() const;
    QDateTime date() const;
    QUrl url() const;
    List list() const;
    QJsonObject object() const;

    // True for a list whose every element is a text (an empty list included).
    bool isTextList() const;
    QStringList textList() const;

    // Text form: a text is itself; numbers as C-locale numerals; truth values "true"/"false";
    // a date in ISO 8601 with offset; a file URL as its URL text; a list as "[a, b]";
    // an object as compact JSON.
    QString description() const;

    // JSON as exiftool reads and writes it. Dates and URLs go out as their description;
    // ExifImage's export form converts them before this is used.
    QJsonValue toJson() const;
    static FieldValue fromJson(const QJsonValue &json);

    bool operator==(const FieldValue &other) const { return m_value == other.m_value; }
    bool operator!=(const FieldValue &other) const { return !(*this == other); }

private:
    std::variant<std::monostate, QString, bool, qint64, double, QDateTime, QUrl, List, QJsonObject>
        m_value;
};

using OptionalValue = FieldValue; // Kind::None stands for "no value"

} // namespace ExifBridge
