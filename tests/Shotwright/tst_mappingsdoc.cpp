#include "Platform/log.h"
#include "Shotwright/csvpanel/csvdatasourcesettings.h"
#include "Shotwright/documentpackage.h"
#include "Shotwright/imagepanel/imagedatasourcesettings.h"
#include "Shotwright/mappingsdoc.h"
#include "printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Shotwright;
using WrightKit::ArrayMapper;
using WrightKit::MetadataMapping;

namespace {

FileWrapper packageWith(const QByteArray &mappingJson)
{
    FileWrapper package = FileWrapper::directory();
    package.addFileWrapper(QStringLiteral("mapping.json"), FileWrapper::regularFile(mappingJson));
    return package;
}

// Captures the system-log lines written while it lives.
struct LogCapture
{
    QStringList lines;
    LogCapture()
    {
        Platform::setSystemLogSink([this](const QString &line) { lines << line; });
    }
    ~LogCapture() { Platform::setSystemLogSink({}); }
};

const QByteArray v1Row = R"({"key": "Caption", "mapping": {"destTag": "XMP:Description",
                             "conversionMode": 0, "arraySeperator": ""}})";
const QByteArray v2Row = R"({"keyName": "Caption", "destTag": "XMP:Description",
                             "actions": {"mappers": []}})";

QByteArray mappingFile(const QByteArray &versionMember, const QByteArray &row)
{
    QByteArray json = "{";
    if (!versionMember.isEmpty())
        json += "\"version\": " + versionMember + ", ";
    return json + "\"mappings\": [" + row + "], \"isEditable\": false}";
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// Which format a file is read as follows only from an integer "version": a missing or textual
// version means 1, every other integer means 2. Each row is tried with a file of each shape:
// exactly the shape of the chosen format reads.
TEST(DocumentMigrator, VersionDecidesTheFormat)
{
    struct Case
    {
        const char *version; // the "version" member as written, or empty for none
        qint64 logged;       // the version the log names
        bool asVersionOne;
    };
    const Case cases[] = {{"", 1, true},   {"1", 1, true},  {"\"2\"", 1, true}, {"2", 2, false},
                          {"0", 0, false}, {"3", 3, false}, {"-1", -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        for (const bool v1Shape : {true, false}) {
            LogCapture log;
            const auto read = DocumentMigrator().migrate(
                packageWith(mappingFile(c.version, v1Shape ? v1Row : v2Row)));
            ASSERT_FALSE(log.lines.isEmpty());
            EXPECT_EQ(log.lines.first(),
                      QStringLiteral("Attempting to decode document version '%1' from FileWrapper")
                          .arg(c.logged));
            EXPECT_EQ(read.has_value(), v1Shape == c.asVersionOne);
            if (read) {
                ASSERT_EQ(read->mappings.size(), 1);
                EXPECT_EQ(read->mappings[0].keyName(), QStringLiteral("Caption"));
                EXPECT_FALSE(read->isEditable);
                // A version-2 file keeps the version it held; an upgraded one says 2.
                EXPECT_EQ(read->version, c.asVersionOne ? 2 : c.logged);
            }
        }
    }
}

TEST(DocumentMigrator, MissingOrUnreadableMappingFile)
{
    struct Case
    {
        const char *name;
        FileWrapper package;
        QString debugDescription;
    };
    FileWrapper asFolder = FileWrapper::directory();
    asFolder.addFileWrapper(QStringLiteral("mapping.json"), FileWrapper::directory());
    FileWrapper asLink = FileWrapper::directory();
    asLink.addFileWrapper(QStringLiteral("mapping.json"),
                          FileWrapper::symbolicLink(QStringLiteral("/etc/passwd")));
    FileWrapper other = FileWrapper::directory();
    other.addFileWrapper(QStringLiteral("Mapping.json"), FileWrapper::regularFile("{}"));
    const QString notFound = QStringLiteral("File with name 'mapping.json' was not found");
    const QString nil = QStringLiteral("Regular file contents was nil");
    const Case cases[] = {
        {"empty package", FileWrapper::directory(), notFound},
        {"other names only", other, notFound},
        {"a plain file, not a package", FileWrapper::regularFile("{}"), notFound},
        {"mapping.json is a folder", asFolder, nil},
        {"mapping.json is a link", asLink, nil},
        {"not JSON", packageWith("{\"version\": 2,"),
         QStringLiteral("The given data was not valid JSON.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = DocumentMigrator().migrate(c.package);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind(), Platform::DecodingError::Kind::DataCorrupted);
        EXPECT_EQ(read.error().debugDescription(), c.debugDescription);
        EXPECT_TRUE(read.error().codingPath().isEmpty());
    }
}

TEST(DocumentMigrator, UpgradesVersionOneRowsInOrder)
{
    const QByteArray json = R"({"mappings": [
        {"key": "Keywords", "mapping": {"destTag": "XMP:Subject", "conversionMode": 1,
                                        "arraySeperator": ", "}},
        {"key": "Caption", "mapping": {"destTag": "XMP:Description", "conversionMode": 0,
                                       "arraySeperator": ";"}},
        {"key": "Title", "mapping": {"destTag": "XMP:Title", "conversionMode": 2,
                                     "arraySeperator": "|"}}],
        "isEditable": true, "datasource": "imagesource", "unknown": 1})";
    const auto read = DocumentMigrator().migrate(packageWith(json));
    ASSERT_TRUE(read.has_value()) << read.error().failureReason().toStdString();
    EXPECT_EQ(read->version, 2);
    EXPECT_EQ(read->datasource, std::optional<QString>(QStringLiteral("imagesource")));
    ASSERT_EQ(read->mappings.size(), 3);
    const MetadataMapping expected[] = {
        {QStringLiteral("Keywords"), QStringLiteral("XMP:Subject"), {ArrayMapper(", ")}},
        {QStringLiteral("Caption"), QStringLiteral("XMP:Description"), {}},
        {QStringLiteral("Title"), QStringLiteral("XMP:Title"), {}},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read->mappings[i], expected[i]) << i;
}

TEST(DocumentMigrator, MalformedFilesFailWithTheirError)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        Platform::DecodingError::Kind kind;
        QString debugDescription;
    };
    using Kind = Platform::DecodingError::Kind;
    const Case cases[] = {
        {"v1 without arraySeperator, mode 0",
         R"({"mappings": [{"key": "A", "mapping": {"destTag": "XMP:Title",
             "conversionMode": 0}}], "isEditable": true})",
         Kind::KeyNotFound, QStringLiteral("No value associated with key \"arraySeperator\".")},
        {"v1 with the separator spelled correctly",
         R"({"mappings": [{"key": "A", "mapping": {"destTag": "XMP:Title",
             "conversionMode": 1, "arraySeparator": ","}}], "isEditable": true})",
         Kind::KeyNotFound, QStringLiteral("No value associated with key \"arraySeperator\".")},
        {"v2 with an unknown mapper type",
         R"({"version": 2, "isEditable": true, "mappings": [{"keyName": "A",
             "destTag": "XMP:Title", "actions": {"mappers": [
             {"attributes": {}, "type": "regex"}]}}]})",
         Kind::DataCorrupted, QStringLiteral("Unknown type")},
        {"v2 without isEditable", R"({"version": 2, "mappings": []})", Kind::KeyNotFound,
         QStringLiteral("No value associated with key \"isEditable\".")},
        {"v2 with a numeric datasource",
         R"({"version": 2, "mappings": [], "isEditable": true, "datasource": 3})",
         Kind::TypeMismatch, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = DocumentMigrator().migrate(packageWith(c.json));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind(), c.kind);
        if (!c.debugDescription.isEmpty()) {
            EXPECT_EQ(read.error().debugDescription(), c.debugDescription);
        }
    }
    // The unknown type names where it sits.
    const auto unknown = DocumentMigrator().migrate(packageWith(cases[2].json));
    EXPECT_TRUE(unknown.error().codingPath().endsWith(QStringLiteral("type")));
    EXPECT_TRUE(unknown.error().codingPath().contains(QStringLiteral("mappings")));
}

TEST(MappingsDoc, NewDocumentSavesTheEmptyPackage)
{
    QTemporaryDir dir;
    MappingsDoc doc;
    EXPECT_TRUE(doc.currentCriteriaRows().isEmpty());
    EXPECT_TRUE(doc.isEditable());
    EXPECT_EQ(doc.datasource(), QStringLiteral("csvsource"));
    EXPECT_TRUE(doc.datasourceWrappers().isEmpty());
    EXPECT_FALSE(doc.isDocumentEdited());

    const QString path = dir.filePath(QStringLiteral("Job.shotwright"));
    ASSERT_TRUE(doc.saveToPath(path).has_value());
    EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("datasource"), QStringLiteral("mapping.json")}));
    EXPECT_TRUE(QDir(path + QStringLiteral("/datasource"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    const QJsonObject expected{{QStringLiteral("version"), 2},
                               {QStringLiteral("mappings"), QJsonArray()},
                               {QStringLiteral("isEditable"), true},
                               {QStringLiteral("datasource"), QStringLiteral("csvsource")}};
    EXPECT_EQ(readJson(path + QStringLiteral("/mapping.json")), expected);
    // Nothing is left beside the package.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Job.shotwright")});
}

TEST(MappingsDoc, VersionOnePackageOpensUneditedAndSavesAsVersionTwo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Old.shotwright"));
    ASSERT_TRUE(QDir().mkpath(path));
    {
        QFile file(path + QStringLiteral("/mapping.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"mappings": [{"key": "Keywords", "mapping": {"destTag": "XMP:Subject",
                      "conversionMode": 1, "arraySeperator": "/"}}], "isEditable": true})");
    }
    MappingsDoc doc;
    LogCapture log;
    ASSERT_TRUE(doc.readFromPath(path).has_value());
    EXPECT_FALSE(doc.isDocumentEdited());
    EXPECT_FALSE(doc.isReading());
    EXPECT_EQ(doc.datasource(), QStringLiteral("csvsource")); // absent keeps the default
    EXPECT_TRUE(doc.datasourceWrappers().isEmpty());          // no "datasource" folder
    EXPECT_EQ(log.lines.first(),
              QStringLiteral("Reading document of type 'Shotwright Mappings' from FileWrapper"));
    EXPECT_EQ(log.lines.last(), QStringLiteral("Finished reading from document"));
    // Reading never rewrites the file.
    EXPECT_FALSE(
        readJson(path + QStringLiteral("/mapping.json")).contains(QStringLiteral("version")));

    ASSERT_TRUE(doc.saveToPath(path).has_value());
    const QJsonObject saved = readJson(path + QStringLiteral("/mapping.json"));
    EXPECT_EQ(saved.value(QStringLiteral("version")).toInt(), 2);
    const QJsonObject row = saved.value(QStringLiteral("mappings")).toArray().at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("keyName")).toString(), QStringLiteral("Keywords"));
    EXPECT_EQ(row.value(QStringLiteral("destTag")).toString(), QStringLiteral("XMP:Subject"));
    const QJsonObject envelope = row.value(QStringLiteral("actions"))
                                     .toObject()
                                     .value(QStringLiteral("mappers"))
                                     .toArray()
                                     .at(0)
                                     .toObject();
    EXPECT_EQ(envelope.value(QStringLiteral("type")).toString(), QStringLiteral("array"));
    // A slash stays as it is in the text.
    QFile raw(path + QStringLiteral("/mapping.json"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("\\/"));

    MappingsDoc again;
    ASSERT_TRUE(again.readFromPath(path).has_value());
    EXPECT_EQ(again.currentCriteriaRows(), doc.currentCriteriaRows());
}

TEST(MappingsDoc, DatasourceSettingsRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Job.shotwright"));
    MappingsDoc doc;
    doc.setDatasource(QStringLiteral("imagesource"));
    doc.datasourceWrappers().insert(QStringLiteral("image.json"),
                                    FileWrapper::regularFile("{\"matchingStyle\": 2}"));
    ASSERT_TRUE(doc.saveToPath(path).has_value());

    MappingsDoc reopened;
    ASSERT_TRUE(reopened.readFromPath(path).has_value());
    EXPECT_EQ(reopened.datasource(), QStringLiteral("imagesource"));
    ASSERT_TRUE(reopened.datasourceWrappers().contains(QStringLiteral("image.json")));
    EXPECT_EQ(reopened.datasourceWrappers()
                  .value(QStringLiteral("image.json"))
                  .regularFileContents()
                  .value_or(QByteArray()),
              QByteArray("{\"matchingStyle\": 2}"));
    EXPECT_EQ(reopened.datasourceWrappers().value(QStringLiteral("image.json")).preferredFilename(),
              QStringLiteral("image.json"));
}

TEST(MappingsDoc, UndoAndRedoFollowTheEditedState)
{
    MappingsDoc doc;
    QSignalSpy rowsChanged(&doc, &MappingsDoc::currentCriteriaRowsChanged);
    QSignalSpy editableChanged(&doc, &MappingsDoc::isEditableChanged);
    LogCapture log;
    const QList<MetadataMapping> rows{
        {QStringLiteral("Title"), QStringLiteral("XMP:Title"), {}},
        {QStringLiteral("Keywords"), QStringLiteral("XMP:Subject"), {ArrayMapper(",")}}};

    doc.setCriteria(rows);
    EXPECT_EQ(doc.currentCriteriaRows(), rows);
    EXPECT_TRUE(doc.isDocumentEdited());
    EXPECT_EQ(rowsChanged.count(), 1);

    doc.toggleIsEditable();
    doc.toggleIsEditable();
    EXPECT_TRUE(doc.isEditable());
    EXPECT_EQ(editableChanged.count(), 2);
    EXPECT_EQ(log.lines.count(QStringLiteral("Toggling editable and registering undo")), 2);
    EXPECT_EQ(log.lines.count(QStringLiteral("Setting document criteria and registering undo")), 1);

    QUndoStack *undo = doc.undoManager();
    undo->undo();
    EXPECT_FALSE(doc.isEditable());
    undo->undo();
    EXPECT_TRUE(doc.isEditable());
    undo->undo();
    EXPECT_TRUE(doc.currentCriteriaRows().isEmpty());
    EXPECT_FALSE(doc.isDocumentEdited()); // back at the state it started from
    EXPECT_TRUE(undo->canRedo());

    undo->redo();
    EXPECT_EQ(doc.currentCriteriaRows(), rows);
    EXPECT_TRUE(doc.isDocumentEdited());
    EXPECT_EQ(rowsChanged.count(), 3);
}

TEST(MappingsDoc, ToggleDuringReadIsIgnoredAndFailedReadClearsReading)
{
    MappingsDoc doc;
    bool sawReading = false;
    QObject::connect(&doc, &MappingsDoc::currentCriteriaRowsChanged, &doc, [&] {
        sawReading = doc.isReading();
        doc.toggleIsEditable();
    });
    ASSERT_TRUE(
        doc.readFromFileWrapper(
               packageWith(R"({"version": 2, "mappings": [], "isEditable": true})"), doc.fileType())
            .has_value());
    EXPECT_TRUE(sawReading);
    EXPECT_TRUE(doc.isEditable());
    EXPECT_EQ(doc.undoManager()->count(), 0);
    EXPECT_FALSE(doc.isReading());

    const auto failed = doc.readFromFileWrapper(FileWrapper::directory(), doc.fileType());
    ASSERT_FALSE(failed.has_value());
    ASSERT_TRUE(failed.error().decodingError.has_value());
    EXPECT_EQ(failed.error().decodingError->debugDescription(),
              QStringLiteral("File with name 'mapping.json' was not found"));
    EXPECT_FALSE(doc.isReading());
    QObject::disconnect(&doc, &MappingsDoc::currentCriteriaRowsChanged, &doc, nullptr);
    doc.toggleIsEditable();
    EXPECT_FALSE(doc.isEditable());
}

TEST(MappingsDoc, FailedSaveLeavesTheOldPackageAndTheEditedState)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Job.shotwright"));
    MappingsDoc doc;
    doc.setCriteria({{QStringLiteral("Title"), QStringLiteral("XMP:Title"), {}}});
    ASSERT_TRUE(doc.saveToPath(path).has_value());
    const QByteArray before = [&] {
        QFile file(path + QStringLiteral("/mapping.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();

    // The save stops halfway: the new package is already begun beside the old one when the
    // settings file with an unusable name fails.
    doc.setCriteria({});
    doc.datasourceWrappers().insert(QStringLiteral("a/../../escape.json"),
                                    FileWrapper::regularFile("{}"));
    const auto saved = doc.saveToPath(path);
    ASSERT_FALSE(saved.has_value());
    EXPECT_FALSE(saved.error().description.isEmpty());
    EXPECT_TRUE(doc.isDocumentEdited());

    QFile file(path + QStringLiteral("/mapping.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Job.shotwright")});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escape.json"))));
}

TEST(MappingsDoc, RevertReadsTheSavedPackage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Job.shotwright"));
    MappingsDoc doc;
    const QList<MetadataMapping> saved{{QStringLiteral("Title"), QStringLiteral("XMP:Title"), {}}};
    doc.setCriteria(saved);
    ASSERT_TRUE(doc.saveToPath(path).has_value());
    doc.setCriteria({});
    doc.toggleIsEditable();
    ASSERT_TRUE(doc.revertToSaved().has_value());
    EXPECT_EQ(doc.currentCriteriaRows(), saved);
    EXPECT_TRUE(doc.isEditable());
    EXPECT_FALSE(doc.isDocumentEdited());
    EXPECT_FALSE(doc.undoManager()->canUndo());

    // A package that has become unreadable changes nothing.
    doc.setCriteria({});
    QFile::remove(path + QStringLiteral("/mapping.json"));
    EXPECT_FALSE(doc.revertToSaved().has_value());
    EXPECT_TRUE(doc.currentCriteriaRows().isEmpty());
    EXPECT_TRUE(doc.isDocumentEdited());
}

TEST(MappingsDoc, ExampleJobOpens)
{
    MappingsDoc doc;
    const auto read =
        doc.readFromPath(QStringLiteral(SHOTWRIGHT_SOURCE_DIR "/examples/Example.shotwright"));
    ASSERT_TRUE(read.has_value()) << read.error().failureReason.toStdString();
    ASSERT_EQ(doc.currentCriteriaRows().size(), 4);
    EXPECT_EQ(doc.currentCriteriaRows()[2].actions().mappers(),
              QList<WrightKit::ValueMapper>{ArrayMapper(QStringLiteral(", "))});
    EXPECT_FALSE(doc.isDocumentEdited());
}

// A package is a plain folder that users put their own files in; a save rewrites only the
// document's entries and keeps the rest, and cleans up what an interrupted save left beside it.
TEST(MappingsDoc, SaveKeepsTheUsersEntriesAndRemovesLeftovers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Job.shotwright"));
    MappingsDoc doc;
    doc.setCriteria({{QStringLiteral("Title"), QStringLiteral("XMP:Title"), {}}});
    ASSERT_TRUE(doc.saveToPath(path).has_value());

    QDir().mkpath(path + QStringLiteral("/Images/raw"));
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(bytes);
    };
    write(path + QStringLiteral("/notes.txt"), "call the client");
    write(path + QStringLiteral("/Images/raw/A_01.cr2"), QByteArray(4096, 'x'));
    ASSERT_TRUE(QFile::link(QStringLiteral("raw/A_01.cr2"), path + QStringLiteral("/Images/l")));
    // Killed half-way through earlier saves.
    const QString leftover = dir.filePath(QStringLiteral(".Job.shotwright.saving-a1B2c3"));
    QDir().mkpath(leftover + QStringLiteral("/Images"));
    write(dir.filePath(QStringLiteral(".Job.shotwright.old-Zz9Yy8")), "x");
    write(dir.filePath(QStringLiteral(".Other.shotwright.saving-a1B2c3")), "not ours");

    doc.setCriteria({});
    ASSERT_TRUE(doc.saveToPath(path).has_value());
    EXPECT_TRUE(readJson(path + QStringLiteral("/mapping.json"))
                    .value(QStringLiteral("mappings"))
                    .toArray()
                    .isEmpty());
    const auto contents = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    };
    const auto checkKept = [&](const QString &package) {
        EXPECT_EQ(contents(package + QStringLiteral("/notes.txt")), "call the client");
        EXPECT_EQ(contents(package + QStringLiteral("/Images/raw/A_01.cr2")),
                  QByteArray(4096, 'x'));
        EXPECT_EQ(QFileInfo(package + QStringLiteral("/Images/l")).symLinkTarget(),
                  QFileInfo(package + QStringLiteral("/Images/raw/A_01.cr2")).absoluteFilePath());
    };
    checkKept(path);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral(".Other.shotwright.saving-a1B2c3"),
                           QStringLiteral("Job.shotwright")}));

    // Save As takes them along as copies: the two packages share no file.
    const QString copy = dir.filePath(QStringLiteral("Copy.shotwright"));
    ASSERT_TRUE(doc.saveToPath(copy).has_value());
    checkKept(copy);
    checkKept(path);
    write(copy + QStringLiteral("/notes.txt"), "changed");
    EXPECT_EQ(contents(path + QStringLiteral("/notes.txt")), "call the client");
}

// Editors may save a UTF-8 byte-order mark; each stored file reads as it does without one.
TEST(DocumentPackage, ByteOrderMarkIsIgnored)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray mapping = mappingFile("2", v2Row);
    MappingsDoc doc;
    ASSERT_TRUE(doc.readFromFileWrapper(packageWith(bom + mapping), doc.fileType()).has_value());
    ASSERT_EQ(doc.currentCriteriaRows().size(), 1);
    EXPECT_FALSE(doc.isEditable());
    // The version probe reads through the mark too: a version-2 file is not taken for version 1.
    EXPECT_EQ(doc.currentCriteriaRows().first().keyName(), QStringLiteral("Caption"));

    const auto csv = decode<CSVDatasourceSettings>(FileWrapper::regularFile(
        bom + R"({"keyNames": ["Shot"], "selectedMatchStyle": 1, "selectedHeader": "Shot"})"));
    ASSERT_TRUE(csv.has_value()) << csv.error().failureReason().toStdString();
    EXPECT_EQ(csv->keyNames, QStringList{QStringLiteral("Shot")});
    EXPECT_EQ(csv->selectedMatchStyle, WrightKit::FileNameDataSource::MatchingStyle::equals);
    const auto image = decode<ImageDatasourceSettings>(
        FileWrapper::regularFile(bom + R"({"selectedMatchStyle": 4})"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->selectedMatchStyle, WrightKit::FileNameDataSource::MatchingStyle::suffix);
    // Only a leading mark: one inside the text is still no JSON.
    EXPECT_FALSE(sharedDecode("{}" + bom).has_value());
}
