#include "captureoneadjustment.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace CaptureOne {

namespace {

// In case order; a phrase is copied from Capture One's dictionary letter for letter.
constexpr std::array<const char *, CaptureOneAdjustment::caseCount> phrases = {
    "adjustments",
    "black and white of adjustments",
    "black and white blue sensitivity of adjustments",
    "black and white cyan sensitivity of adjustments",
    "black and white green sensitivity of adjustments",
    "black and white magenta sensitivity of adjustments",
    "black and white red sensitivity of adjustments",
    "black and white split highlight hue of adjustments",
    "black and white split highlight saturation of adjustments",
    "black and white split shadow hue of adjustments",
    "black and white split shadow saturation of adjustments",
    "black and white yellow sensitivity of adjustments",
    "black recovery of adjustments",
    "blue curve of adjustments",
    "brightness of adjustments",
    "clarity amount of adjustments",
    "clarity method of adjustments",
    "clarity structure of adjustments",
    "color balance highlight hue of adjustments",
    "color balance highlight lightness of adjustments",
    "color balance highlight saturation of adjustments",
    "color balance master hue of adjustments",
    "color balance master saturation of adjustments",
    "color balance midtone hue of adjustments",
    "color balance midtone lightness of adjustments",
    "color balance midtone saturation of adjustments",
    "color balance shadow hue of adjustments",
    "color balance shadow lightness of adjustments",
    "color balance shadow saturation of adjustments",
    "color editor settings of adjustments",
    "color profile of adjustments",
    "color tag",
    "contact address",
    "contact city",
    "contact country",
    "contact creator",
    "contact creator job title",
    "contact email",
    "contact phone",
    "contact postal code",
    "contact state",
    "contact website",
    "content category",
    "content description",
    "content description writer",
    "content headline",
    "content subject codes",
    "content supplemental categories",
    "contrast of adjustments",
    "crop",
    "crop center",
    "crop centerX",
    "crop centerY",
    "crop height",
    "crop size",
    "crop width",
    "current layer",
    "exposure of adjustments",
    "film curve of adjustments",
    "film grain granularity of adjustments",
    "film grain impact of adjustments",
    "film grain type of adjustments",
    "flip of adjustments",
    "Getty original filename",
    "Getty parent MEID",
    "Getty personalities",
    "green curve of adjustments",
    "highlight adjustment of adjustments",
    "highlight recovery of adjustments",
    "image city",
    "image country",
    "image country code",
    "image intellectual genre",
    "image location",
    "image scenes",
    "image state",
    "LCC color cast",
    "LCC dust removal",
    "LCC uniform light",
    "LCC uniform light amount",
    "lens correction",
    "level highlight blue of adjustments",
    "level highlight green of adjustments",
    "level highlight red of adjustments",
    "level highlight rgb of adjustments",
    "level midtone blue of adjustments",
    "level midtone green of adjustments",
    "level midtone red of adjustments",
    "level midtone rgb of adjustments",
    "level shadow blue of adjustments",
    "level shadow green of adjustments",
    "level shadow red of adjustments",
    "level shadow rgb of adjustments",
    "level target highlight blue of adjustments",
    "level target highlight green of adjustments",
    "level target highlight red of adjustments",
    "level target highlight rgb of adjustments",
    "level target shadow blue of adjustments",
    "level target shadow green of adjustments",
    "level target shadow red of adjustments",
    "level target shadow rgb of adjustments",
    "luma curve of adjustments",
    "moire amount of adjustments",
    "moire pattern of adjustments",
    "noise reduction color of adjustments",
    "noise reduction details of adjustments",
    "noise reduction luminance of adjustments",
    "noise reduction single pixel of adjustments",
    "orientation of adjustments",
    "pick",
    "rating",
    "red curve of adjustments",
    "rgb curve of adjustments",
    "rotation of adjustments",
    "saturation of adjustments",
    "shadow recovery of adjustments",
    "sharpening amount of adjustments",
    "sharpening halo suppression of adjustments",
    "sharpening radius of adjustments",
    "sharpening threshold of adjustments",
    "status copyright notice",
    "status instructions",
    "status job identifier",
    "status provider",
    "status rights usage terms",
    "status source",
    "status title",
    "styles",
    "temperature of adjustments",
    "tint of adjustments",
    "vignetting amount of adjustments",
    "vignetting method of adjustments",
    "white balance preset of adjustments",
    "white recovery of adjustments",
};

QList<CaptureOneAdjustment> allExcept(std::initializer_list<int> excluded)
{
    QList<CaptureOneAdjustment> list;
    for (CaptureOneAdjustment adjustment : CaptureOneAdjustment::allCases()) {
        if (std::find(excluded.begin(), excluded.end(), adjustment.index()) == excluded.end())
            list.append(adjustment);
    }
    return list;
}

} // namespace

std::optional<CaptureOneAdjustment> CaptureOneAdjustment::fromRawValue(const QString &rawValue)
{
    static const QHash<QString, Case> byPhrase = [] {
        QHash<QString, Case> hash;
        for (int i = 0; i < caseCount; ++i)
            hash.insert(QString::fromLatin1(phrases[size_t(i)]), Case(i));
        return hash;
    }();
    const auto it = byPhrase.constFind(rawValue);
    if (it == byPhrase.constEnd())
        return std::nullopt;
    return CaptureOneAdjustment(*it);
}

const QList<CaptureOneAdjustment> &CaptureOneAdjustment::allCases()
{
    static const QList<CaptureOneAdjustment> cases = [] {
        QList<CaptureOneAdjustment> list;
        for (int i = 0; i < caseCount; ++i)
            list.append(CaptureOneAdjustment(Case(i)));
        return list;
    }();
    return cases;
}

QString CaptureOneAdjustment::rawValue() const
{
    return QString::fromLatin1(phrases[size_t(m_value)]);
}

QJsonValue CaptureOneAdjustment::toJson() const
{
    return rawValue();
}

std::expected<CaptureOneAdjustment, QString> CaptureOneAdjustment::fromJson(const QJsonValue &json)
{
    if (!json.isString())
        return std::unexpected(QStringLiteral("Expected a string for a Capture One adjustment"));
    const std::optional<CaptureOneAdjustment> adjustment = fromRawValue(json.toString());
    if (!adjustment)
        return std::unexpected(QStringLiteral("Cannot initialize CaptureOneAdjustment from "
                                              "invalid String value ") +
                               json.toString());
    return *adjustment;
}

QString CaptureOneAdjustment::valueExpression(const QString &value, const QString &target,
                                              bool absolute, CaptureOneAdjustment adjustment)
{
    if (absolute || adjustment == blackAndWhite)
        return value;
    return adjustment.rawValue() + QStringLiteral(" of ") + target + QStringLiteral(" + ") + value;
}

const QList<CaptureOneAdjustment> &
CaptureOneAdjustment::supportedAdjustments(CaptureOneVersion version)
{
    static const QList<CaptureOneAdjustment> v20List = allCases();
    static const QList<CaptureOneAdjustment> v12List =
        allExcept({blackRecovery, highlightAdjustment, whiteRecovery});
    static const QList<CaptureOneAdjustment> v11List =
        allExcept({blackAndWhite,
                   blackAndWhiteBlueSensitivity,
                   blackAndWhiteCyanSensitivity,
                   blackAndWhiteGreenSensitivity,
                   blackAndWhiteMagentaSensitivity,
                   blackAndWhiteRedSensitivity,
                   blackAndWhiteSplitHighlightHue,
                   blackAndWhiteSplitHighlightSaturation,
                   blackAndWhiteSplitShadowHue,
                   blackAndWhiteSplitShadowSaturation,
                   blackAndWhiteYellowSensitivity,
                   blackRecovery,
                   blueCurve,
                   colorEditorSettings,
                   currentLayer,
                   greenCurve,
                   highlightAdjustment,
                   lensCorrection,
                   levelTargetHighlightBlue,
                   levelTargetHighlightGreen,
                   levelTargetHighlightRed,
                   levelTargetShadowBlue,
                   levelTargetShadowGreen,
                   levelTargetShadowRed,
                   lumaCurve,
                   redCurve,
                   rgbCurve,
                   vignettingAmount,
                   vignettingMethod,
                   whiteRecovery});
    switch (version.value()) {
    case CaptureOneVersion::v11:
        return v11List;
    case CaptureOneVersion::v12:
        return v12List;
    case CaptureOneVersion::v20:
        break;
    }
    return v20List;
}

bool CaptureOneAdjustment::isSupported(CaptureOneAdjustment adjustment, CaptureOneVersion version)
{
    const QString phrase = adjustment.rawValue();
    for (CaptureOneAdjustment member : supportedAdjustments(version)) {
        if (member.rawValue() == phrase)
            return true;
    }
    return false;
}

} // namespace CaptureOne
