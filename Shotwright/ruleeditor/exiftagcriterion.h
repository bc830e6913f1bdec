#pragma once

#include "Shotwright/ruleeditor/criterion.h"

namespace Shotwright {

// One offered destination tag; ends a row. Shared, immutable rows of one table.
class ExifTagCriterion : public Criterion
{
public:
    using Kind = WrightKit::ValueMapper::Unassociated;

    ExifTagCriterion(const QString &exifTagName, const QString &displayName,
                     const QList<Kind> &supportedModes)
        : m_exifTagName(exifTagName)
        , m_displayName(displayName)
        , m_supportedModes(supportedModes)
    {
    }

    QString exifTagName() const { return m_exifTagName; }
    QString displayName() const { return m_displayName; }
    QList<Kind> supportedModes() const { return m_supportedModes; }
    bool supports(Kind kind) const { return m_supportedModes.contains(kind); }
    bool isSeparator() const { return m_displayName == u"-"; }

    CriterionList children() const override { return {}; }
    DisplayValue displayValue() const override
    {
        return isSeparator() ? DisplayValue::separator() : DisplayValue::title(m_displayName);
    }
    QString className() const override { return QStringLiteral("Shotwright::ExifTagCriterion"); }

    // Equal by tag name; ordered by display name.
    bool operator==(const ExifTagCriterion &other) const
    {
        return m_exifTagName == other.m_exifTagName;
    }
    bool operator<(const ExifTagCriterion &other) const
    {
        return m_displayName < other.m_displayName;
    }

private:
    QString m_exifTagName;
    QString m_displayName;
    QList<Kind> m_supportedModes;
};

// The seven kinds every row accepts.
const QList<ExifTagCriterion::Kind> &defaultSupportedModes();
// The 49 rows the editor offers (43 tags, 6 separators), in menu order.
const QList<std::shared_ptr<ExifTagCriterion>> &destinationTags();
// The rows that accept `kind`, in table order; all rows for "use source value" (none).
CriterionList tagList(std::optional<ExifTagCriterion::Kind> kind);

// The first tag item named exactly `name` among `items`, or none.
std::shared_ptr<ExifTagCriterion> tagCriterion(const QString &name, const CriterionList &items);
std::shared_ptr<ExifTagCriterion>
tagCriterion(const QString &name, const QList<std::shared_ptr<ExifTagCriterion>> &items);

} // namespace Shotwright
