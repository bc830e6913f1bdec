#include "WrightKit/textfiledatasource.h"

#include "printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WrightKit;

TEST(TextFileDataSource, RowsFromNamesAndLines)
{
    TextFileDataSource named({"B", "A", "B"});
    EXPECT_EQ(named.rowKeys(), (QStringList{"A", "B"}));
    EXPECT_TRUE(named.row("A").isEmpty());
    EXPECT_EQ(named.matchingStyle(), FileNameDataSource::MatchingStyle::prefix);

    QTemporaryDir dir;
    const QString path = dir.filePath("names.txt");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("A\n\nB\r\n C\n");
    }
    const QUrl url = QUrl::fromLocalFile(path);
    ASSERT_TRUE(named.loadTextFile(url, false).has_value());
    // Nothing is trimmed: the carriage return and the space stay in the keys.
    EXPECT_EQ(named.rowKeys(), (QStringList{" C", "A", "B", "B\r"}));
    ASSERT_TRUE(named.loadTextFile(url, true).has_value());
    EXPECT_EQ(named.rowKeys(), (QStringList{" C", "A", "B\r"}));

    const auto missing = named.loadTextFile(QUrl::fromLocalFile(dir.filePath("none.txt")), true);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), TextFileError::Kind::unreadable);
    EXPECT_EQ(named.rowCount(), 3);
}
