// Building the records of a write: 20,000 images against a CSV of 50,000 rows with five
// mappings under the prefix style (target: under 1 s per build).
// With a subcommand the same binary serves bench/queue-overhead.sh:
//   --make-csv FILE N             a CSV with N rows keyed IMG_00000 ...
//   --make-import DIR CSV FILE    the import file the queue would write for the JPEGs of DIR
//   --queue-write DIR CSV [TIME [PEAK]]  writes the JPEGs of DIR through the direct queue;
//                                 with TIME, writes there the seconds from enqueue to
//                                 completion; with PEAK, the program's peak memory in MB
//   --make-shares DIR CSV PREFIX [P]  what each exiftool process of that write gets:
//                                 PREFIX.<n>.json (its import file) and PREFIX.<n>.args (its
//                                 images, one a line); prints how many processes; with P, as
//                                 if the queue ran P processes
//   --make-exiftool-csv IMPORT OUT  the same values as the import file, for exiftool's CSV
//                                 import (lists separated by ";")
#include "ExifBridge/exiftoolshares.h"
#include "ExifBridge/metadatareader.h"
#include "WrightKit/csvdatasource.h"
#include "WrightKit/imageprovider.h"
#include "WrightKit/metadataqueue.h"
#include "lib/benchshares.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>

using namespace WrightKit;

namespace {

const char mappingsJson[] = R"([
  {"keyName": "Caption", "destTag": "XMP:Description", "actions": {"mappers": []}},
  {"keyName": "Keywords", "destTag": "XMP:Subject",
   "actions": {"mappers": [{"attributes": {"delimiter": ";"}, "type": "array"}]}},
  {"keyName": "Date", "destTag": "XMP:DateCreated",
   "actions": {"mappers": [{"attributes": {"format": "dd.MM.yyyy"}, "type": "date"}]}},
  {"keyName": "Title", "destTag": "XMP:Title",
   "actions": {"mappers": [{"attributes": {"transformation": "uppercase"}, "type": "stringCase"}]}},
  {"keyName": "Credit", "destTag": "XMP:Credit", "actions": {"mappers": [{"attributes": {}, "type": "string"}]}}
])";

QList<MetadataMapping> mappings()
{
    QList<MetadataMapping> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(mappingsJson).array())
        out.append(*MetadataMapping::fromJson(v));
    return out;
}

bool writeCsv(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "Shot,Caption,Keywords,Date,Title,Credit,Notes\r\n";
    for (int i = 0; i < rows; ++i) {
        text += QStringLiteral("IMG_%1,\"Look %2, spring\",red;green;look %2,05.03.2021,look %2,"
                               "Studio,none\r\n")
                    .arg(i, 5, 10, QLatin1Char('0'))
                    .arg(i)
                    .toUtf8();
    }
    return file.write(text) == text.size();
}

std::unique_ptr<CSVDataSource> loadSource(const QString &csv)
{
    auto source = std::make_unique<CSVDataSource>();
    if (!source->loadCSV(QUrl::fromLocalFile(csv)))
        return nullptr;
    source->selectKeyColumn(QStringLiteral("Shot"));
    source->setMatchingStyle(FileNameDataSource::MatchingStyle::prefix);
    return source;
}

QList<QUrl> jpegsIn(const QString &dir)
{
    QList<QUrl> urls;
    for (const QString &name : QDir(dir).entryList({"*.jpg"}, QDir::Files, QDir::Name))
        urls.append(QUrl::fromLocalFile(dir + '/' + name));
    return urls;
}

void BM_MappedImages(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("shots.csv");
    writeCsv(csv, 50000);
    const auto source = loadSource(csv);
    QList<QUrl> images;
    for (int i = 0; i < 20000; ++i) {
        images.append(QUrl::fromLocalFile(QStringLiteral("/Volumes/Shoot/IMG_%1_%2.CR3")
                                              .arg(i * 2, 5, 10, QLatin1Char('0'))
                                              .arg(i % 3)));
    }
    const ListImageProvider provider(images);
    const QList<MetadataMapping> rules = mappings();
    qsizetype built = 0;
    for (auto _ : state) {
        const QList<ExifImagePtr> records = MetadataQueue::mappedImages(*source, provider, rules);
        built = records.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = double(built);
}
BENCHMARK(BM_MappedImages)->Unit(benchmark::kMillisecond);

QByteArray csvField(const QJsonValue &value)
{
    QString text;
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items.append(item.toVariant().toString());
        text = items.join(';');
    } else {
        text = value.toVariant().toString();
    }
    return '"' + text.toUtf8().replace('"', "\"\"") + '"';
}

int makeExiftoolCsv(const QString &importFile, const QString &target)
{
    QFile in(importFile);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QJsonArray objects = QJsonDocument::fromJson(in.readAll()).array();
    QStringList columns;
    for (const QJsonValue &object : objects) {
        for (const QString &key : object.toObject().keys()) {
            if (key != "SourceFile" && !columns.contains(key))
                columns.append(key);
        }
    }
    columns.sort();
    columns.prepend("SourceFile");
    QByteArray text = columns.join(',').toUtf8() + '\n';
    for (const QJsonValue &value : objects) {
        const QJsonObject object = value.toObject();
        QByteArrayList fields;
        for (const QString &column : std::as_const(columns))
            fields.append(object.contains(column) ? csvField(object[column]) : QByteArray());
        text += fields.join(',') + '\n';
    }
    QFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() ? 0 : 1;
}

int subcommand(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray command(argv[1]);
    if (command == "--make-csv" && argc == 4)
        return writeCsv(QString::fromLocal8Bit(argv[2]), atoi(argv[3])) ? 0 : 1;
    if (command == "--make-exiftool-csv" && argc == 4)
        return makeExiftoolCsv(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc < 4)
        return 2;
    const auto source = loadSource(QString::fromLocal8Bit(argv[3]));
    if (!source)
        return 1;
    const ListImageProvider provider(jpegsIn(QString::fromLocal8Bit(argv[2])));
    if (command == "--make-import" && argc == 5) {
        ExifBridge::MetadataReader reader;
        reader.addImages(MetadataQueue::mappedImages(*source, provider, mappings()));
        return reader.writeImportFile(QString::fromLocal8Bit(argv[4]), false) ? 0 : 1;
    }
    if (command == "--make-shares" && (argc == 5 || argc == 6)) {
        if (argc == 6)
            ExifBridge::ExiftoolShares::setForTesting(atoi(argv[5]), 0);
        return writeBenchShares(MetadataQueue::mappedImages(*source, provider, mappings()),
                                QString::fromLocal8Bit(argv[4]));
    }
    if (command == "--queue-write" && argc >= 4 && argc <= 6) {
        MetadataQueue queue(MetadataQueue::WriteMethod::direct, true, 60.0);
        const QList<MetadataMapping> rules = mappings();
        int status = 1;
        QElapsedTimer elapsed;
        elapsed.start();
        queue.enqueueFromSource(provider, *source, rules);
        queue.writeQueue([&](MetadataQueue::Outcome outcome) {
            if (!outcome)
                std::fprintf(stderr, "%s\n", qPrintable(outcome.error().description()));
            else
                for (const ExifBridge::WriteReport::NotWritten &n : outcome->notWritten())
                    std::fprintf(stderr, "%s\n", qPrintable(n.imagePath));
            status = outcome && outcome->isComplete() ? 0 : 1;
            app.quit();
        });
        app.exec();
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        auto writeFigure = [](const char *path, double figure) {
            QFile file(QString::fromLocal8Bit(path));
            const QByteArray text = QByteArray::number(figure) + '\n';
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        if (argc >= 5 && !writeFigure(argv[4], seconds))
            return 1;
        // The program's own peak: its exiftool children are counted apart.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        if (argc == 6 && !writeFigure(argv[5], double(usage.ru_maxrss) / 1024.0))
            return 1;
        return status;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]).startsWith("--") &&
        !QByteArray(argv[1]).startsWith("--benchmark"))
        return subcommand(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
