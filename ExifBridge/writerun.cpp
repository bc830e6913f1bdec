#include "writerun_p.h"

#include "ExifBridge/imagefilechecks_p.h"
#include "ExifBridge/tagtraits_p.h"
#include "Platform/log.h"
#include "Platform/text.h"

#include <vector>

namespace ExifBridge::detail {

MetadataManager::WriteOutcome runOutcome(const ExifTool::Result &result,
                                         const QList<WriteTarget> &targets,
                                         const QString &successText, bool sidecar, bool verbose)
{
    QByteArray out, err;
    int status = 0;
    if (result) {
        out = result->response;
        err = result->standardError;
    } else {
        const ExiftoolError &e = result.error();
        // A status other than 0 still leaves exiftool's word on every file; a signal, a
        // missing or unstartable exiftool leave none.
        if (e.kind() != ExiftoolError::Kind::responseNotZero || e.endedBySignal())
            return std::unexpected(MetadataError(e));
        out = e.standardOutput();
        err = e.standardError();
        status = e.exitStatus();
    }
    std::optional<WriteReport> report =
        parseWriteRun(out, err, status, targets, successText, sidecar);
    if (!report)
        return std::unexpected(MetadataError(result.error()));
    // Shown as they came, lossily where a complaint quotes bytes that are not UTF-8.
    for (const QString &line : QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Platform::printLine(line);
    if (verbose)
        Platform::printLine(Platform::decodeUtf8(out).value_or(QString()));
    return *report;
}

MetadataManager::WriteOutcome runWrite(const ExifTool &exiftool, const QStringList &options,
                                       const QList<WriteTarget> &targets, bool sidecar,
                                       const QString &successText, bool verbose)
{
    WriteReport report(successText, sidecar);
    const QList<WriteTarget> handed = setAsideUnwritable(targets, !sidecar, &report);
    if (handed.isEmpty() && !targets.isEmpty())
        return report;
    QStringList arguments = options;
    // exiftool names each file it goes through, and each one it leaves unchanged.
    arguments.append(QStringLiteral("-v0"));
    for (const WriteTarget &t : handed)
        arguments.append(t.imagePath);
    // One list runs on the calling thread.
    MetadataManager::WriteOutcome outcome =
        runOutcome(exiftool.runAll({arguments}).first(), handed, successText, sidecar, verbose);
    if (!outcome)
        return outcome;
    report.merge(*outcome);
    report.orderAs(targets);
    return report;
}

MetadataManager::WriteOutcome runShares(const ExifTool &exiftool, const QList<QStringList> &options,
                                        const QList<QList<WriteTarget>> &shares,
                                        const QList<WriteTarget> &targets, bool sidecar,
                                        const QString &successText, bool verbose)
{
    // Each share's images are looked at on the thread that then starts its process, so a
    // process starts as soon as its own images are checked. Each slot has one writer.
    std::vector<WriteReport> setAside(size_t(shares.size()), WriteReport(successText, sidecar));
    std::vector<QList<WriteTarget>> handed(size_t(shares.size()));
    const QList<std::optional<ExifTool::Result>> results =
        exiftool.runPrepared(shares.size(), [&](qsizetype share) -> std::optional<QStringList> {
            QList<WriteTarget> &kept = handed[size_t(share)];
            kept = setAsideUnwritable(shares[share], !sidecar, &setAside[size_t(share)]);
            if (kept.isEmpty())
                return std::nullopt;
            QStringList arguments = options[share];
            arguments.append(QStringLiteral("-v0"));
            for (const WriteTarget &t : std::as_const(kept))
                arguments.append(t.imagePath);
            return arguments;
        });

    WriteReport report(successText, sidecar);
    for (const WriteReport &part : setAside)
        report.merge(part);
    // A process that failed as a whole leaves its images unwritten; the others' reports stand.
    bool anyRun = false;
    bool anyReport = false;
    QList<std::pair<qsizetype, MetadataError>> failures;
    for (qsizetype run = 0; run < results.size(); ++run) {
        if (!results[run])
            continue;
        anyRun = true;
        MetadataManager::WriteOutcome outcome =
            runOutcome(*results[run], handed[size_t(run)], successText, sidecar, verbose);
        if (outcome) {
            report.merge(*outcome);
            anyReport = true;
        } else {
            failures.append({run, outcome.error()});
        }
    }
    if (anyRun && !anyReport)
        return std::unexpected(failures.first().second);
    for (const auto &[run, error] : std::as_const(failures)) {
        WriteReason reason;
        const std::optional<ExiftoolError> &e = error.exiftoolError();
        if (e && e->kind() == ExiftoolError::Kind::responseNotZero && e->endedBySignal())
            reason = {WriteReason::Kind::stoppedBySignal, QString::number(e->exitStatus())};
        else
            reason = exiftoolReason(error.failureReason()
                                        .value_or(error.description())
                                        .trimmed()
                                        .section(QLatin1Char('\n'), 0, 0));
        for (const WriteTarget &t : handed[size_t(run)])
            report.addNotWritten(t.imagePath, reason);
    }
    report.orderAs(targets);
    return report;
}

namespace {

// One run per share of the import file, each given "-json=" with its share's file, then
// `options`; the shares' own files go once their processes have run.
MetadataManager::WriteOutcome runShared(const ExifTool &exiftool, const ImportFile &importFile,
                                        const QStringList &options, const QString &successText,
                                        bool verbose)
{
    const QString json = QStringLiteral("-json=");
    const QList<WriteTarget> &targets = importFile.targets;
    // A single share holds every target.
    if (importFile.shares.size() <= 1) {
        const QString &file =
            importFile.shares.isEmpty() ? importFile.path : importFile.shares.first().file;
        return runWrite(exiftool, QStringList{json + file} + options, targets, importFile.sidecar,
                        successText, verbose);
    }
    QList<QStringList> shareOptions;
    QList<QList<WriteTarget>> shareTargets;
    for (const ImportFile::Share &share : importFile.shares) {
        shareOptions.append(QStringList{json + share.file} + options);
        QList<WriteTarget> part;
        part.reserve(share.indexes.size());
        for (const qsizetype i : share.indexes)
            part.append(targets[i]);
        shareTargets.append(std::move(part));
    }
    MetadataManager::WriteOutcome outcome = runShares(exiftool, shareOptions, shareTargets, targets,
                                                      importFile.sidecar, successText, verbose);
    importFile.removeShareFiles();
    return outcome;
}

} // namespace

MetadataManager::WriteOutcome runImportFile(const ExifTool &exiftool, const ImportFile &importFile,
                                            const QStringList &directOptions, bool verbose)
{
    if (!importFile.sidecar) {
        return runShared(exiftool, importFile, directOptions,
                         QStringLiteral("Finished writing images."), verbose);
    }
    // exiftool leaves out, without a word, every tag a sidecar cannot hold; say so.
    const qsizetype unfit = announceUnfitKeys(importFile.leftOutOfSidecars);
    MetadataManager::WriteOutcome outcome =
        runShared(exiftool, importFile, {QStringLiteral("-srcfile"), QStringLiteral("%d%f.xmp")},
                  QStringLiteral("Finished writing XMP sidecar files."), verbose);
    if (outcome)
        outcome->setSidecarUnfitValues(unfit);
    return outcome;
}

} // namespace ExifBridge::detail
