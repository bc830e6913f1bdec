#include "text.h"

#include <QChar>
#include <QList>
#include <QStringDecoder>

namespace Platform {

const QString &genericErrorDescription()
{
    static const QString text = QStringLiteral("The operation couldn\u2019t be completed.");
    return text;
}

namespace {

bool isCapital(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

// Scalars that continue the character before them rather than starting a new one.
bool extendsCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString splitCamelCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    const QList<uint> scalars = text.toUcs4();
    auto it = scalars.cbegin();
    const char32_t first = *it++;
    out.append(QChar::fromUcs4(first));
    // The first scalar of the output's last character, and how many characters it holds.
    char32_t lastCharacterStart = first;
    qsizetype characters = 1;
    bool afterJoiner = false;
    for (; it != scalars.cend(); ++it) {
        const char32_t c = *it;
        if (afterJoiner || extendsCharacter(c)) {
            afterJoiner = c == 0x200D;
            out.append(QChar::fromUcs4(c));
            continue;
        }
        if (isCapital(c) && (!isCapital(lastCharacterStart) || characters == 1)) {
            out.append(QLatin1Char(' '));
            ++characters;
        }
        out.append(QChar::fromUcs4(c));
        lastCharacterStart = c;
        ++characters;
    }
    return out;
}

} // namespace Platform
