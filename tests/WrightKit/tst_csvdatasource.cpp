#include "WrightKit/csvdatasource.h"

#include "printers.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <unicode/ucnv.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        // What a spreadsheet's Macintosh export writes.
        {"CR alone ends rows in a text without line feeds",
         "Shot,Caption\rA_01,Red\rB_02,Blue\r",
         {"Shot", "Caption"},
         {{"A_01", "Red"}, {"B_02", "Blue"}},
         {}},
        {"quoted CRLF inside an LF file",
         "Shot,Caption\nA_01,\"two\r\nlines\"\nB_02,plain\n",
         {"Shot", "Caption"},
         {{"A_01", "two\r\nlines"}, {"B_02", "plain"}},
         {}},
        {"quoted LF and CRLF in a CRLF file",
         "Shot,Caption\r\nA_01,\"x\ny\"\r\nB_02,\"p\r\nq\"\r\n",
         {"Shot", "Caption"},
         {{"A_01", "x\ny"}, {"B_02", "p\r\nq"}},
         {}},
        {"quoted CR in a CR file",
         "Shot,Caption\rA_01,\"x\ry\"\r",
         {"Shot", "Caption"},
         {{"A_01", "x\ry"}},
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
        // Few ASCII characters, and valid UTF-8 byte for byte.
        {"UTF-16LE without mark, Cyrillic with few commas",
         encoded(QStringConverter::Utf16LE,
                 "Кадр,Подпись,Место,Фотограф\nIMG_0001,Красная площадь зимой,Москва,Иван Петров\n",
                 false),
         "Кадр,Подпись,Место,Фотограф\nIMG_0001,Красная площадь зимой,Москва,Иван Петров\n"},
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

// Lists as spreadsheets export them, each of which once read as mojibake without a word.
TEST(CsvDataSource, ReadsSpreadsheetExportsAsTypedOrSaysWhy)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;    // as it is read
        QString warning; // a part of the load's warning; empty: none
    };
    const QString korean =
        QStringLiteral("Shot,이름,장소\nIMG_0001,김민준,서울 경복궁\n"
                       "IMG_0002,이서연,부산 해운대\nIMG_0003,똠방각하,뷁 카페\n");
    const QString turkish = QStringLiteral(
        "Shot,Açıklama,Yer\nIMG_0001,“Galata Kulesi” – gece,İstanbul\n"
        "IMG_0002,Boğaziçi köprüsü,İstanbul\nIMG_0003,Kapadokya’da balonlar,Göreme\n");
    const QString french = QStringLiteral(
        "Shot,Légende,Lieu\nIMG_0001,Modèle en robe d'été,Château de Versailles\n"
        "IMG_0002,Café crème sur la terrasse,Montréal\nIMG_0003,Pâtisserie « Ladurée »,Paris\n"
        "IMG_0004,Forêt en hiver – brume,Vosges\n");
    const QString german =
        QStringLiteral("Shot,Beschreibung,Ort\nIMG_0001,Straßenbahn im Nebel,München\n"
                       "IMG_0002,Brücke über die Spree,Berlin\nIMG_0003,Bäckerei am Morgen,Köln\n"
                       "IMG_0004,Schloss Neuschwanstein,Füssen\n");
    const QString russian = QStringLiteral("Shot,Подпись\nIMG_0001,Плотина ГЭС РусГидро\n"
                                           "IMG_0002,Саяно-Шушенская ГЭС\n");
    const QString czech = QStringLiteral("Shot,Popis,Místo\nIMG_0001,Šťastná rodina,Brno\n"
                                         "IMG_0002,Žluté květy na louce,Český Krumlov\n");
    const QString shortCzech = QStringLiteral("Shot,Popis,Místo\nIMG_0001,Žluté květy,Brno\n"
                                              "IMG_0002,Šťastná rodina,Tábor\n");
    const QList<Case> cases = {
        {"EUC-KR",
         "Shot,\xc0\xcc\xb8\xa7,\xc0\xe5\xbc\xd2\r\nIMG_0001,\xb1\xe8\xb9\xce\xc1\xd8,"
         "\xbc\xad\xbf\xef \xb0\xe6\xba\xb9\xb1\xc3\r\n",
         QStringLiteral("Shot,이름,장소\r\nIMG_0001,김민준,서울 경복궁\r\n"),
         {}},
        {"CP949", inCodePage("windows-949", korean), korean, {}},
        {"UTF-8 with one windows-1252 byte",
         "Shot,Name\nIMG_1,J\xc3\xbcrgen\nIMG_2,Stra\xdf"
         "e\nIMG_3,\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\n",
         QStringLiteral("Shot,Name\nIMG_1,Jürgen\nIMG_2,Stra\uFFFDe\nIMG_3,Иван\n"),
         QStringLiteral("Line 3 holds bytes that are not UTF-8")},
        {"UTF-8 cut off inside its last character", "Shot,Name\nIMG_1,J\xc3\xbcrgen\nIMG_2,Zo\xc3",
         QStringLiteral("Shot,Name\nIMG_1,Jürgen\nIMG_2,Zo\uFFFD"),
         QStringLiteral("Line 3 holds bytes that are not UTF-8; they are shown as “\uFFFD”. The "
                        "file ends in the middle of a character: it may be cut off.")},
        {"UTF-8 with a byte-order mark and bad bytes on two lines",
         "\xEF\xBB\xBFShot,Name\nA,\xc3\xa9\xc3\xa9\nB,\xe9\nC,\xc3\xa8\nD,\xe8\n",
         QStringLiteral("Shot,Name\nA,éé\nB,\uFFFD\nC,è\nD,\uFFFD\n"),
         QStringLiteral("Lines 3 and 5 hold bytes that are not UTF-8")},
        {"windows-1254 with quotes and a dash", inCodePage("windows-1254", turkish), turkish, {}},
        {"Mac Roman", inCodePage("macintosh", french), french, {}},
        {"Mac Roman taken for ISO-8859-13", inCodePage("macintosh", german), german, {}},
        // Names that mix cases inside a word are no sign of a wrong guess.
        {"windows-1251 with a mixed-case name", inCodePage("windows-1251", russian), russian, {}},
        {"windows-1250 taken for ISO-8859-2", inCodePage("windows-1250", czech), czech, {}},
        // Read as windows-1250, "Žluté" would be "®luté": a symbol does not begin a word.
        {"short ISO-8859-2", inCodePage("ISO-8859-2", shortCzech), shortCzech, {}},
        // A Korean list is read in no Western code page; its one reading holds a C1 control.
        {"no clean reading", inCodePage("windows-949", korean) + "IMG_0004,\x80,x\n",
         korean + QStringLiteral("IMG_0004,\u0080,x\n"),
         QStringLiteral("The text encoding of the file could not be told for sure; it was read "
                        "as windows-949.")},
        {"stray NUL in small UTF-8",
         QByteArray("Shot,Caption\nIMG_1,hello world\0\n", 32),
         QString::fromUtf8("Shot,Caption\nIMG_1,hello world\0\n", 32),
         {}},
        {"NUL padding after UTF-8",
         QByteArray("Shot,Caption\nIMG_1,x\n\0\0\0\0\0\0\0", 28),
         QString::fromUtf8("Shot,Caption\nIMG_1,x\n\0\0\0\0\0\0\0", 28),
         {}},
    };
    CsvFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DecodedText> decoded = decodeTextReporting(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->text, c.text) << decoded->encoding.toStdString();
        if (c.warning.isEmpty())
            EXPECT_EQ(decoded->warning, QString());
        else
            EXPECT_TRUE(decoded->warning.contains(c.warning)) << decoded->warning.toStdString();

        // The load carries the warning to the panel.
        CSVDataSource source;
        const auto loaded = source.loadCSV(files.write(c.bytes));
        if (c.text.contains(QChar(0)))
            continue; // NUL padding makes a short last record
        ASSERT_TRUE(loaded.has_value()) << loaded.error().description().toStdString();
        EXPECT_EQ(source.loadWarning(), decoded->warning);
    }
}

// Valid UTF-8 with a NUL anywhere stays UTF-8; only text built as UTF-16 reads as UTF-16.
TEST(CsvDataSource, StrayNulsNeverMakeUtf8Wide)
{
    const QList<QByteArray> texts = {
        "Shot,Caption\nIMG_1,hello world\n",
        "Shot,Caption\nIMG_1,hello world",
        "Shot,Caption\nA_01,Red\nA_02,Blue\n",
        "Shot,Caption\r\nA_01,Caf\xc3\xa9\r\nA_02,Blue\r\nA_03,x\r\n",
        "Shot\nA\nB\nC",
    };
    int misread = 0;
    for (const QByteArray &text : texts) {
        for (qsizetype at = 0; at <= text.size(); ++at) {
            if (at < text.size() && (uchar(text[at]) & 0xC0) == 0x80)
                continue; // not inside a character
            for (const qsizetype nuls : {1, 2}) {
                QByteArray bytes = text;
                bytes.insert(at, QByteArray(nuls, '\0'));
                const std::optional<QString> decoded = decodeText(bytes);
                if (!decoded || *decoded != QString::fromUtf8(bytes)) {
                    ++misread;
                    ADD_FAILURE() << "misread with " << nuls << " NUL at " << at << " of "
                                  << text.toStdString();
                }
            }
        }
    }
    EXPECT_EQ(misread, 0);
}

// Every name the detector may answer is read: in ICU, under the name ICU gives it, or by
// the C library's iconv where ICU has no converter.
TEST(CsvDataSource, EveryDetectedEncodingNameDecodes)
{
    const QList<QByteArray> names = {
        "ASCII", "BIG5", "EUC-JP", "EUC-KR", "EUC-TW", "GB18030", "HZ-GB-2312", "IBM852", "IBM855",
        "IBM866", "ISO-2022-CN", "ISO-2022-JP", "ISO-2022-KR", "ISO-8859-1", "ISO-8859-2",
        "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8",
        "ISO-8859-9", "ISO-8859-10", "ISO-8859-11", "ISO-8859-13", "ISO-8859-15", "ISO-8859-16",
        "KOI8-R", "MAC-CENTRALEUROPE", "MAC-CYRILLIC", "SHIFT_JIS", "TIS-620", "UHC", "UTF-8",
        "VISCII", "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1255",
        "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258",
        // named by later versions of uchardet
        "GEORGIAN-ACADEMY", "GEORGIAN-PS", "CP737", "IBM862", "IBM865", "KOI8-U"};
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.constData());
        const std::optional<QString> text = decodeIn(name, "Shot,Caption\nA_01,Red\n");
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QStringLiteral("Shot,Caption\nA_01,Red\n"));
    }
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    const QList<Case> cases = {
        {"UHC", "\x8c\x63\xb9\xe6 \x94\xee", QStringLiteral("똠방 뷁")},
        {"ISO-8859-16", "Bra\xbaov", QStringLiteral("Brașov")},
        {"VISCII", "Vi\xaet Nam, \xd0\xe0 N\xc7ng", QStringLiteral("Việt Nam, Đà Nẵng")},
        {"GEORGIAN-PS", "\xc8\xc1\xc9\xcb\xc9\xd3\xc9", QStringLiteral("თბილისი")},
        {"GEORGIAN-ACADEMY", "\xc7\xc1\xc8\xca\xc8\xd1\xc8", QStringLiteral("თბილისი")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeIn(c.name, c.bytes), c.text);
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

    // A FIFO would block the load until a writer came: it is refused before it is opened.
    const QString fifo = files.path("x.csv");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto notRegular = source.loadCSV(QUrl::fromLocalFile(fifo));
    ASSERT_FALSE(notRegular.has_value());
    ASSERT_NE(notRegular.error().readError(), nullptr);
    EXPECT_EQ(notRegular.error().readError()->kind(), TextFileError::Kind::unreadable);
    EXPECT_EQ(notRegular.error().failureReason(), QStringLiteral("It is not a regular file."));
    const auto folder = source.loadCSV(QUrl::fromLocalFile(files.path(".")));
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().failureReason(), QStringLiteral("It is not a regular file."));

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
