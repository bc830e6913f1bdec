#pragma once

#include "ExifBridge/exiftoolshares.h"
#include "ExifBridge/metadatamanager.h"

#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

// What the reader's and the batch writer's tests share.
namespace MetadataTest {

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs an operation and returns its one outcome.
template<typename Outcome = ExifBridge::MetadataManager::Outcome, typename Operation>
Outcome outcomeOf(Operation &&operation)
{
    using ExifBridge::MetadataError;
    int calls = 0;
    std::optional<Outcome> out;
    operation([&](Outcome o) {
        ++calls;
        out = std::move(o);
    });
    EXPECT_EQ(calls, 1);
    return out.value_or(std::unexpected(MetadataError(MetadataError::Kind::fileError, "none")));
}

// The outcome of a write, image by image.
template<typename Operation>
ExifBridge::MetadataManager::WriteOutcome writeOutcomeOf(Operation &&op)
{
    return outcomeOf<ExifBridge::MetadataManager::WriteOutcome>(std::forward<Operation>(op));
}

// True for a write that wrote every image.
inline bool wroteAll(const ExifBridge::MetadataManager::WriteOutcome &o)
{
    return o && o->isComplete();
}

inline std::string reasonOf(const ExifBridge::MetadataManager::Outcome &o)
{
    return o ? o->toStdString() : o.error().failureReason().value_or("<none>").toStdString();
}

// The images a write left unwritten, each with its reason's kind and detail.
inline std::string reasonOf(const ExifBridge::MetadataManager::WriteOutcome &o)
{
    if (!o)
        return o.error().failureReason().value_or("<none>").toStdString();
    std::string out = o->successText().toStdString();
    for (const ExifBridge::WriteReport::NotWritten &n : o->notWritten())
        out += "\n" + n.imagePath.toStdString() + ": kind " + std::to_string(int(n.reason.kind)) +
               (n.reason.unchanged ? ", unchanged " : " ") + n.reason.detail.toStdString();
    return out;
}

// Reads the given tags (all when none) of one file back with the real exiftool.
inline QJsonObject readBack(const QString &path, const QStringList &tags = {})
{
    QStringList arguments{"-G", "-json", "-n"};
    for (const QString &t : tags)
        arguments.append('-' + t);
    arguments.append(path);
    return QJsonDocument::fromJson(TestEnv::runCommand(TestEnv::realExiftool(), arguments))
        .array()
        .at(0)
        .toObject();
}

// Splits even small sets over several exiftool processes while it lives.
struct SplitLow
{
    SplitLow(int processes, qsizetype minimumShare)
    {
        ExifBridge::ExiftoolShares::setForTesting(processes, minimumShare);
    }
    ~SplitLow() { ExifBridge::ExiftoolShares::setForTesting(0, 0); }
    SplitLow(const SplitLow &) = delete;
    SplitLow &operator=(const SplitLow &) = delete;
};

// A temporary folder whose images are made on first use.
class ImagesFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString image(const QString &name)
    {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(TestEnv::writeJpeg(path));
        }
        return path;
    }
};

} // namespace MetadataTest
