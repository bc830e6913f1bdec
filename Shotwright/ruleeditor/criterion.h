#pragma once

#include "WrightKit/ValueMapperChain/valuemapperchain.h"
#include "WrightKit/metadatamapping.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Shotwright {

class Criterion;
class TextFieldCriterion;
using CriterionPtr = std::shared_ptr<Criterion>;
using CriterionList = QList<CriterionPtr>;

// What the rule editor shows for one item: a menu title, a separator line, or an editable
// text field bound to a text-field item.
struct DisplayValue
{
    enum class Kind { Text, Separator, TextField };
    Kind kind = Kind::Text;
    QString text;
    TextFieldCriterion *field = nullptr;

    static DisplayValue title(const QString &text) { return {Kind::Text, text, nullptr}; }
    static DisplayValue separator() { return {Kind::Separator, QStringLiteral("-"), nullptr}; }
};

// One item of a rule-editor row. A row is a path from a root item (the source field) through
// the mapper choice and its words and text fields to the destination tag; every item offers
// its children as the choices of the next level.
class Criterion : public std::enable_shared_from_this<Criterion>
{
public:
    virtual ~Criterion() = default;

    virtual CriterionList children() const = 0;
    virtual DisplayValue displayValue() const = 0;
    virtual QString sortingKey() const { return displayValue().text; }
    // The qualified class name, for the log.
    virtual QString className() const = 0;

    qsizetype childCount() const { return children().size(); }
    CriterionPtr child(qsizetype index) const { return children().value(index); }

    // The first child that is a T, or none.
    template<typename T> std::shared_ptr<T> firstChildOfKind() const
    {
        for (const CriterionPtr &c : children()) {
            if (auto t = std::dynamic_pointer_cast<T>(c))
                return t;
        }
        return nullptr;
    }
};

// A fixed word.
class StringCriterion : public Criterion
{
public:
    StringCriterion(const QString &name, const CriterionList &children)
        : m_name(name)
        , m_children(children)
    {
    }

    QString name() const { return m_name; }
    CriterionList children() const override { return m_children; }
    DisplayValue displayValue() const override { return DisplayValue::title(m_name); }
    QString className() const override { return QStringLiteral("Shotwright::StringCriterion"); }

protected:
    QString m_name;
    CriterionList m_children;
};

// An editable text of a row (a delimiter, a target, a date pattern).
class TextFieldCriterion : public Criterion
{
public:
    TextFieldCriterion(const QString &stringValue, const std::optional<QString> &placeholder,
                       const CriterionList &children)
        : m_stringValue(stringValue)
        , m_placeholderString(placeholder)
        , m_children(children)
    {
    }

    QString stringValue() const { return m_stringValue; }
    void setStringValue(const QString &text) { m_stringValue = text; }
    std::optional<QString> placeholderString() const { return m_placeholderString; }

    CriterionList children() const override { return m_children; }
    DisplayValue displayValue() const override;
    QString className() const override { return QStringLiteral("Shotwright::TextFieldCriterion"); }

    // The user committed `text`: a non-empty text becomes the value, an empty one is refused.
    // Returns the text the field shows afterwards.
    QString editorChanged(const QString &text);

private:
    QString m_stringValue;
    std::optional<QString> m_placeholderString;
    CriterionList m_children;
};

// A mapper choice of a row.
class ConversionModeCriterion : public Criterion
{
public:
    // The items after this one for its current settings, ending with the tag named `tagName`
    // when this choice offers it.
    virtual CriterionList rowCriteriaForTag(const QString &tagName) const = 0;
    // The mapper the row's settings stand for; none for "use source value".
    virtual std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &row) const = 0;
    // The kind of mapper this choice builds (none for "use source value").
    virtual std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const = 0;

    CriterionList children() const override { return m_children; }
    DisplayValue displayValue() const override { return DisplayValue::title(m_displayValue); }
    QString sortingKey() const override { return m_sortingKey; }

protected:
    explicit ConversionModeCriterion(const QString &title)
        : m_displayValue(title)
        , m_sortingKey(title)
    {
    }

    // `items`, then the tag named `tagName` when it is among `tagChoices`.
    static CriterionList endingWithTag(CriterionList items, const CriterionList &tagChoices,
                                       const QString &tagName);

    CriterionList m_children;
    QString m_displayValue;
    QString m_sortingKey;
};

class DefaultValueMapper : public ConversionModeCriterion
{
public:
    DefaultValueMapper();
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &) const override
    {
        return std::nullopt;
    }
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return std::nullopt;
    }
    QString className() const override { return QStringLiteral("Shotwright::DefaultValueMapper"); }
};

class ArrayMapperCriterion : public ConversionModeCriterion
{
public:
    explicit ArrayMapperCriterion(const WrightKit::ArrayMapper &mapper);
    std::shared_ptr<TextFieldCriterion> textField() const { return m_textField; }
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &row) const override;
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::array;
    }
    QString className() const override
    {
        return QStringLiteral("Shotwright::ArrayMapperCriterion");
    }

private:
    std::shared_ptr<TextFieldCriterion> m_textField;
    std::shared_ptr<StringCriterion> m_delimiterLabel;
};

class StringCaseCriterion : public ConversionModeCriterion
{
public:
    using Transformation = WrightKit::StringCaseMapper::Transformation;

    // One case choice; its title is the raw value capitalised ("Lowercase").
    class TransformationCriterion : public Criterion
    {
    public:
        TransformationCriterion(Transformation transformation, const CriterionList &children)
            : m_transformation(transformation)
            , m_children(children)
        {
        }
        Transformation transformation() const { return m_transformation; }
        CriterionList children() const override { return m_children; }
        DisplayValue displayValue() const override;
        QString className() const override
        {
            return QStringLiteral("Shotwright::StringCaseCriterion::TransformationCriterion");
        }

    private:
        Transformation m_transformation;
        CriterionList m_children;
    };

    explicit StringCaseCriterion(const WrightKit::StringCaseMapper &mapper);
    Transformation transformation() const { return m_transformation; }
    void setTransformation(Transformation t) { m_transformation = t; }
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &row) const override;
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::stringCase;
    }
    QString className() const override { return QStringLiteral("Shotwright::StringCaseCriterion"); }

private:
    Transformation m_transformation;
};

class StringMapperCriterion : public ConversionModeCriterion
{
public:
    StringMapperCriterion();
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &) const override
    {
        return WrightKit::StringMapper();
    }
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::string;
    }
    QString className() const override
    {
        return QStringLiteral("Shotwright::StringMapperCriterion");
    }
};

class StringReplacementCriterion : public ConversionModeCriterion
{
public:
    StringReplacementCriterion();
    std::shared_ptr<TextFieldCriterion> targetCriterion() const { return m_targetCriterion; }
    std::shared_ptr<TextFieldCriterion> replacementCriterion() const
    {
        return m_replacementCriterion;
    }
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &row) const override;
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::stringReplacement;
    }
    QString className() const override
    {
        return QStringLiteral("Shotwright::StringReplacementCriterion");
    }

private:
    std::shared_ptr<TextFieldCriterion> m_replacementCriterion;
    std::shared_ptr<StringCriterion> m_withCriterion;
    std::shared_ptr<StringCriterion> m_ofCriterion;
    std::shared_ptr<TextFieldCriterion> m_targetCriterion;
};

class DateMapperCriterion : public ConversionModeCriterion
{
public:
    DateMapperCriterion();
    std::shared_ptr<TextFieldCriterion> formatCriterion() const { return m_formatCriterion; }
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &row) const override;
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::date;
    }
    QString className() const override { return QStringLiteral("Shotwright::DateMapperCriterion"); }

private:
    std::shared_ptr<TextFieldCriterion> m_formatCriterion;
};

// The three choices below build mappers that only stored documents hold; the editor never
// offers them.
class BooleanCriterion : public ConversionModeCriterion
{
public:
    BooleanCriterion();
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &) const override
    {
        return WrightKit::BooleanMapper();
    }
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::boolean;
    }
    QString className() const override { return QStringLiteral("Shotwright::BooleanCriterion"); }
};

class BooleanValueCriterion : public ConversionModeCriterion
{
public:
    BooleanValueCriterion(const QString &trueValue, const QString &falseValue);
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &row) const override;
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::booleanValue;
    }
    QString className() const override
    {
        return QStringLiteral("Shotwright::BooleanValueCriterion");
    }

private:
    std::shared_ptr<TextFieldCriterion> m_trueCriterion;
    std::shared_ptr<TextFieldCriterion> m_falseCriterion;
    std::shared_ptr<StringCriterion> m_ifTrueCriterion;
    std::shared_ptr<StringCriterion> m_ifFalseCriterion;
};

class DateComparisonMapperCriterion : public ConversionModeCriterion
{
public:
    class UnitCriterion : public Criterion
    {
    public:
        UnitCriterion(WrightKit::DateComparisonComponent unit, const CriterionList &children)
            : m_unit(unit)
            , m_children(children)
        {
        }
        WrightKit::DateComparisonComponent unit() const { return m_unit; }
        CriterionList children() const override { return m_children; }
        DisplayValue displayValue() const override
        {
            return DisplayValue::title(WrightKit::rawValue(m_unit));
        }
        QString className() const override
        {
            return QStringLiteral("Shotwright::DateComparisonMapperCriterion::UnitCriterion");
        }

    private:
        WrightKit::DateComparisonComponent m_unit;
        CriterionList m_children;
    };

    class TypeCriterion : public Criterion
    {
    public:
        TypeCriterion(WrightKit::DateComparisonType type, const CriterionList &children)
            : m_type(type)
            , m_children(children)
        {
        }
        WrightKit::DateComparisonType type() const { return m_type; }
        CriterionList children() const override { return m_children; }
        DisplayValue displayValue() const override
        {
            return DisplayValue::title(WrightKit::rawValue(m_type));
        }
        QString className() const override
        {
            return QStringLiteral("Shotwright::DateComparisonMapperCriterion::TypeCriterion");
        }

    private:
        WrightKit::DateComparisonType m_type;
        CriterionList m_children;
    };

    explicit DateComparisonMapperCriterion(const WrightKit::DateComparison &comparison);
    CriterionList rowCriteriaForTag(const QString &tagName) const override;
    std::optional<WrightKit::ValueMapper> valueMapper(const CriterionList &row) const override;
    std::optional<WrightKit::ValueMapper::Unassociated> mapperKind() const override
    {
        return WrightKit::ValueMapper::Unassociated::dateComparison;
    }
    QString className() const override
    {
        return QStringLiteral("Shotwright::DateComparisonMapperCriterion");
    }

    // A decimal integer with an optional sign; any other text gives 0.
    static qint64 parseInterval(const QString &text);

private:
    WrightKit::DateComparisonType m_comparisonType;
    WrightKit::DateComparisonComponent m_comparisonUnit;
    std::shared_ptr<TextFieldCriterion> m_intervalCriterion;
};

// The root item of a row: one data-source field with its own set of mapper choices.
class SourceTagCriterion : public StringCriterion
{
public:
    using StringCriterion::StringCriterion;
    // A root whose children are made by `makeChildren` when they are first asked for: every row
    // has a root for each field of the data source, and only the one the row shows is opened.
    SourceTagCriterion(const QString &name, CriterionList (*makeChildren)())
        : StringCriterion(name, {})
        , m_makeChildren(makeChildren)
    {
    }

    CriterionList children() const override
    {
        if (m_makeChildren) {
            m_madeChildren = m_makeChildren();
            m_makeChildren = nullptr;
            m_made = true;
        }
        return m_made ? m_madeChildren : m_children;
    }

    QString className() const override { return QStringLiteral("Shotwright::SourceTagCriterion"); }
    QString description() const { return QStringLiteral("%1(%2)").arg(className(), m_name); }

    // The mapper choice among this root's children that stands for `mapper`, with the mapper's
    // settings loaded into it; "use source value" for none and for kinds the editor does not
    // offer.
    std::shared_ptr<ConversionModeCriterion>
    criterion(const std::optional<WrightKit::ValueMapper> &mapper) const;
    // The row path after this root for a stored mapping's tag and chain (its first mapper).
    CriterionList rowCriteria(const QString &destTag,
                              const WrightKit::ValueMapperChain &chain) const;

    // The stored chain a row was restored from, kept so that what the row cannot show is
    // written back unchanged while the row keeps the mapper choice it was restored with.
    struct RestoredChain
    {
        WrightKit::ValueMapperChain chain;
        std::weak_ptr<Criterion> choice;                 // the mapper choice shown
        std::optional<WrightKit::ValueMapper> shownHead; // what that choice built at restore
        bool headShown = false; // whether the choice stands for the chain's first mapper
    };
    const std::optional<RestoredChain> &restoredChain() const { return m_restoredChain; }
    void setRestoredChain(const std::optional<RestoredChain> &chain) { m_restoredChain = chain; }

private:
    std::optional<RestoredChain> m_restoredChain;
    mutable CriterionList (*m_makeChildren)() = nullptr;
    mutable CriterionList m_madeChildren;
    mutable bool m_made = false;
};

// A stored mapping the editor has no row for: its destination is not among the tags offered
// after its conversion (a hand-written or older document), or the data source has no field of
// its name (another CSV). It stands as a row of its own, read-only, showing the field and the
// destination, and is written back exactly as stored.
class KeptMappingCriterion : public Criterion
{
public:
    enum class Reason { destinationNotOffered, fieldMissing };

    explicit KeptMappingCriterion(const WrightKit::MetadataMapping &mapping,
                                  Reason reason = Reason::destinationNotOffered)
        : m_mapping(mapping)
        , m_reason(reason)
        , m_destination(std::make_shared<StringCriterion>(mapping.destTag(), CriterionList{}))
    {
    }

    const WrightKit::MetadataMapping &mapping() const { return m_mapping; }
    Reason reason() const { return m_reason; }

    CriterionList children() const override { return {m_destination}; }
    DisplayValue displayValue() const override { return DisplayValue::title(m_mapping.keyName()); }
    QString className() const override
    {
        return QStringLiteral("Shotwright::KeptMappingCriterion");
    }

private:
    WrightKit::MetadataMapping m_mapping;
    Reason m_reason;
    CriterionPtr m_destination;
};

// A new root named `key` with the six choices the editor offers: "use source value",
// "convert to an array", "modify string case", "convert to a string", "replace occurences",
// "convert to date".
std::shared_ptr<SourceTagCriterion> sourceTagCriterion(const QString &key);

// The mappers of a row: valueMapper() of every mapper choice in it, in row order.
QList<WrightKit::ValueMapper> valueMappers(const CriterionList &row);

} // namespace Shotwright
