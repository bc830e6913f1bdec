// Building and writing the JSON import file for 10,000 records (time and peak memory).
// With a subcommand the same binary serves bench/exiftool-overhead.sh:
//   --make-jpegs DIR N        writes N small JPEGs into DIR
//   --make-import DIR FILE    writes the import file for the JPEGs of DIR to FILE
//   --write DIR               writes the JPEGs of DIR through MetadataReader
//   --read DIR                reads the metadata of the JPEGs of DIR through MetadataReader, as
//                             the image data source's import does
//   --make-shares DIR PREFIX  what each exiftool process of that write gets: PREFIX.<n>.json
//                             (its import file) and PREFIX.<n>.args (its images, one a line);
//                             prints how many processes
#include "ExifBridge/exiftoolshares.h"
#include "ExifBridge/metadatareader.h"
#include "Platform/paths.h"
#include "lib/benchshares.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>

using namespace ExifBridge;

namespace {

const char tinyJpeg[] =
    "/9j/4AAQSkZJRgABAQEAZABkAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIx"
    "wcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIy"
    "MjIyMjIyMjIyMjIyMjIyMjIyMjIyMjL/wAARCAAQABADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAw"
    "QFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkK"
    "FhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmq"
    "KjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEB"
    "AQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRob"
    "HBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOE"
    "hYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+P"
    "n6/9oADAMBAAIRAxEAPwDi6KKK+ZP3E//Z";

ExifImagePtr record(const QString &path, int i)
{
    auto image = ExifImage::create(QUrl::fromLocalFile(path));
    image->merge(
        {{"XMP:Title", FieldValue(QStringLiteral("Look %1, \"spring\" / Frühling").arg(i))},
         {"XMP:Description", FieldValue(QStringLiteral("A caption for shot %1").arg(i))},
         {"XMP:Subject", FieldValue(QStringList{"fashion", "spring", QString::number(i)})},
         {"XMP:Rating", FieldValue(qint64(i % 5))},
         {"EXIF:ExposureTime", FieldValue(0.004)},
         {"EXIF:DateTimeOriginal", FieldValue(QDateTime(QDate(2021, 3, 5), QTime(14, 7, i % 60)))},
         {"IPTC:City", FieldValue(QStringLiteral("Zürich"))}},
        true);
    return image;
}

QList<ExifImagePtr> recordsFor(const QString &dir)
{
    QList<ExifImagePtr> records;
    const QStringList names = QDir(dir).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    for (int i = 0; i < names.size(); ++i)
        records.append(record(dir + '/' + names[i], i));
    return records;
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_BuildAndWriteImportFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("ShotwrightMetadata.json");
    const int count = int(state.range(0));
    for (auto _ : state) {
        QList<ExifImagePtr> records;
        records.reserve(count);
        for (int i = 0; i < count; ++i)
            records.append(record(QStringLiteral("/Volumes/Shoot/Day 1/IMG_%1.CR3").arg(i), i));
        MetadataReader reader;
        reader.addImages(records);
        if (!reader.writeImportFile(target, state.range(1) != 0))
            state.SkipWithError("import file not written");
    }
    state.counters["peak_rss_MiB"] = double(peakRssKiB()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildAndWriteImportFile)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"records", "sidecar"})
    ->Unit(benchmark::kMillisecond);

int subcommand(int argc, char **argv)
{
    const QString command = QString::fromLocal8Bit(argv[1]);
    if (command == "--make-jpegs" && argc == 4) {
        const QByteArray jpeg = QByteArray::fromBase64(tinyJpeg);
        QDir().mkpath(argv[2]);
        for (int i = 0; i < atoi(argv[3]); ++i) {
            QFile f(QStringLiteral("%1/IMG_%2.jpg").arg(argv[2]).arg(i, 5, 10, QChar('0')));
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
                return 1;
        }
        return 0;
    }
    MetadataReader reader;
    reader.exiftool().setTrace({});
    if (command == "--make-import" && argc == 4) {
        reader.addImages(recordsFor(QString::fromLocal8Bit(argv[2])));
        return reader.writeImportFile(QString::fromLocal8Bit(argv[3]), false) ? 0 : 1;
    }
    if (command == "--make-shares" && argc == 4)
        return writeBenchShares(recordsFor(QString::fromLocal8Bit(argv[2])),
                                QString::fromLocal8Bit(argv[3]));
    if (command == "--read" && argc == 3) {
        QList<QUrl> urls;
        const QString dir = QString::fromLocal8Bit(argv[2]);
        for (const QString &name : QDir(dir).entryList({"*.jpg"}, QDir::Files, QDir::Name))
            urls.append(QUrl::fromLocalFile(dir + '/' + name));
        int status = 1;
        reader.readMetadata({}, urls, [&](MetadataManager::Outcome outcome) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(outcome ? *outcome : outcome.error().description()));
            status = outcome ? 0 : 1;
        });
        return status;
    }
    if (command == "--write" && argc == 3) {
        reader.addImages(recordsFor(QString::fromLocal8Bit(argv[2])));
        const QString importFile = Platform::importFilePath();
        // Made and written as the queue does, over the same shares as --make-shares gives.
        const auto made = reader.makeImportFile(importFile, false);
        if (!made)
            return 1;
        const MetadataManager::WriteOutcome outcome = reader.write(*made);
        if (!outcome)
            std::fprintf(stderr, "%s\n", qPrintable(outcome.error().description()));
        else
            for (const WriteReport::NotWritten &n : outcome->notWritten())
                std::fprintf(stderr, "%s\n", qPrintable(n.imagePath));
        return outcome && outcome->isComplete() ? 0 : 1;
    }
    std::fprintf(stderr, "unknown subcommand\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        const QByteArray first(argv[1]);
        if (first.startsWith("--make-") || first == "--write" || first == "--read")
            return subcommand(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
