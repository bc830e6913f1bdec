#include "Shotwright/ruleeditor/criterion.h"
#include "Shotwright/ruleeditor/exiftagcriterion.h"

#include <QSet>

#include <unicode/locid.h>

#include <gtest/gtest.h>

using namespace Shotwright;
using namespace WrightKit;

namespace {

QStringList titlesOf(const CriterionList &items)
{
    QStringList out;
    for (const CriterionPtr &item : items)
        out.append(item->displayValue().text);
    return out;
}

QStringList tagNames(const CriterionList &items)
{
    QStringList out;
    for (const CriterionPtr &item : items)
        out.append(std::static_pointer_cast<ExifTagCriterion>(item)->exifTagName());
    return out;
}

// Walks first children from `item` to the end of the row, as the editor fills a row.
CriterionList firstPath(const CriterionPtr &item)
{
    CriterionList out{item};
    while (!out.last()->children().isEmpty())
        out.append(out.last()->children().first());
    return out;
}

const QStringList arrayTags{"XMP:Subject", "XMP:SupplementalCategories", "XMP:SubjectCode",
                            "XMP:Scene", "XMP:Personality"};

} // namespace

TEST(DestinationTags, Table)
{
    const auto &table = destinationTags();
    ASSERT_EQ(table.size(), 49);
    int separators = 0;
    QSet<QString> names;
    for (const auto &row : table) {
        if (row->isSeparator()) {
            ++separators;
            EXPECT_TRUE(row->exifTagName().isEmpty());
            EXPECT_EQ(row->displayValue().kind, DisplayValue::Kind::Separator);
            EXPECT_FALSE(row->supports(ValueMapper::Unassociated::array));
        } else {
            EXPECT_FALSE(names.contains(row->exifTagName())) << row->exifTagName().toStdString();
            names.insert(row->exifTagName());
        }
        EXPECT_TRUE(row->children().isEmpty());
    }
    EXPECT_EQ(separators, 6);
    EXPECT_EQ(names.size(), 43);

    const struct
    {
        int row;
        const char *name;
        const char *title;
    } rows[] = {
        {1, "XMP:Rating", "Rating"},
        {2, "XMP:Label", "Color Tag"},
        {9, "XMP:CreatorRegion", "Creator State/ Province"},
        {14, "XMP:CreatorWorkURL", "Creator Work URL"},
        {19, "XMP:SupplementalCategories", "Supplemental Categories"},
        {41, "XMP:ParentMEID", "Getty Parent MEID"},
        {48, "EXIF:ISO", "ISO"},
        {49, "EXIF:Software", "Software"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(table.at(r.row - 1)->exifTagName().toStdString(), r.name);
        EXPECT_EQ(table.at(r.row - 1)->displayValue().text.toStdString(), r.title);
    }

    EXPECT_EQ(tagNames(tagList(ValueMapper::Unassociated::array)), arrayTags);
    EXPECT_EQ(tagList(ValueMapper::Unassociated::string).size(), 49);
    EXPECT_EQ(defaultSupportedModes().size(), 7);

    EXPECT_EQ(tagCriterion("XMP:Subject", table), table.at(2));
    EXPECT_EQ(tagCriterion("XMP:subject", table), nullptr);
    EXPECT_EQ(tagCriterion("XMP:Nope", table), nullptr);
    // A separator is never a destination, even for an empty tag name.
    EXPECT_EQ(tagCriterion("", table), nullptr);
    EXPECT_TRUE(*table.at(3) == *table.at(14));
    EXPECT_TRUE(*table.at(1) < *table.at(0)); // "Color Tag" < "Rating": the table is unsorted
}

TEST(RuleEditorCriteria, RootChoicesAndPaths)
{
    const auto root = sourceTagCriterion("Caption");
    EXPECT_EQ(titlesOf(root->children()),
              (QStringList{"use source value", "convert to an array", "modify string case",
                           "convert to a string", "replace occurences", "convert to date"}));

    const CriterionList array = firstPath(root->child(1));
    ASSERT_GE(array.size(), 4);
    EXPECT_EQ(array.at(1)->displayValue().text, "with delimiter");
    EXPECT_EQ(array.at(2)->displayValue().kind, DisplayValue::Kind::TextField);
    EXPECT_EQ(array.at(2)->displayValue().text, ", ");
    EXPECT_EQ(tagNames(array.at(2)->children()), arrayTags);

    const CriterionList date = firstPath(root->child(5));
    auto format = std::dynamic_pointer_cast<TextFieldCriterion>(date.at(1));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->placeholderString(), QString("Date Format"));
    EXPECT_EQ(format->children().size(), 49);

    const CriterionList replace = firstPath(root->child(4));
    EXPECT_EQ(titlesOf(replace.mid(1, 4)), (QStringList{"of", "", "with", ""}));

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(titlesOf(root->child(2)->children()),
              (QStringList{"Capitalize", "Lowercase", "Uppercase"}));
}

TEST(RuleEditorCriteria, ValueMapperOfAStringCaseRow)
{
    const auto root = sourceTagCriterion("Caption");
    auto caseChoice = std::static_pointer_cast<ConversionModeCriterion>(root->child(2));
    const CriterionList row{root, caseChoice, caseChoice->child(1), caseChoice->child(1)->child(0)};
    EXPECT_EQ(caseChoice->valueMapper(row),
              ValueMapper(StringCaseMapper(StringCaseMapper::Transformation::lowercase)));
    EXPECT_EQ(caseChoice->valueMapper({root, caseChoice}), std::nullopt);
}

// Every choice the editor offers survives a stored mapping and back.
TEST(RuleEditorCriteria, RestoredRowsGiveTheirMappersBack)
{
    const struct
    {
        const char *name;
        QList<ValueMapper> chain;
        QString tag;
        QStringList titles; // after the root
    } cases[] = {
        {"empty chain", {}, "XMP:Title", {"use source value", "Title"}},
        {"array",
         {ArrayMapper("|")},
         "XMP:Subject",
         {"convert to an array", "with delimiter", "|", "Keywords"}},
        {"lowercase",
         {StringCaseMapper(StringCaseMapper::Transformation::lowercase)},
         "XMP:Headline",
         {"modify string case", "Lowercase", "Headline"}},
        {"string", {StringMapper()}, "EXIF:Make", {"convert to a string", "Camera Make"}},
        {"replacement",
         {StringReplacementMapper("a", "b", false)},
         "XMP:Title",
         {"replace occurences", "of", "a", "with", "b", "Title"}},
        {"date",
         {DateMapper("yyyy-MM-dd")},
         "XMP:Title",
         {"convert to date", "yyyy-MM-dd", "Title"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = sourceTagCriterion("Field");
        const CriterionList after = root->rowCriteria(c.tag, ValueMapperChain(c.chain));
        EXPECT_EQ(titlesOf(after), c.titles);
        CriterionList row{root};
        row.append(after);
        EXPECT_EQ(valueMappers(row), c.chain);
    }
}

TEST(RuleEditorCriteria, RowsForMappersTheEditorDoesNotOffer)
{
    const QList<ValueMapper> unshown[] = {
        {BooleanMapper()},
        {BooleanValueMapper("Y", "N")},
        {DateComparisonMapper(DateComparisonType::isInTheLast, 3, DateComparisonComponent::day)},
    };
    for (const auto &chain : unshown) {
        const auto root = sourceTagCriterion("Field");
        EXPECT_EQ(titlesOf(root->rowCriteria("XMP:Title", ValueMapperChain(chain))),
                  (QStringList{"use source value", "Title"}));
    }
    // Only the first mapper is shown; a tag outside the choice's list is left out.
    const auto root = sourceTagCriterion("Field");
    EXPECT_EQ(titlesOf(root->rowCriteria("XMP:Title",
                                         ValueMapperChain({ArrayMapper(";"), StringMapper()}))),
              (QStringList{"convert to an array", "with delimiter", ";"}));
}

TEST(RuleEditorCriteria, TextFieldsRefuseEmptyText)
{
    TextFieldCriterion field(", ", std::nullopt, {});
    EXPECT_EQ(field.editorChanged(""), ", ");
    EXPECT_EQ(field.stringValue(), ", ");
    EXPECT_EQ(field.editorChanged(";"), ";");
    EXPECT_EQ(field.stringValue(), ";");
}

TEST(RuleEditorCriteria, DateWindowChoice)
{
    const struct
    {
        const char *text;
        qint64 value;
    } intervals[] = {{"+12", 12}, {"-3", -3}, {"", 0},
                     {"12a", 0},  {" 4", 0},  {"99999999999999999999", 0}};
    for (const auto &c : intervals)
        EXPECT_EQ(DateComparisonMapperCriterion::parseInterval(c.text), c.value) << c.text;

    const DateComparison comparison{DateComparisonType::isInTheNext, 2,
                                    DateComparisonComponent::hour};
    const auto choice = std::make_shared<DateComparisonMapperCriterion>(comparison);
    const CriterionList after = choice->rowCriteriaForTag("XMP:Title");
    EXPECT_EQ(titlesOf(after), (QStringList{"isInTheNext", "2", "hour", "Title"}));
    CriterionList row{choice};
    row.append(after);
    EXPECT_EQ(choice->valueMapper(row), ValueMapper(DateComparisonMapper(comparison)));
}
