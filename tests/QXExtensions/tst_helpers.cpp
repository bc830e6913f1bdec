#include "QXExtensions/collections.h"
#include "QXExtensions/controlstate.h"
#include "QXExtensions/regex.h"
#include "QXExtensions/regularexpression.h"
#include "QXExtensions/strings.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace QXExtensions;

TEST(RegexMatch, CasesAndInvalidOrRunawayPatterns)
{
    const struct
    {
        const char *text;
        const char *pattern;
        bool match;
    } cases[] = {
        {"IMG_0042", "0{2}4", true}, {"IMG_0042", "img", false}, {"A_0001", "a_", false},
        {"A_0001", "_0+1$", true},   {"A_0001", "(", false},     {"A_0001", "^0", false},
        {"line\nA_1", "^A", false},  {"Ä_1", "\\p{Lu}_", true},  {"", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(regexMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match);
    }
    // A catastrophic pattern stops at the time limit and matches nothing.
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(regexMatch(QString(40, 'a') + "!", "(a+)+$"));
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(ControlState, Conversions)
{
    EXPECT_EQ(stateValue(true), On);
    EXPECT_EQ(stateValue(false), Off);
    const struct
    {
        int state;
        bool value;
    } cases[] = {{1, true}, {-1, true}, {0, false}, {2, false}, {-2, false}};
    for (const auto &c : cases)
        EXPECT_EQ(boolValue(c.state), c.value) << c.state;
    EXPECT_TRUE(boolValue(Qt::PartiallyChecked));
    EXPECT_FALSE(boolValue(Qt::Unchecked));
    EXPECT_EQ(checkState(true), Qt::Checked);
}

TEST(Collections, SafeAccessAndPositions)
{
    const QList<int> list{10, 20};
    EXPECT_EQ(safeAt(list, 0), 10);
    EXPECT_FALSE(safeAt(list, -1));
    EXPECT_FALSE(safeAt(list, 2));
    EXPECT_EQ(orEmpty(std::nullopt), QString());
    EXPECT_EQ(orEmpty(QString("x")), "x");

    const QList<int> empty;
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    EXPECT_TRUE(isLastIndex(empty, -1));
    EXPECT_TRUE(isLastIndex(list, big, true));
    EXPECT_FALSE(isLastIndex(list, big));
    EXPECT_TRUE(isLastIndex(list, 1));
    EXPECT_TRUE(isFirstIndex(list, small, true));
    EXPECT_FALSE(isFirstIndex(list, -1));
    EXPECT_TRUE(isValidIndex(list, 1));
    EXPECT_FALSE(isValidIndex(list, big));
    EXPECT_FALSE(isValidIndex(list, -1));
}

TEST(Collections, SortByOrderMinMaxCompacted)
{
    const QStringList order{"a", "b", "c", "d"};
    EXPECT_EQ(sortedByOrder(QStringList{"x", "b"}, order, false), (QStringList{"b", "x"}));
    EXPECT_EQ(sortedByOrder(QStringList{"x", "b"}, order, true), (QStringList{"x", "b"}));
    EXPECT_EQ(sortedByOrder(QStringList{"x", "d"}, order, false), (QStringList{"d", "x"}));
    QStringList inPlace{"d", "c", "a", "b"};
    sortByOrder(inPlace, order, false);
    EXPECT_EQ(inPlace, order);

    EXPECT_FALSE(minMax(QList<int>{}));
    const auto range = minMax(QList<int>{3, 1, 2});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->min, 1);
    EXPECT_EQ(range->max, 3);

    EXPECT_EQ(compacted(QList<std::optional<int>>{1, std::nullopt, 3}), (QList<int>{1, 3}));
}

TEST(RegularExpression, MatchesGroupsAndFirstCapture)
{
    const auto expression = RegularExpression::compile("(?<key>[A-Z])_(\\d+)?");
    ASSERT_TRUE(expression);
    const QString text = "A_1 B_ C_33";
    const QList<RegexMatchResult> all = expression->matches(text);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].group("key", text), "A");
    EXPECT_EQ(all[2].group(2, text), "33");
    EXPECT_FALSE(all[1].group(2, text)); // took no part
    EXPECT_FALSE(all[0].group("nope", text));
    EXPECT_FALSE(all[0].group(7, text));
    EXPECT_EQ(expression->firstMatch(text)->group(0, text), "A_1");
    EXPECT_FALSE(expression->firstMatch("none"));
    EXPECT_TRUE(expression->matches("none").isEmpty());
    EXPECT_FALSE(RegularExpression::compile("("));

    const struct
    {
        const char *text;
        const char *pattern;
        std::optional<QString> capture;
    } cases[] = {
        {"take 12", "(\\d+)", "12"}, {"abc", "a(b)(c)", "abc"},  {"xz", "x(y)?z", std::nullopt},
        {"abc", "b", "b"},           {"abc", "(", std::nullopt}, {"abc", "q", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(firstCapture(c.text, c.pattern), c.capture);
    }
}

// Copies share one compiled pattern and its kept matcher; searches from several threads at
// once must each see their own text (the one that finds the matcher busy makes its own).
TEST(RegularExpression, CopiesSearchFromManyThreadsAtOnce)
{
    const auto expression = RegularExpression::compile("A_(\\d+)");
    ASSERT_TRUE(expression);
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy = *expression, t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                const QString number = QString::number(t * 10000 + i);
                if (!copy.foundIn("IMG A_" + number) || copy.foundIn("IMG B_" + number))
                    ++wrong;
                if (copy.replacingMatches("A_" + number + " A_1", "[$1]") != "[" + number + "] [1]")
                    ++wrong;
                const auto match = copy.firstMatch("x A_" + number);
                if (!match || match->start() != 2)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(expression->captureGroupCount(), 1);
}

TEST(Strings, TrailingNumbers)
{
    const struct
    {
        const char *text;
        qint64 start, step;
        const char *format, *separator, *expected;
    } cases[] = {
        {"IMG_007", 1, 1, "%03d", "_", "IMG_008"},
        {"IMG", 1, 1, "%03d", "_", "IMG_001"},
        {"IMG_", 1, 1, "%03d", "_", "IMG__001"},
        {"Shot-09", 1, 5, "%d", "-", "Shot-14"},
        {"Shot-99999999999999999999", 1, 1, "%d", "-", "Shot-99999999999999999999-1"},
        {"Shot-9223372036854775807", 7, 1, "%d", "-", "Shot-9223372036854775807-7"},
        {"Shot-4294967296", 1, 1, "%d", "-", "Shot-4294967297"}, // past 32 bits
        {"A_1", 1, 1, "n%s%n%d", "_", "A_n%s%n2"}, // only one integer is ever formatted
        {"A_1", 1, 1, "%x%%", "_", "A_2%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(incrementingTrailingNumber(c.text, c.start, c.step, c.format, c.separator),
                  QString(c.expected));
    }
    QString name = "IMG_1";
    incrementTrailingNumber(name, 1, 1, "%d", "_");
    EXPECT_EQ(name, "IMG_2");
}

TEST(Strings, TextHelpers)
{
    EXPECT_EQ(trimmed(" \tname \n"), "name \n");
    EXPECT_EQ(trimmed(QString::fromUtf8("\u00a0\u2003x\u3000")), "x");
    EXPECT_EQ(removingNewlines("a\nb\rc"), "ab\rc");
    const struct
    {
        const char *in, *out;
    } camel[] = {{"", ""},
                 {"camelCaseText", "camel Case Text"},
                 {"ABook", "A Book"},
                 {"HTTPServer", "H TTPServer"},
                 {"a\u01c5b", "a \u01c5b"},            // title-case letters split too
                 {"AB\U0001F3FDC", "A B\U0001F3FDC"}}; // an emoji modifier joins its capital
    for (const auto &c : camel)
        EXPECT_EQ(splittingCamelCase(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(isNotEmpty(" "));
    EXPECT_FALSE(isNotEmpty(""));
    EXPECT_TRUE(localizedStandardLess("file2", "file10"));
    EXPECT_TRUE(localizedStandardLess("apple", "Banana"));
    EXPECT_FALSE(localizedStandardLess("File", "file"));
}
