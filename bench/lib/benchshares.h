#pragma once

// Writes what each exiftool process of a split write gets, PREFIX.<n>.json and PREFIX.<n>.args
// (its image paths, one a line), so that the benchmark scripts can run bare exiftool on the same
// shares; prints the number of shares. Shared by the bench programs.

#include "ExifBridge/exifimage.h"
#include "ExifBridge/exiftoolshares.h"
#include "ExifBridge/metadatareader.h"

#include <QFile>

#include <cstdio>

inline int writeBenchShares(const QList<ExifBridge::ExifImagePtr> &records, const QString &prefix)
{
    QStringList paths;
    for (const ExifBridge::ExifImagePtr &record : records)
        paths.append(record->sourceFileURL()->toLocalFile());
    const QList<QList<qsizetype>> shares = ExifBridge::ExiftoolShares::split(paths);
    ExifBridge::ExiftoolShares::setForTesting(1, 0); // each share's file is written whole
    for (qsizetype share = 0; share < shares.size(); ++share) {
        ExifBridge::MetadataReader reader;
        reader.exiftool().setTrace({}); // only the count goes to standard output
        QByteArray list;
        for (const qsizetype i : shares[share]) {
            reader.addImages({records[i]});
            list += QFile::encodeName(paths[i]) + '\n';
        }
        const QString base = prefix + '.' + QString::number(share + 1);
        QFile args(base + ".args");
        if (!reader.writeImportFile(base + ".json", false) || !args.open(QIODevice::WriteOnly) ||
            args.write(list) != list.size())
            return 1;
    }
    std::printf("%d\n", int(shares.size()));
    return 0;
}
