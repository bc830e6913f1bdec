#include "QXExtensions/stringreplacement.h"

#include <gtest/gtest.h>

using namespace QXExtensions;
using Opt = StringCompareOption;

TEST(StringReplacement, ListForList)
{
    const auto replaced = replacingOccurrences(QStringList{"a-b", "c-d"}, "-", {"+", "*", "!"});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, (QStringList{"a+b", "c*d"}));

    const auto none = replacingOccurrences(QStringList{}, "-", QStringList{});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    const auto tooMany = replacingOccurrences(QStringList{"x", "y", "z"}, "x", {"1", "2"});
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().kind(), StringReplacementError::Kind::tooManyElements);
    EXPECT_EQ(tooMany.error().elementCount(), 3);
    EXPECT_EQ(tooMany.error().replacementCount(), 2);
    EXPECT_EQ(tooMany.error().failureReason(),
              "More input strings (3) given than replacement strings (2).");

    const auto options =
        replacingOccurrences(QStringList{"Take 1", "take 12"}, "TAKE (\\d+)", {"#$1", "[$1]"},
                             Opt::RegularExpression | Opt::CaseInsensitive);
    ASSERT_TRUE(options);
    EXPECT_EQ(*options, (QStringList{"#1", "[12]"}));
}

TEST(StringReplacement, OneTextUnderTheOptions)
{
    const struct
    {
        const char *text;
        const char *target;
        const char *replacement;
        StringCompareOptions options;
        std::optional<TextRange> range;
        const char *expected;
    } cases[] = {
        {"aAb", "A", "x", {}, {}, "axb"},
        {"aAb", "A", "x", Opt::CaseInsensitive, {}, "xxb"},
        {"Straße", "STRASSE", "X", Opt::CaseInsensitive, {}, "X"},
        // Canonically equivalent forms match unless the search is literal; a plain letter
        // does not match the base of an accented one.
        {"cafe\u0301!", "caf\u00e9", "X", {}, {}, "X!"},
        {"cafe\u0301!", "caf\u00e9", "X", Opt::Literal, {}, "cafe\u0301!"},
        {"e\u0301e", "e", "X", {}, {}, "e\u0301X"},
        {"e\u0301e", "e", "X", Opt::Literal, {}, "X\u0301X"},
        {"aaa", "aa", "X", {}, {}, "Xa"},
        {"aaa", "aa", "X", Opt::Backwards, {}, "aX"},
        {"aaa", "aa", "X", Opt::Backwards | Opt::Literal, {}, "aX"},
        {"abab", "ab", "X", Opt::Anchored, {}, "Xab"},
        {"abab", "ab", "X", Opt::Anchored | Opt::Backwards, {}, "abX"},
        {"abab", "AB", "X", Opt::Anchored | Opt::Literal | Opt::CaseInsensitive, {}, "Xab"},
        {"xab", "ab", "X", Opt::Anchored, {}, "xab"},
        {"a-b-c", "-", "X", {}, TextRange{2, 3}, "a-bXc"},
        {"a-b-c", "-", "X", {}, TextRange{3, 100}, "a-bXc"},
        {"a-b-c", "-", "X", {}, TextRange{10, 5}, "a-b-c"},
        {"a-b-c", "-", "X", {}, TextRange{-2, 4}, "aXb-c"},
        {"take 12", "(\\d+)", "[$1]", Opt::RegularExpression, {}, "take [12]"},
        {"1 2 3", "\\d", "X", Opt::RegularExpression, TextRange{2, 1}, "1 X 3"},
        {"12 34", "\\d+", "X", Opt::RegularExpression | Opt::Anchored, {}, "X 34"},
        {"ABC", "b", "x", Opt::RegularExpression | Opt::CaseInsensitive, {}, "AxC"},
        {"abc", "(", "x", Opt::RegularExpression, {}, "abc"},
        {"abc", "(b)", "$2", Opt::RegularExpression, {}, "abc"},
        {"abc", "", "x", {}, {}, "abc"},
        {"abc", "", "x", Opt::RegularExpression, {}, "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.target + " -> " + c.expected);
        EXPECT_EQ(replacingOccurrences(QString::fromUtf8(c.text), QString::fromUtf8(c.target),
                                       QString::fromUtf8(c.replacement), c.options, c.range),
                  QString::fromUtf8(c.expected));
    }
    // A pattern that runs out of time replaces nothing.
    const QString runaway = QString(40, 'a') + "!";
    EXPECT_EQ(replacingOccurrences(runaway, "(a+)+$", "x", Opt::RegularExpression), runaway);
}
