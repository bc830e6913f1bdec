#include "criterion.h"
#include "QXExtensions/icutext.h"

#include "exiftagcriterion.h"

#include "Platform/log.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Shotwright {

using namespace WrightKit;
using Kind = ValueMapper::Unassociated;

namespace {

// The destination tags offered after a mapper choice of `kind`. Items are linked through
// their children, fixed at construction, so each choice builds its path back to front.
CriterionList tagsFor(std::optional<Kind> kind)
{
    return tagList(kind);
}

QString capitalized(const QString &text)
{
    // A copy: toTitle changes the string in place.
    icu::UnicodeString s(QXExtensions::Icu::alias(text));
    s.toTitle(nullptr, icu::Locale::getDefault());
    return QXExtensions::Icu::toQString(s);
}

} // namespace

DisplayValue TextFieldCriterion::displayValue() const
{
    DisplayValue value;
    value.kind = DisplayValue::Kind::TextField;
    value.text = m_stringValue;
    value.field = const_cast<TextFieldCriterion *>(this);
    return value;
}

QString TextFieldCriterion::editorChanged(const QString &text)
{
    if (!text.isEmpty())
        m_stringValue = text;
    return m_stringValue;
}

// ---- the mapper choices

CriterionList ConversionModeCriterion::endingWithTag(CriterionList items,
                                                     const CriterionList &tagChoices,
                                                     const QString &tagName)
{
    if (auto tag = tagCriterion(tagName, tagChoices))
        items.append(tag);
    return items;
}

DefaultValueMapper::DefaultValueMapper()
    : ConversionModeCriterion(QStringLiteral("use source value"))
{
    m_children = tagsFor(std::nullopt);
}

CriterionList DefaultValueMapper::rowCriteriaForTag(const QString &tagName) const
{
    return endingWithTag({}, m_children, tagName);
}

ArrayMapperCriterion::ArrayMapperCriterion(const ArrayMapper &mapper)
    : ConversionModeCriterion(QStringLiteral("convert to an array"))
{
    m_textField = std::make_shared<TextFieldCriterion>(mapper.delimiter(), std::nullopt,
                                                       tagsFor(Kind::array));
    m_delimiterLabel = std::make_shared<StringCriterion>(QStringLiteral("with delimiter"),
                                                         CriterionList{m_textField});
    m_children = {m_delimiterLabel};
}

CriterionList ArrayMapperCriterion::rowCriteriaForTag(const QString &tagName) const
{
    return endingWithTag({m_delimiterLabel, m_textField}, m_textField->children(), tagName);
}

std::optional<ValueMapper> ArrayMapperCriterion::valueMapper(const CriterionList &) const
{
    return ArrayMapper(m_textField->stringValue());
}

DisplayValue StringCaseCriterion::TransformationCriterion::displayValue() const
{
    return DisplayValue::title(capitalized(StringCaseMapper::rawValue(m_transformation)));
}

StringCaseCriterion::StringCaseCriterion(const StringCaseMapper &mapper)
    : ConversionModeCriterion(QStringLiteral("modify string case"))
    , m_transformation(mapper.transformation())
{
    const CriterionList tags = tagsFor(Kind::stringCase);
    for (Transformation t : StringCaseMapper::allTransformations())
        m_children.append(std::make_shared<TransformationCriterion>(t, tags));
}

CriterionList StringCaseCriterion::rowCriteriaForTag(const QString &tagName) const
{
    const CriterionPtr choice = m_children.value(qsizetype(m_transformation));
    if (!choice)
        return {};
    return endingWithTag({choice}, choice->children(), tagName);
}

std::optional<ValueMapper> StringCaseCriterion::valueMapper(const CriterionList &row) const
{
    for (const CriterionPtr &item : row) {
        if (auto choice = std::dynamic_pointer_cast<TransformationCriterion>(item))
            return StringCaseMapper(choice->transformation());
    }
    return std::nullopt;
}

StringMapperCriterion::StringMapperCriterion()
    : ConversionModeCriterion(QStringLiteral("convert to a string"))
{
    m_children = tagsFor(Kind::string);
}

CriterionList StringMapperCriterion::rowCriteriaForTag(const QString &tagName) const
{
    return endingWithTag({}, m_children, tagName);
}

StringReplacementCriterion::StringReplacementCriterion()
    : ConversionModeCriterion(QStringLiteral("replace occurences"))
{
    m_replacementCriterion = std::make_shared<TextFieldCriterion>(
        QString(), QStringLiteral("Replacement"), tagsFor(Kind::stringReplacement));
    m_withCriterion = std::make_shared<StringCriterion>(QStringLiteral("with"),
                                                        CriterionList{m_replacementCriterion});
    m_targetCriterion = std::make_shared<TextFieldCriterion>(QString(), QStringLiteral("Target"),
                                                             CriterionList{m_withCriterion});
    m_ofCriterion =
        std::make_shared<StringCriterion>(QStringLiteral("of"), CriterionList{m_targetCriterion});
    m_children = {m_ofCriterion};
}

CriterionList StringReplacementCriterion::rowCriteriaForTag(const QString &tagName) const
{
    return endingWithTag(
        {m_ofCriterion, m_targetCriterion, m_withCriterion, m_replacementCriterion},
        m_replacementCriterion->children(), tagName);
}

std::optional<ValueMapper> StringReplacementCriterion::valueMapper(const CriterionList &) const
{
    return StringReplacementMapper(m_targetCriterion->stringValue(),
                                   m_replacementCriterion->stringValue(), false);
}

DateMapperCriterion::DateMapperCriterion()
    : ConversionModeCriterion(QStringLiteral("convert to date"))
{
    m_formatCriterion = std::make_shared<TextFieldCriterion>(
        QString(), QStringLiteral("Date Format"), tagsFor(Kind::date));
    m_children = {m_formatCriterion};
}

CriterionList DateMapperCriterion::rowCriteriaForTag(const QString &tagName) const
{
    return endingWithTag({m_formatCriterion}, m_formatCriterion->children(), tagName);
}

std::optional<ValueMapper> DateMapperCriterion::valueMapper(const CriterionList &) const
{
    return DateMapper(m_formatCriterion->stringValue());
}

BooleanCriterion::BooleanCriterion()
    : ConversionModeCriterion(QStringLiteral("map to a bool"))
{
    m_children = tagsFor(Kind::boolean);
}

CriterionList BooleanCriterion::rowCriteriaForTag(const QString &tagName) const
{
    return endingWithTag({}, m_children, tagName);
}

BooleanValueCriterion::BooleanValueCriterion(const QString &trueValue, const QString &falseValue)
    : ConversionModeCriterion(QStringLiteral("map a bool to text"))
{
    m_falseCriterion = std::make_shared<TextFieldCriterion>(falseValue, QStringLiteral("False"),
                                                            tagsFor(Kind::booleanValue));
    m_ifFalseCriterion = std::make_shared<StringCriterion>(QStringLiteral("if false"),
                                                           CriterionList{m_falseCriterion});
    m_trueCriterion = std::make_shared<TextFieldCriterion>(trueValue, QStringLiteral("True"),
                                                           CriterionList{m_ifFalseCriterion});
    m_ifTrueCriterion = std::make_shared<StringCriterion>(QStringLiteral("if true"),
                                                          CriterionList{m_trueCriterion});
    m_children = {m_ifTrueCriterion};
}

CriterionList BooleanValueCriterion::rowCriteriaForTag(const QString &tagName) const
{
    return endingWithTag({m_ifTrueCriterion, m_trueCriterion, m_ifFalseCriterion, m_falseCriterion},
                         m_falseCriterion->children(), tagName);
}

std::optional<ValueMapper> BooleanValueCriterion::valueMapper(const CriterionList &) const
{
    return BooleanValueMapper(m_trueCriterion->stringValue(), m_falseCriterion->stringValue());
}

DateComparisonMapperCriterion::DateComparisonMapperCriterion(const DateComparison &comparison)
    : ConversionModeCriterion(QStringLiteral("compare dates"))
    , m_comparisonType(comparison.type)
    , m_comparisonUnit(comparison.unit)
{
    const CriterionList tags = tagsFor(Kind::dateComparison);
    CriterionList units;
    for (DateComparisonComponent unit : allDateComparisonComponents())
        units.append(std::make_shared<UnitCriterion>(unit, tags));
    m_intervalCriterion = std::make_shared<TextFieldCriterion>(QString::number(comparison.interval),
                                                               QStringLiteral("Interval"), units);
    for (DateComparisonType type : allDateComparisonTypes())
        m_children.append(
            std::make_shared<TypeCriterion>(type, CriterionList{m_intervalCriterion}));
}

qint64 DateComparisonMapperCriterion::parseInterval(const QString &text)
{
    // Digits with an optional sign, nothing else; too large a number counts as no number.
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    if (start >= text.size())
        return 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

CriterionList DateComparisonMapperCriterion::rowCriteriaForTag(const QString &tagName) const
{
    CriterionList out;
    for (const CriterionPtr &item : m_children) {
        auto type = std::dynamic_pointer_cast<TypeCriterion>(item);
        if (type && type->type() == m_comparisonType) {
            out.append(type);
            break;
        }
    }
    out.append(m_intervalCriterion);
    for (const CriterionPtr &item : m_intervalCriterion->children()) {
        auto unit = std::dynamic_pointer_cast<UnitCriterion>(item);
        if (unit && unit->unit() == m_comparisonUnit) {
            out.append(unit);
            if (auto tag = tagCriterion(tagName, unit->children()))
                out.append(tag);
            break;
        }
    }
    return out;
}

std::optional<ValueMapper>
DateComparisonMapperCriterion::valueMapper(const CriterionList &row) const
{
    // The row's chosen type and unit win over the ones this item was made with.
    DateComparisonType type = m_comparisonType;
    DateComparisonComponent unit = m_comparisonUnit;
    for (const CriterionPtr &item : row) {
        if (auto t = std::dynamic_pointer_cast<TypeCriterion>(item))
            type = t->type();
        if (auto u = std::dynamic_pointer_cast<UnitCriterion>(item))
            unit = u->unit();
    }
    return DateComparisonMapper(type, parseInterval(m_intervalCriterion->stringValue()), unit);
}

// ---- the root

std::shared_ptr<ConversionModeCriterion>
SourceTagCriterion::criterion(const std::optional<ValueMapper> &mapper) const
{
    const auto choice = [this](auto *typeTag) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        return firstChildOfKind<T>();
    };
    std::shared_ptr<ConversionModeCriterion> found;
    if (mapper) {
        if (const auto *m = mapper->as<ArrayMapper>()) {
            if (auto c = choice((ArrayMapperCriterion *)nullptr)) {
                c->textField()->setStringValue(m->delimiter());
                found = c;
            }
        } else if (const auto *m = mapper->as<StringCaseMapper>()) {
            if (auto c = choice((StringCaseCriterion *)nullptr)) {
                c->setTransformation(m->transformation());
                found = c;
            }
        } else if (mapper->as<StringMapper>()) {
            found = choice((StringMapperCriterion *)nullptr);
        } else if (const auto *m = mapper->as<StringReplacementMapper>()) {
            if (auto c = choice((StringReplacementCriterion *)nullptr)) {
                c->targetCriterion()->setStringValue(m->target());
                c->replacementCriterion()->setStringValue(m->replacement());
                found = c;
            }
        } else if (const auto *m = mapper->as<DateMapper>()) {
            if (auto c = choice((DateMapperCriterion *)nullptr)) {
                c->formatCriterion()->setStringValue(m->format());
                found = c;
            }
        }
    }
    if (!found)
        found = choice((DefaultValueMapper *)nullptr);
    return found;
}

CriterionList SourceTagCriterion::rowCriteria(const QString &destTag,
                                              const ValueMapperChain &chain) const
{
    std::optional<ValueMapper> first;
    if (!chain.mappers().isEmpty())
        first = chain.mappers().first();
    const auto item = criterion(first);
    CriterionList out;
    if (item) {
        Platform::systemLog(QStringLiteral("Adding %1 to row").arg(item->className()));
        out.append(item);
        out.append(item->rowCriteriaForTag(destTag));
    }
    Platform::systemLog(QStringLiteral("Row for %1 has %2 criteria")
                            .arg(description(), QString::number(out.size())));
    return out;
}

namespace {

CriterionList offeredChoices()
{
    return {
        std::make_shared<DefaultValueMapper>(),
        std::make_shared<ArrayMapperCriterion>(ArrayMapper(QStringLiteral(", "))),
        std::make_shared<StringCaseCriterion>(
            StringCaseMapper(StringCaseMapper::Transformation::capitalize)),
        std::make_shared<StringMapperCriterion>(),
        std::make_shared<StringReplacementCriterion>(),
        std::make_shared<DateMapperCriterion>(),
    };
}

} // namespace

std::shared_ptr<SourceTagCriterion> sourceTagCriterion(const QString &key)
{
    return std::make_shared<SourceTagCriterion>(key, &offeredChoices);
}

QList<ValueMapper> valueMappers(const CriterionList &row)
{
    QList<ValueMapper> out;
    for (const CriterionPtr &item : row) {
        if (auto choice = std::dynamic_pointer_cast<ConversionModeCriterion>(item)) {
            if (auto mapper = choice->valueMapper(row))
                out.append(*mapper);
        }
    }
    return out;
}

} // namespace Shotwright
