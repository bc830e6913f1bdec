#include "WrightKit/ValueMapperChain/valuemapperchain.h"

#include <unicode/locid.h>

#include <gtest/gtest.h>

using namespace WrightKit;

namespace {

FieldValue texts(const QStringList &list)
{
    return FieldValue(list);
}

struct MapCase
{
    const char *name;
    ValueMapper mapper;
    FieldValue input;
    FieldValue expected;
};

class ValueMappers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

void runCases(const std::vector<MapCase> &cases)
{
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.name);
        const FieldValue got = c.mapper.map(c.input);
        EXPECT_EQ(got, c.expected)
            << "got " << got.description().toStdString() << " kind " << int(got.kind());
    }
}

} // namespace

TEST_F(ValueMappers, TextMappers)
{
    const ArrayMapper comma(QStringLiteral(", "));
    const StringMapper string;
    const StringCaseMapper capitalize(StringCaseMapper::Transformation::capitalize);
    const StringCaseMapper upper(StringCaseMapper::Transformation::uppercase);
    const StringCaseMapper lower(StringCaseMapper::Transformation::lowercase);
    const StringReplacementMapper literalDot(".", "-", false);
    const StringReplacementMapper regexDot(".", "-", true);
    FieldValue::List mixed{FieldValue("a"), FieldValue(qint64(7)), FieldValue(true)};

    runCases({
        {"array splits", comma, FieldValue("a, b,c"), texts({"a", "b,c"})},
        {"array keeps empty pieces", comma, FieldValue("a, , b"), texts({"a", "", "b"})},
        {"array leading/trailing", comma, FieldValue(", a, "), texts({"", "a", ""})},
        {"array without delimiter", comma, FieldValue("abc"), texts({"abc"})},
        {"array empty text", comma, FieldValue(""), texts({""})},
        {"array number", comma, FieldValue(qint64(3)), FieldValue()},
        {"array list", comma, texts({"a, b"}), FieldValue()},
        {"array none", comma, FieldValue(), FieldValue()},
        {"array is case-sensitive", ArrayMapper("x"), FieldValue("aXb"), texts({"aXb"})},
        {"array empty delimiter", ArrayMapper(""), FieldValue("ab"), texts({"ab"})},

        {"string integer", string, FieldValue(qint64(42)), FieldValue("42")},
        {"string text", string, FieldValue("abc"), FieldValue("abc")},
        {"string list of texts", string, texts({"a", "b"}), texts({"a", "b"})},
        {"string mixed list", string, FieldValue(mixed), texts({"a", "7", "true"})},
        {"string empty list", string, FieldValue(FieldValue::List()),
         FieldValue(FieldValue::List())},
        {"string bool", string, FieldValue(false), FieldValue("false")},
        {"string none", string, FieldValue(), FieldValue()},
        // A text is mapped as itself, never through a description.
        {"string text that looks like a list", string, FieldValue("[a]"), FieldValue("[a]")},

        {"capitalize", capitalize, FieldValue("hello WORLD"), FieldValue("Hello World")},
        {"uppercase list", upper, texts({"a", "b"}), texts({"A", "B"})},
        {"lowercase", lower, FieldValue("ÄBC Straße"), FieldValue("äbc straße")},
        {"uppercase sharp s", upper, FieldValue("straße"), FieldValue("STRASSE")},
        {"case of a number", upper, FieldValue(2.5), FieldValue("2.5")},
        {"capitalize empty", capitalize, FieldValue(""), FieldValue("")},
        {"capitalize mixed words", capitalize, FieldValue("o'neil mcDONALD-smith"),
         FieldValue("O'neil Mcdonald-Smith")},

        {"literal replace", literalDot, FieldValue("a.b.c"), FieldValue("a-b-c")},
        {"regex replace", regexDot, FieldValue("a.b.c"), FieldValue("-----")},
        {"literal inserts literally", StringReplacementMapper("b", "$0\\", false),
         FieldValue("abc"), FieldValue("a$0\\c")},
        {"literal non-overlapping", StringReplacementMapper("aa", "b", false), FieldValue("aaa"),
         FieldValue("ba")},
        {"literal is case-sensitive", StringReplacementMapper("A", "x", false), FieldValue("aA"),
         FieldValue("ax")},
        {"regex groups", StringReplacementMapper("(\\w+)@(\\w+)", "$2 at $1", true),
         FieldValue("me@home"), FieldValue("home at me")},
        {"regex escaped dollar", StringReplacementMapper("a", "\\$1", true), FieldValue("ba"),
         FieldValue("b$1")},
        {"regex over list", StringReplacementMapper("^", ">", true), texts({"a", "b"}),
         texts({">a", ">b"})},
        {"replace none", literalDot, FieldValue(), FieldValue()},
        {"empty literal target", StringReplacementMapper("", "x", false), FieldValue("ab"),
         FieldValue("ab")},
    });
}

// ICU hands back a truncated text together with a template error, and a runaway pattern must
// not hang the write: in all these cases the original text stays.
TEST_F(ValueMappers, RegexFailuresKeepTheText)
{
    const QString text = QStringLiteral("abc abc");
    const struct
    {
        const char *name;
        QString target;
        QString replacement;
    } cases[] = {
        {"missing group", "b", "[$1]"},
        {"lone dollar", "b", "x$"},
        {"invalid pattern", "(", "x"},
        {"unknown named group", "b", "${nope}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringReplacementMapper(c.target, c.replacement, true).map(FieldValue(text)),
                  FieldValue(text));
    }

    const QString slow = QString(30, u'a') + u'b';
    const StringReplacementMapper catastrophic("^(a+)+$", "x", true);
    EXPECT_EQ(catastrophic.map(FieldValue(slow)), FieldValue(slow));
    // The mapper stays usable after a timeout.
    EXPECT_EQ(catastrophic.map(FieldValue("aa")), FieldValue("x"));
}

TEST_F(ValueMappers, Booleans)
{
    const BooleanMapper boolean;
    const BooleanValueMapper yesNo("Yes", "No");
    const ValueMapperChain chain({BooleanMapper(), BooleanValueMapper("Yes", "No")});
    runCases({
        {"none is false", boolean, FieldValue(), FieldValue(false)},
        {"true text", boolean, FieldValue("true"), FieldValue(true)},
        {"false text", boolean, FieldValue("false"), FieldValue(false)},
        {"upper-case text", boolean, FieldValue("TRUE"), FieldValue()},
        {"padded text", boolean, FieldValue(" true"), FieldValue()},
        {"yes text", boolean, FieldValue("yes"), FieldValue()},
        {"empty text", boolean, FieldValue(""), FieldValue()},
        {"bool passes", boolean, FieldValue(true), FieldValue(true)},
        {"one", boolean, FieldValue(qint64(1)), FieldValue(true)},
        {"zero", boolean, FieldValue(qint64(0)), FieldValue(false)},
        {"one as double", boolean, FieldValue(1.0), FieldValue(true)},
        {"two", boolean, FieldValue(qint64(2)), FieldValue()},
        {"half", boolean, FieldValue(0.5), FieldValue()},
        {"list", boolean, texts({"true"}), FieldValue(false)},

        {"value true", yesNo, FieldValue(true), FieldValue("Yes")},
        {"value one", yesNo, FieldValue(qint64(1)), FieldValue("Yes")},
        {"value one double", yesNo, FieldValue(1.0), FieldValue("Yes")},
        {"value false", yesNo, FieldValue(false), FieldValue("No")},
        {"value none", yesNo, FieldValue(), FieldValue("No")},
        {"value two", yesNo, FieldValue(qint64(2)), FieldValue("No")},
        {"value true text", yesNo, FieldValue("true"), FieldValue("No")},
    });
    EXPECT_EQ(chain.applied(FieldValue("true")), FieldValue("Yes"));
    EXPECT_EQ(chain.applied(FieldValue("yes")), FieldValue("No"));
}

TEST_F(ValueMappers, Titles)
{
    const std::pair<ValueMapper, const char *> cases[] = {
        {StringMapper(), "Convert to a string"},
        {ArrayMapper(","), "Convert to an array"},
        {StringCaseMapper(StringCaseMapper::Transformation::lowercase), "Modify string case"},
        {StringReplacementMapper("a", "b", false), "replace string"},
        {BooleanMapper(), "Map to a bool"},
        {BooleanValueMapper("y", "n"), "Boolean mapper"},
        {DateMapper("yyyy"), "Map to a date"},
        {DateComparisonMapper(DateComparisonType::isInTheLast, 1, DateComparisonComponent::day),
         "Compare dates"},
    };
    for (const auto &[mapper, title] : cases)
        EXPECT_EQ(mapper.title().toStdString(), title);
}
