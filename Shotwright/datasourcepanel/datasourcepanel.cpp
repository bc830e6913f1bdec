/*
 * Helpers for data source panels: they store a matching style in JSON and read it back, offer the
 * styles in a combo box, and report a panel's changes to its delegate. The combo box functions
 * form a pair, as one stores the integer value that the other converts back.
 */
#include "datasourcepanel.h"

#include "Shotwright/appnotifications.h"
#include "Shotwright/datasourcepanel/datasourcepresentable.h"

#include <QComboBox>

namespace Shotwright {

using WrightKit::FileNameDataSource;
using MatchingStyle = FileNameDataSource::MatchingStyle;

namespace {
const QString matchStyleKey = QStringLiteral("selectedMatchStyle");
}

void encodeSelectedMatchStyle(QJsonObject &settings, MatchingStyle style)
{
    settings.insert(matchStyleKey, FileNameDataSource::encodeMatchingStyle(style));
}

// Fails in two ways: the value cannot be fetched, and that error is passed on, or it is no known
// style, and the error's path then ends in the key.
Decoded<MatchingStyle> decodeSelectedMatchStyle(const QJsonObject &settings,
                                                const QStringList &path)
{
    const auto style = Platform::Json::value(settings, matchStyleKey, path);
    if (!style)
        return std::unexpected(style.error());
    const auto decoded = FileNameDataSource::decodeMatchingStyle(*style);
    if (!decoded)
        return std::unexpected(DecodingError::dataCorrupted(
            path + QStringList{matchStyleKey},
            QStringLiteral("Cannot initialize MatchingStyle from invalid value %1")
                .arg(style->isDouble() ? QString::number(style->toDouble())
                                       : style->toVariant().toString())));
    return *decoded;
}

QString matchingStyleTitle(MatchingStyle style)
{
    // Without a default case, compilers can warn when a new style has no title.
    switch (style) {
    case MatchingStyle::contains:
        return QStringLiteral("contains");
    case MatchingStyle::equals:
        return QStringLiteral("is equal to");
    case MatchingStyle::prefix:
        return QStringLiteral("begins with");
    case MatchingStyle::regex:
        return QStringLiteral("matches");
    case MatchingStyle::suffix:
        return QStringLiteral("ends with");
    }
    return QString();
}

void fillMatchingStylePopUp(QComboBox *popUp, MatchingStyle selected)
{
    popUp->clear();
    for (MatchingStyle style : FileNameDataSource::allMatchingStyles())
        popUp->addItem(matchingStyleTitle(style), int(style));
    // The entry is found by its title, so titles must stay distinct.
    popUp->setCurrentIndex(popUp->findText(matchingStyleTitle(selected), Qt::MatchExactly));
}

std::optional<MatchingStyle> selectedMatchingStyle(const QComboBox *popUp)
{
    bool ok = false;
    const int code = popUp->currentData().toInt(&ok);
    // An empty box has no current data, so the conversion fails and no style is returned.
    if (!ok)
        return std::nullopt;
    return FileNameDataSource::matchingStyleFromRawValue(code);
}

// removingMissingFields counts only together with newRows. Criteria are reloaded before the image
// status is updated, and the notification goes out last, after the delegate has caught up. Without
// a delegate nothing is posted.
void postDataSourceChange(DataSourceDelegate *delegate, bool newRows, bool removingMissingFields)
{
    if (!delegate)
        return;
    if (newRows && removingMissingFields)
        delegate->reloadCriteriaRemovingMissingFields();
    else if (newRows)
        delegate->reloadCriteria();
    delegate->updateImageStatus();
    AppNotifications::shared().postDataSourceChanged(delegate->notificationObject());
}

} // namespace Shotwright
