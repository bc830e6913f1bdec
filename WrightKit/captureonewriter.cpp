/*
 * Turns metadata records into Capture One adjustments and sends them in one call per group of
 * images that share the same adjustments. Tag names are matched to adjustments and values are
 * written as AppleScript literals, which gives one set per record. Records with equal sets are
 * then grouped, and the groups are written in turn until one fails.
 */
#include "captureonewriter.h"

#include "QXExtensions/dates.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace WrightKit {

using CaptureOne::Adjustments;
using CaptureOne::CaptureOneAdjustment;
using ExifBridge::FieldValue;

std::optional<CaptureOneAdjustment> tagAdjustment(const QString &tagName)
{
    using A = CaptureOneAdjustment;
    // The table is built on the first call and shared afterwards. Its keys are tag names without
    // their group prefix.
    static const QHash<QString, A> table = {
        {QStringLiteral("Rating"), A::rating},
        {QStringLiteral("Label"), A::colorTag},
        {QStringLiteral("Creator"), A::contactCreator},
        {QStringLiteral("AuthorsPosition"), A::contactCreatorJobTitle},
        {QStringLiteral("CreatorAddress"), A::contactAddress},
        {QStringLiteral("CreatorCity"), A::contactCity},
        {QStringLiteral("CreatorRegion"), A::contactState},
        {QStringLiteral("CreatorPostalCode"), A::contactPostalCode},
        {QStringLiteral("CreatorWorkEmail"), A::contactEmail},
        {QStringLiteral("CreatorWorkTelephone"), A::contactPhone},
        {QStringLiteral("CreatorWorkURL"), A::contactWebsite},
        {QStringLiteral("CreatorCountry"), A::contactCountry},
        {QStringLiteral("Headline"), A::contentHeadline},
        {QStringLiteral("Description"), A::contentDescription},
        {QStringLiteral("Category"), A::contentCategory},
        {QStringLiteral("SupplementalCategories"), A::contentSupplementalCategories},
        {QStringLiteral("SubjectCode"), A::contentSubjectCodes},
        {QStringLiteral("CaptionWriter"), A::contentDescriptionWriter},
        {QStringLiteral("IntellectualGenre"), A::imageIntellectualGenre},
        {QStringLiteral("Scene"), A::imageScenes},
        {QStringLiteral("Location"), A::imageLocation},
        {QStringLiteral("City"), A::imageCity},
        {QStringLiteral("State"), A::imageState},
        {QStringLiteral("Country"), A::imageCountry},
        {QStringLiteral("CountryCode"), A::imageCountryCode},
        {QStringLiteral("OriginalFileName"), A::gettyOriginalFilename},
        {QStringLiteral("ParentMEID"), A::gettyParentMeid},
        {QStringLiteral("Personality"), A::gettyPersonalities},
        {QStringLiteral("Instructions"), A::statusInstructions},
        // The rights statement is the copyright notice; usage terms have a property of their own.
        {QStringLiteral("Rights"), A::statusCopyrightNotice},
        {QStringLiteral("UsageTerms"), A::statusRightsUsageTerms},
        {QStringLiteral("Source"), A::statusSource},
        {QStringLiteral("Title"), A::statusTitle},
    };
    // Exactly one colon is required: "XMP:Title" is looked up as "Title", while "Title" and
    // "A:B:Title" give nothing. The prefix itself is ignored, so tags from different groups can
    // lead to the same adjustment.
    const qsizetype colon = tagName.indexOf(QLatin1Char(':'));
    if (colon < 0 || tagName.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return std::nullopt;
    const auto it = table.constFind(tagName.mid(colon + 1));
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

namespace {

QString stringLiteral(QString text)
{
    // Backslashes must be doubled before quotes are escaped; in the other order the backslash
    // added for a quote would itself be doubled and the quote would end the literal early.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Shortest round-trip digits; an exponent is written as AppleScript reads it ("1.0E+20").
QString realLiteral(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    // For "1e+20" the mantissa is "1", which gains ".0" to give "1.0E+20". A mantissa that already
    // has a point is kept, so "1.5e-07" becomes "1.5E-07".
    QString mantissa = text.left(e);
    if (!mantissa.contains(QLatin1Char('.')))
        mantissa += QLatin1String(".0");
    return mantissa + QLatin1Char('E') + text.mid(e + 1);
}

} // namespace

QString appleScriptValue(const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::Int:
        return QString::number(value.integer());
    case FieldValue::Kind::Bool:
        return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldValue::Kind::Double:
        // Infinity and NaN have no numeric literal, so they are written as quoted text.
        if (std::isfinite(value.real()))
            return realLiteral(value.real());
        return stringLiteral(value.description());
    case FieldValue::Kind::List: {
        QStringList elements;
        // Elements are converted recursively, each by its own kind, so a text and a number give
        // ["a", 2]. An empty list gives [].
        for (const FieldValue &element : value.list())
            elements.append(appleScriptValue(element));
        return QLatin1Char('[') + elements.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case FieldValue::Kind::Date:
        return stringLiteral(QXExtensions::defaultDateDescription(value.date()));
    case FieldValue::Kind::Text:
        return stringLiteral(value.text());
    case FieldValue::Kind::None:
    case FieldValue::Kind::Url:
    case FieldValue::Kind::Object:
        // These kinds have no literal form of their own and are written as their quoted
        // description; that includes a value of kind None.
        break;
    }
    return stringLiteral(value.description());
}

Adjustments adjustmentSet(const ExifBridge::Metadata &metadata)
{
    QStringList names = metadata.keys();
    // Sorting makes the choice between competing tags independent of the order in which the
    // metadata returns its keys.
    std::sort(names.begin(), names.end());
    Adjustments adjustments;
    for (const QString &name : std::as_const(names)) {
        const std::optional<CaptureOneAdjustment> adjustment = tagAdjustment(name);
        // The first name in sorted order wins: with both "A:Title" and "B:Title" present, the
        // value of "A:Title" is used. Tags without an adjustment are skipped.
        if (adjustment && !adjustments.contains(*adjustment))
            adjustments.insert(*adjustment, appleScriptValue(metadata.value(name)));
    }
    return adjustments;
}

namespace {
// Orders whole adjustment sets by their key and value pairs so that they can serve as map keys.
// Two sets count as equal only if all pairs match, and a set that is a prefix of another comes
// first.
struct AdjustmentsLess
{
    bool operator()(const Adjustments &a, const Adjustments &b) const
    {
        return std::lexicographical_compare(a.keyValueBegin(), a.keyValueEnd(), b.keyValueBegin(),
                                            b.keyValueEnd(), [](const auto &x, const auto &y) {
                                                if (x.first != y.first)
                                                    return x.first < y.first;
                                                return x.second < y.second;
                                            });
    }
};
} // namespace

QList<CaptureOneGroup> captureOneGroups(const CaptureOneRecords &records)
{
    CaptureOneRecords sorted = records;
    // Ordering by encoded URL makes the groups, and the images within them, independent of the
    // input order. The stable sort keeps records with the same URL in the order given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.first.toString(QUrl::FullyEncoded) < b.first.toString(QUrl::FullyEncoded);
    });
    QList<CaptureOneGroup> groups;
    std::map<Adjustments, qsizetype, AdjustmentsLess> groupOfSet;
    for (const auto &[url, record] : std::as_const(sorted)) {
        // A missing record yields an empty set, so its image is still listed, together with other
        // images that have nothing to adjust.
        Adjustments adjustments = record ? adjustmentSet(record->metadata()) : Adjustments();
        // groups.size() is the index the new group will get if the set is new. For sets X, Y, X
        // the first two create groups 0 and 1, and the third finds 0. The map keeps its own copy
        // of the key, which lets the set be moved into the group afterwards.
        const auto [it, inserted] = groupOfSet.try_emplace(adjustments, groups.size());
        if (inserted)
            groups.append({std::move(adjustments), {}});
        groups[it->second].images.append(url);
    }
    return groups;
}

std::expected<QString, CaptureOne::AppleScriptBridge::Error>
writeThroughCaptureOne(const CaptureOneRecords &records, CaptureOne::CaptureOneEvents &events)
{
    for (const CaptureOneGroup &group : captureOneGroups(records)) {
        // The first error ends the loop. Groups sent before it are not undone here, and later ones
        // are not sent.
        const auto written = events.makeAdjustments(group.images, group.adjustments);
        if (!written)
            return std::unexpected(written.error());
    }
    // With no records the loop does not run, and the success text is returned without any call to
    // Capture One.
    return QString::fromLatin1(captureOneWriteSuccess);
}

} // namespace WrightKit
