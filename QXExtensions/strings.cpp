#include "strings.h"

#include "regularexpression.h"

#include "Platform/text.h"

#include <QChar>
#include <QList>
#include <QLocale>

#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace QXExtensions {

QString formatInteger(const QString &format, qint64 value)
{
    QString out;
    bool converted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out.append(c);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        qsizetype j = i + 1;
        QByteArray spec("%");
        while (j < format.size() && QStringView(u"-+ 0#").contains(format[j]))
            spec.append(char(format[j++].unicode()));
        int digits = 0;
        while (j < format.size() && format[j].isDigit() && format[j].unicode() < 128 &&
               digits++ < 3)
            spec.append(char(format[j++].unicode()));
        if (j < format.size() && format[j] == u'.') {
            spec.append('.');
            ++j;
            digits = 0;
            while (j < format.size() && format[j].isDigit() && format[j].unicode() < 128 &&
                   digits++ < 3)
                spec.append(char(format[j++].unicode()));
        }
        while (j < format.size() && QStringView(u"hlqjzt").contains(format[j]))
            ++j;
        const char16_t conversion = j < format.size() ? format[j].unicode() : 0;
        if (converted || !QStringView(u"diuxXo").contains(QChar(conversion))) {
            out.append(format.mid(i, j - i + (j < format.size() ? 1 : 0)));
            i = j;
            continue;
        }
        spec.append("ll");
        spec.append(char(conversion));
        out.append(QString::asprintf(spec.constData(), static_cast<long long>(value)));
        converted = true;
        i = j;
    }
    return out;
}

QString incrementingTrailingNumber(const QString &text, qint64 start, qint64 step,
                                   const QString &format, const QString &separator)
{
    QString base = text;
    qint64 number = start;
    const std::optional<RegularExpression> expression =
        RegularExpression::compile(separator + QStringLiteral("\\d+$"));
    const std::optional<RegexMatchResult> match =
        expression ? expression->firstMatch(text) : std::nullopt;
    if (match) {
        QString matched = *match->group(0, text);
        qsizetype from = 0, to = matched.size();
        while (from < to && separator.contains(matched[from]))
            ++from;
        while (to > from && separator.contains(matched[to - 1]))
            --to;
        bool ok = false;
        const qint64 found = matched.mid(from, to - from).toLongLong(&ok);
        qint64 sum = 0;
        // A number too large to read, or whose sum overflows, starts again at `start`.
        if (ok && !__builtin_add_overflow(found, step, &sum)) {
            number = sum;
            base = text.left(match->start()) + text.mid(match->end());
        }
    }
    return base + separator + formatInteger(format, number);
}

void incrementTrailingNumber(QString &text, qint64 start, qint64 step, const QString &format,
                             const QString &separator)
{
    text = incrementingTrailingNumber(text, start, step, format, separator);
}

QString removingNewlines(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('\n'));
    return out;
}

QString splittingCamelCase(const QString &text)
{
    return Platform::splitCamelCase(text);
}

QString trimmed(const QString &text)
{
    auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0, to = text.size();
    while (from < to && horizontal(text[from]))
        ++from;
    while (to > from && horizontal(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool localizedStandardLess(const QString &a, const QString &b)
{
    // ICU directly: Qt's collator may lack numeric ordering.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray name = QLocale::system().name().toLatin1();
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(icu::Locale(name.constData()), status));
        if (U_FAILURE(status) || !c) {
            status = U_ZERO_ERROR;
            c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (c) {
            c->setStrength(icu::Collator::SECONDARY); // case-insensitive
            c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
        return c;
    }();
    if (!collator)
        return a.compare(b, Qt::CaseInsensitive) < 0;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compare(reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                          reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()), status);
    return U_SUCCESS(status) && result == UCOL_LESS;
}

} // namespace QXExtensions
