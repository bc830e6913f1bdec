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

    // The file is kept while it cannot be found (an unmounted disk, a renamed folder), so the
    // document reconnects when it is back; only choosing another file replaces it.
    QJsonObject toJson() const;
    // A stored path that is not absolute is no file of ours and is dropped.
    static Decoded<CSVDatasourceSettings> fromJson(const QJsonValue &json,
                                                   const QStringList &path = {});

    bool operator==(const CSVDatasourceSettings &) const = default;
};

} // namespace Shotwright
