#include "WrightKit/csvdatasource.h"

#include "printers.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <unicode/ucnv.h>

#include <gtest/gtest.h>

using namespace WrightKit;

namespace {

const QString fieldCountError =
    QStringLiteral("The number of fields is not constant between rows.");

class CsvFiles
{
public:
    QUrl write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("data%1.csv").arg(m_count++));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return QUrl::fromLocalFile(path);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

QByteArray encoded(QStringConverter::Encoding encoding, const QString &text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                         : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// The text in a code page of ICU's, the way a spreadsheet exports it (no byte-order mark).
QByteArray inCodePage(const char *codePage, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out(utf8.size() * 4 + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_convert(codePage, "UTF-8", out.data(), int32_t(out.size()),
                                        utf8.constData(), int32_t(utf8.size()), &status);
    if (U_FAILURE(status))
        ADD_FAILURE() << "cannot encode in " << codePage;
    out.truncate(length);
    return out;
}

using Records = QList<QStringList>;

} // namespace

TEST(CsvDataSource, ParsesTexts)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList header;
        Records records;
        QString error; // expected description when the load fails
    };
    const QString text = QStringLiteral("Shot,Caption\nA_01,Caf\u00e9 cr\u00e8me\n");
    const Records cafe = {{"A_01", QStringLiteral("Caf\u00e9 cr\u00e8me")}};
    const QList<Case> cases = {
        {"CRLF",
         "Shot,Caption\r\nA_01,Red\r\nA_02,Blue\r\n",
         {"Shot", "Caption"},
         {{"A_01", "Red"}, {"A_02", "Blue"}},
         {}},
        {"LF",
         "Shot,Caption\nA_01,Red\nA_02,Blue\n",
         {"Shot", "Caption"},
         {{"A_01", "Red"}, {"A_02", "Blue"}},
         {}},
        {"no final line end", "Shot,Caption\nA_01,Red", {"Shot", "Caption"}, {{"A_01", "Red"}}, {}},
        {"mixed splits at CRLF only",
         "Shot,Caption\r\nA_01,Red\nmore\r\nA_02,Blue\r\n",
         {"Shot", "Caption"},
         {{"A_01", "Red\nmore"}, {"A_02", "Blue"}},
         {}},
        {"CR alone is no line end",
         "Shot,Caption\rA_01,Red\r",
         {"Shot", "Caption\rA_01", "Red\r"},
         {},
         {}},
        {"CR inside an LF file",
         "Shot,Caption\nA_01,Re\rd\n",
         {"Shot", "Caption"},
         {{"A_01", "Re\rd"}},
         {}},
        {"quoted commas, breaks and doubled quotes",
         "Shot,Caption\n\"A_01\",\"Red, \"\"big\"\"\nsecond line\"\n\"\",\"\"\"\"\n",
         {"Shot", "Caption"},
         {{"A_01", "Red, \"big\"\nsecond line"}, {"", "\""}},
         {}},
        {"quoted CRLF in a CRLF file",
         "Shot,Caption\r\nA_01,\"x\r\ny\"\r\n",
         {"Shot", "Caption"},
         {{"A_01", "x\r\ny"}},
         {}},
        {"quote inside an unquoted field",
         "Shot,Caption\nA_01,5\" print\n",
         {"Shot", "Caption"},
         {{"A_01", "5\" print"}},
         {}},
        {"no trimming",
         "Shot, Caption\n A_01 ,Red \n",
         {"Shot", " Caption"},
         {{" A_01 ", "Red "}},
         {}},
        {"trailing comma", "Shot,Caption\nA_01,\n", {"Shot", "Caption"}, {{"A_01", ""}}, {}},
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBFShot,Caption\nA_01,Caf\xC3\xA9 cr\xC3\xA8me\n",
         {"Shot", "Caption"},
         cafe,
         {}},
        {"UTF-16LE", encoded(QStringConverter::Utf16LE, text, true), {"Shot", "Caption"}, cafe, {}},
        {"UTF-16BE", encoded(QStringConverter::Utf16BE, text, true), {"Shot", "Caption"}, cafe, {}},
        {"UTF-16LE without mark",
         encoded(QStringConverter::Utf16LE, text, false),
         {"Shot", "Caption"},
         cafe,
         {}},
        {"Latin-1", "Shot,Caption\nA_01,Caf\xE9 cr\xE8me\n", {"Shot", "Caption"}, cafe, {}},
        {"Latin-1 too short to detect",
         "Name\n\xC5ngstr\xF6m\n",
         {"Name"},
         {{QStringLiteral("\u00c5ngstr\u00f6m")}},
         {}},
        {"windows-1252",
         "Shot,Caption\nA_01,\x93quoted\x94 \x80 5\n",
         {"Shot", "Caption"},
         {{"A_01", QStringLiteral("\u201cquoted\u201d \u20ac 5")}},
         {}},
        {"empty line after the header, two columns",
         "Shot,Caption\n\nA_01,Red\n",
         {},
         {},
         fieldCountError},
        {"empty line after the header, one column",
         "Shot\n\nA_01\n",
         {"Shot"},
         {{""}, {"A_01"}},
         {}},
        {"empty lines elsewhere",
         "Shot,Caption\nA_01,Red\n\n\nA_02,Blue\n\n",
         {"Shot", "Caption"},
         {{"A_01", "Red"}, {"A_02", "Blue"}},
         {}},
        {"header only", "Shot,Caption\n", {"Shot", "Caption"}, {}, {}},
        {"too few fields", "Shot,Caption\nA_01,Red\nA_02\n", {}, {}, fieldCountError},
        {"too many fields", "Shot,Caption\nA_01,Red,Extra\n", {}, {}, fieldCountError},
        {"duplicate headers",
         "Shot,Caption,Caption\nA_01,one,two\n",
         {"Shot", "Caption", "Caption"},
         {{"A_01", "one", "two"}},
         {}},
        {"unclosed quote", "Shot,Caption\nA_01,\"Red\n", {}, {}, "A quoted field is not closed."},
        {"text after a quote",
         "Shot,Caption\nA_01,\"Red\"x\n",
         {},
         {},
         "A quoted field is followed by text before the next delimiter."},
        {"empty file", "", {}, {}, "The file holds no header line."},
    };
    CsvFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSVDataSource source;
        const auto loaded = source.loadCSV(files.write(c.bytes));
        if (!c.error.isEmpty()) {
            ASSERT_FALSE(loaded.has_value());
            EXPECT_EQ(loaded.error().description(), c.error);
            EXPECT_EQ(source.csvData(), nullptr);
            continue;
        }
        ASSERT_TRUE(loaded.has_value()) << loaded.error().description().toStdString();
        ASSERT_NE(source.csvData(), nullptr);
        EXPECT_EQ(source.csvData()->header, c.header);
        EXPECT_EQ(source.csvData()->records(), c.records);
        EXPECT_EQ(source.fieldNames(), c.header);
        EXPECT_TRUE(source.isEmpty()); // rows come only from selectKeyColumn
    }
}

TEST(CsvDataSource, ReadsUnmarkedTextInItsEncoding)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text; // the file as it was typed
    };
    const QString cyrillic = QStringLiteral("Shot,City\nA_01,Москва\nA_02,Санкт-Петербург\n");
    const QString greek =
        QStringLiteral("Shot,Caption\nA_01,Η Ακρόπολη της Αθήνας\nA_02,Το λιμάνι του Πειραιά\n");
    const QString chinese = QStringLiteral("Shot,Caption\nA_01,长城上的日出\n");
    const QString japanese =
        QStringLiteral("Shot,Caption\nA_01,東京タワーの夜景\nA_02,富士山と桜の花\n");
    const QString euro = QStringLiteral("Shot,Price\nA_01,5 €\n");
    const QList<Case> cases = {
        {"windows-1251", inCodePage("windows-1251", cyrillic), cyrillic},
        {"windows-1251, two rows", inCodePage("windows-1251", "Shot,City\nA_01,Москва\n"),
         "Shot,City\nA_01,Москва\n"},
        {"windows-1252 with the euro sign", inCodePage("windows-1252", euro), euro},
        {"ISO-8859-7", inCodePage("ISO-8859-7", greek), greek},
        {"GB18030, two rows", inCodePage("GB18030", chinese), chinese},
        {"Shift-JIS", inCodePage("Shift_JIS", japanese), japanese},
        {"UTF-16LE without mark", encoded(QStringConverter::Utf16LE, cyrillic, false), cyrillic},
        {"UTF-16BE without mark, Chinese", encoded(QStringConverter::Utf16BE, chinese, false),
         chinese},
        // U+4E0A has a 0x0A byte: more of them than line feeds.
        {"UTF-16LE without mark, many 0x0A bytes",
         encoded(QStringConverter::Utf16LE, "Shot,Caption\nA_01,上海上空上午上班\n", false),
         "Shot,Caption\nA_01,上海上空上午上班\n"},
        // ASCII in UTF-16 is valid UTF-8 byte for byte, with a NUL after every character.
        {"UTF-16BE without mark, ASCII only",
         encoded(QStringConverter::Utf16BE, "Shot,Caption\nA_01,Red\n", false),
         "Shot,Caption\nA_01,Red\n"},
        // A stray NUL in UTF-8 is a character of the text, no hint of UTF-16.
        {"UTF-8 holding a NUL", QByteArray("Shot,Caption\nA_01,x\0y\n", 21),
         QString::fromUtf8("Shot,Caption\nA_01,x\0y\n", 21)},
        {"UTF-8 holding a NUL, even length", QByteArray("Shot,Caption\nA_01,x\0yz\n", 22),
         QString::fromUtf8("Shot,Caption\nA_01,x\0yz\n", 22)},
        {"UTF-8 header holding a NUL", QByteArray("A_01,x\0y", 8),
         QString::fromUtf8("A_01,x\0y", 8)},
    };
    CsvFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> decoded = decodeText(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.text);

        const auto expected = CSVReader::parse(c.text);
        ASSERT_TRUE(expected.has_value());
        CSVDataSource source;
        const auto loaded = source.loadCSV(files.write(c.bytes));
        ASSERT_TRUE(loaded.has_value()) << loaded.error().description().toStdString();
        EXPECT_EQ(source.csvData()->header, expected->header);
        EXPECT_EQ(source.csvData()->records(), expected->records());
    }
}

// A wide header over a great many line breaks is little text; what is kept must follow the
// text, not the header's width times the number of lines.
TEST(CsvDataSource, WideHeadersOverManyLinesLoadOrFail)
{
    CsvFiles files;
    {
        QByteArray bytes(20000, ',');
        bytes.append(QByteArray(1000000, '\n'));
        CSVDataSource source;
        const auto loaded = source.loadCSV(files.write(bytes));
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().description(), fieldCountError);
    }
    {
        const int columns = 3000;
        QByteArray header = "C0";
        QByteArray record = "\"" + QByteArray(400000, '\n') + "\"";
        for (int i = 1; i < columns; ++i) {
            header += ",C" + QByteArray::number(i);
            record += ',';
        }
        CSVDataSource source;
        const auto loaded = source.loadCSV(files.write(header + "\n" + record + "\n"));
        ASSERT_TRUE(loaded.has_value()) << loaded.error().description().toStdString();
        ASSERT_EQ(source.csvData()->header.size(), columns);
        ASSERT_EQ(source.csvData()->recordCount(), 1);
        EXPECT_EQ(source.csvData()->field(0, 0).size(), 400000);
        EXPECT_EQ(source.csvData()->field(0, columns - 1), QString());
    }
}

TEST(CsvDataSource, UndecodableAndUnreadableFiles)
{
    CsvFiles files;
    CSVDataSource source;
    const auto missing = source.loadCSV(QUrl::fromLocalFile(files.path("missing.csv")));
    ASSERT_FALSE(missing.has_value());
    ASSERT_NE(missing.error().readError(), nullptr);
    EXPECT_EQ(missing.error().readError()->kind(), TextFileError::Kind::unreadable);
    EXPECT_TRUE(missing.error().description().contains("missing.csv"));

    // Binary data is no text in any encoding.
    const auto binary = source.loadCSV(files.write(QByteArray(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0\x90\x91h6", 33)));
    ASSERT_FALSE(binary.has_value());
    ASSERT_NE(binary.error().readError(), nullptr);
    EXPECT_EQ(binary.error().readError()->kind(), TextFileError::Kind::undecodable);

    // An 8-bit file holding a NUL is refused, not read as UTF-16 (ICU's detector proposes
    // UTF-16LE for it).
    QByteArray withNul = inCodePage("windows-1251", "Shot,City\nA_01,Моск");
    withNul += '\0' + inCodePage("windows-1251", "ва!\n");
    ASSERT_EQ(withNul.size() % 2, 0);
    const auto nul = source.loadCSV(files.write(withNul));
    ASSERT_FALSE(nul.has_value());
    ASSERT_NE(nul.error().readError(), nullptr);
    EXPECT_EQ(nul.error().readError()->kind(), TextFileError::Kind::undecodable);

    // A byte-order mark decides: UTF-8 marked text that is not UTF-8 is not guessed at.
    const auto badUtf8 = source.loadCSV(files.write("\xEF\xBB\xBFShot\n\xC3\x28\n"));
    ASSERT_FALSE(badUtf8.has_value());
    ASSERT_NE(badUtf8.error().readError(), nullptr);
    EXPECT_EQ(badUtf8.error().readError()->kind(), TextFileError::Kind::undecodable);
}

TEST(CsvDataSource, SelectKeyColumnBuildsRows)
{
    CsvFiles files;
    CSVDataSource source;
    EXPECT_TRUE(source.fieldNames().isEmpty());
    source.selectKeyColumn("Shot"); // nothing loaded: nothing happens
    EXPECT_TRUE(source.isEmpty());

    ASSERT_TRUE(source
                    .loadCSV(files.write("Shot,Caption,Count\n"
                                         "A_01,Red,1\n"
                                         "A_02, Green ,2\n"
                                         "A_01,Blue,3\n"
                                         ",Nameless,4\n"
                                         ",,\n"))
                    .has_value());
    EXPECT_EQ(source.fieldNames(), (QStringList{"Shot", "Caption", "Count"}));
    source.selectKeyColumn("Shot");
    // The last record of a key wins; the empty key is a key; the blank record is skipped.
    EXPECT_EQ(source.rowKeys(), (QStringList{"", "A_01", "A_02"}));
    EXPECT_EQ(source.row("A_01"),
              (FieldDictionary{{"Shot", "A_01"}, {"Caption", "Blue"}, {"Count", "3"}}));
    EXPECT_EQ(source.row("A_02").value("Caption"), FieldValue(" Green "));
    EXPECT_EQ(source.row("").value("Caption"), FieldValue("Nameless"));
    // The blank last record did not replace the nameless row under the empty key, so an
    // image without a row of its own gets that row's values, not empty ones.
    EXPECT_EQ(source.metadataForImage(QUrl::fromLocalFile("/x/Z_09.jpg")).value("Caption"),
              FieldValue("Nameless"));

    source.selectKeyColumn("Caption");
    EXPECT_EQ(source.rowKeys(), (QStringList{" Green ", "Blue", "Nameless", "Red"}));
    source.selectKeyColumn("Missing");
    EXPECT_TRUE(source.isEmpty());
}

TEST(CsvDataSource, BlankRecordsNeverBecomeRows)
{
    CsvFiles files;
    CSVDataSource source;
    ASSERT_TRUE(source.loadCSV(files.write("Shot\n\nA_01\n")).has_value());
    source.selectKeyColumn("Shot");
    EXPECT_EQ(source.rowKeys(), (QStringList{"A_01"}));
    EXPECT_TRUE(source.metadataForImage(QUrl::fromLocalFile("/x/B_01.jpg")).isEmpty());

    ASSERT_TRUE(source.loadCSV(files.write("Shot,Caption\r\nA_01,Red\r\n,\r\n")).has_value());
    source.selectKeyColumn("Shot");
    EXPECT_EQ(source.rowKeys(), (QStringList{"A_01"}));
}

TEST(CsvDataSource, DuplicateHeaderReadsFirstColumn)
{
    CsvFiles files;
    CSVDataSource source;
    ASSERT_TRUE(source.loadCSV(files.write("Shot,Caption,Caption\nA_01,one,two\n")).has_value());
    source.selectKeyColumn("Shot");
    EXPECT_EQ(source.row("A_01"), (FieldDictionary{{"Shot", "A_01"}, {"Caption", "one"}}));
}

TEST(CsvDataSource, LoadsReplaceDataButNotRows)
{
    CsvFiles files;
    CSVDataSource source;
    ASSERT_TRUE(source.loadCSV(files.write("Shot,Caption\nA_01,Red\n")).has_value());
    source.selectKeyColumn("Shot");

    // A failed load keeps both the data and the rows of the first.
    EXPECT_FALSE(source.loadCSV(files.write("Shot,Caption\nA_02\n")).has_value());
    EXPECT_FALSE(source.loadCSV(QUrl::fromLocalFile(files.path("gone.csv"))).has_value());
    EXPECT_EQ(source.fieldNames(), (QStringList{"Shot", "Caption"}));
    EXPECT_EQ(source.rowKeys(), (QStringList{"A_01"}));

    // A successful load leaves the rows until a column is selected.
    ASSERT_TRUE(source.loadCSV(files.write("Name,Title\nB_01,Blue\n")).has_value());
    EXPECT_EQ(source.fieldNames(), (QStringList{"Name", "Title"}));
    EXPECT_EQ(source.rowKeys(), (QStringList{"A_01"}));
    EXPECT_EQ(source.row("A_01").value("Caption"), FieldValue("Red"));
    source.selectKeyColumn("Name");
    EXPECT_EQ(source.rowKeys(), (QStringList{"B_01"}));
}

TEST(CsvDataSource, EquivalentKeysAreOneRow)
{
    CsvFiles files;
    CSVDataSource source;
    ASSERT_TRUE(source
                    .loadCSV(files.write(
                        QStringLiteral("Shot,Caption\nCaf\u00e9,one\nCafe\u0301,two\n").toUtf8()))
                    .has_value());
    source.selectKeyColumn("Shot");
    // The key keeps the text it was first stored under; the later record's row wins.
    EXPECT_EQ(source.rowKeys(), (QStringList{QStringLiteral("Caf\u00e9")}));
    EXPECT_EQ(source.row(QStringLiteral("Caf\u00e9")).value("Caption"), FieldValue("two"));
}
