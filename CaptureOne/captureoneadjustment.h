#pragma once

#include "CaptureOne/captureoneversion.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace CaptureOne {

// One settable property of a Capture One image variant. Its raw value is the exact phrase that
// names the property in Capture One's scripting dictionary; generated scripts use it verbatim.
// The case order is fixed (alphabetical by case name) and compares by raw value.
class CaptureOneAdjustment
{
public:
    enum Case : quint8 {
        adjustments,
        blackAndWhite,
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
        brightness,
        clarityAmount,
        clarityMethod,
        clarityStructure,
        colorBalanceHighlightHue,
        colorBalanceHighlightLightness,
        colorBalanceHighlightSaturation,
        colorBalanceMasterHue,
        colorBalanceMasterSaturation,
        colorBalanceMidtoneHue,
        colorBalanceMidtoneLightness,
        colorBalanceMidtoneSaturation,
        colorBalanceShadowHue,
        colorBalanceShadowLightness,
        colorBalanceShadowSaturation,
        colorEditorSettings,
        colorProfile,
        colorTag,
        contactAddress,
        contactCity,
        contactCountry,
        contactCreator,
        contactCreatorJobTitle,
        contactEmail,
        contactPhone,
        contactPostalCode,
        contactState,
        contactWebsite,
        contentCategory,
        contentDescription,
        contentDescriptionWriter,
        contentHeadline,
        contentSubjectCodes,
        contentSupplementalCategories,
        contrast,
        crop,
        cropCenter,
        cropCenterx,
        cropCentery,
        cropHeight,
        cropSize,
        cropWidth,
        currentLayer,
        exposure,
        filmCurve,
        filmGrainGranularity,
        filmGrainImpact,
        filmGrainType,
        flip,
        gettyOriginalFilename,
        gettyParentMeid,
        gettyPersonalities,
        greenCurve,
        highlightAdjustment,
        highlightRecovery,
        imageCity,
        imageCountry,
        imageCountryCode,
        imageIntellectualGenre,
        imageLocation,
        imageScenes,
        imageState,
        lccColorCast,
        lccDustRemoval,
        lccUniformLight,
        lccUniformLightAmount,
        lensCorrection,
        levelHighlightBlue,
        levelHighlightGreen,
        levelHighlightRed,
        levelHighlightRgb,
        levelMidtoneBlue,
        levelMidtoneGreen,
        levelMidtoneRed,
        levelMidtoneRgb,
        levelShadowBlue,
        levelShadowGreen,
        levelShadowRed,
        levelShadowRgb,
        levelTargetHighlightBlue,
        levelTargetHighlightGreen,
        levelTargetHighlightRed,
        levelTargetHighlightRgb,
        levelTargetShadowBlue,
        levelTargetShadowGreen,
        levelTargetShadowRed,
        levelTargetShadowRgb,
        lumaCurve,
        moireAmount,
        moirePattern,
        noiseReductionColor,
        noiseReductionDetails,
        noiseReductionLuminance,
        noiseReductionSinglePixel,
        orientation,
        pick,
        rating,
        redCurve,
        rgbCurve,
        rotation,
        saturation,
        shadowRecovery,
        sharpeningAmount,
        sharpeningHaloSuppression,
        sharpeningRadius,
        sharpeningThreshold,
        statusCopyrightNotice,
        statusInstructions,
        statusJobIdentifier,
        statusProvider,
        statusRightsUsageTerms,
        statusSource,
        statusTitle,
        styles,
        temperature,
        tint,
        vignettingAmount,
        vignettingMethod,
        whiteBalancePreset,
        whiteRecovery
    };
    static constexpr int caseCount = 134;

    constexpr CaptureOneAdjustment(Case value)
        : m_value(value)
    {
    }

    static std::optional<CaptureOneAdjustment> fromRawValue(const QString &rawValue);
    static const QList<CaptureOneAdjustment> &allCases();

    constexpr Case value() const { return m_value; }
    constexpr int index() const { return int(m_value); }
    QString rawValue() const;

    // A JSON string holding the phrase; any other value is a decoding error.
    QJsonValue toJson() const;
    static std::expected<CaptureOneAdjustment, QString> fromJson(const QJsonValue &json);

    // The right-hand side of a "set" line: the value itself when absolute (and always for
    // black and white, which is a switch), else the current value plus the given one.
    static QString valueExpression(const QString &value, const QString &target, bool absolute,
                                   CaptureOneAdjustment adjustment);

    // The properties a release accepts, in case order.
    static const QList<CaptureOneAdjustment> &supportedAdjustments(CaptureOneVersion version);
    static bool isSupported(CaptureOneAdjustment adjustment, CaptureOneVersion version);

    constexpr bool operator==(const CaptureOneAdjustment &other) const = default;
    constexpr bool operator<(const CaptureOneAdjustment &other) const
    {
        return m_value < other.m_value;
    }

private:
    Case m_value;
};

inline size_t qHash(CaptureOneAdjustment adjustment, size_t seed = 0)
{
    return ::qHash(adjustment.rawValue(), seed);
}

// The changes to apply to one image: a property and the text of a complete AppleScript value.
using Adjustments = QMap<CaptureOneAdjustment, QString>;

} // namespace CaptureOne
