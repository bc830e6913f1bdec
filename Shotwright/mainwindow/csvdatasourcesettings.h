#pragma once

#include "Shotwright/documentpackage.h"
#include "WrightKit/filenamedatasource.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace Shotwright {

// The CSV panel's choices, stored as "csv.json" in the document's package. The file is kept
// as its absolute path.
struct CSVDatasourceSettings
{
    static constexpr const char *fileName = "csv.json";

    QStringList keyNames; // the headers of the file as last imported, in file order
    std::optional<QString> selectedHeader;
    WrightKit::FileNameDataSource::MatchingStyle selectedMatchStyle =
        WrightKit::FileNameDataSource::MatchingStyle::prefix;
    std::optional<QUrl> currentURL;

    // A file that no longer exists is left out, so the rest of the choices still reach the
    // package.
    QJsonObject toJson() const;
    // A stored file that can no longer be found is dropped; the other choices stay.
    static Decoded<CSVDatasourceSettings> fromJson(const QJsonValue &json,
                                                   const QStringList &path = {});

    bool operator==(const CSVDatasourceSettings &) const = default;
};

} // namespace Shotwright
