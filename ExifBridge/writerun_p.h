#pragma once

// Internal to ExifBridge: one write run of exiftool and the report judged from what it says,
// for the metadata reader and the batch writer alike. Not part of the library's interface.

#include "ExifBridge/metadatamanager.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ExifBridge::detail {

// The outcome of one exiftool write run over `targets`, image by image. exit status 0
// alone is not success, and exit status 1 does not mean that no image was written.
MetadataManager::WriteOutcome runOutcome(const ExifTool::Result &result,
                                         const QList<WriteTarget> &targets,
                                         const QString &successText, bool sidecar, bool verbose);
// One write: sets aside what exiftool cannot write, runs exiftool with `options` and the
// other images, and reports image by image. exiftool does not run when every image given
// was set aside.
MetadataManager::WriteOutcome runWrite(const ExifTool &exiftool, const QStringList &options,
                                       const QList<WriteTarget> &targets, bool sidecar,
                                       const QString &successText, bool verbose);
// One exiftool process per share, all at once; one report over all of them.
MetadataManager::WriteOutcome runShares(const ExifTool &exiftool, const QList<QStringList> &options,
                                        const QList<QList<WriteTarget>> &shares,
                                        const QList<WriteTarget> &targets, bool sidecar,
                                        const QString &successText, bool verbose);

// The write of an import file: one exiftool process per share, each given "-json=" with its
// share's file, then `directOptions` (a direct write) or the sidecar options, then its images;
// one report over all of them, in the targets' order, with the front end's success text. A
// sidecar write first says which tags a sidecar cannot hold, and counts them in the report.
// The shares' own files are removed once their processes have run.
MetadataManager::WriteOutcome runImportFile(const ExifTool &exiftool, const ImportFile &importFile,
                                            const QStringList &directOptions, bool verbose);

} // namespace ExifBridge::detail
