#pragma once

#include "Platform/log.h"
#include "Shotwright/documentpackage.h"
#include "Shotwright/filewrapper.h"
#include "WrightKit/filenamedatasource.h"

#include <optional>

class QComboBox;

namespace Shotwright {

class DataSourceDelegate;

// What the two data-source panels share: their settings file in the package, the matching
// style stored in it, and the pop-up that chooses that style.

// A panel's settings type names its file with `static constexpr const char *fileName`.
template<typename T>
concept PanelSettings = JsonEncodable<T> && JsonDecodable<T> && requires
{
    {
        T::fileName
        } -> std::convertible_to<const char *>;
};

// The settings as the file the package keeps them in.
template<PanelSettings T> FileWrapper panelSettingsFile(const T &settings)
{
    FileWrapper wrapper = regularFileWrapper(settings);
    wrapper.setPreferredFilename(QLatin1String(T::fileName));
    return wrapper;
}

// The settings from the document's data-source files. None when the file is not there, or
// when it cannot be read (the reason is printed): the panel then keeps what it has.
template<PanelSettings T> std::optional<T> loadPanelSettings(const FileWrapper::Children &files)
{
    const auto found = files.constFind(QLatin1String(T::fileName));
    if (found == files.cend())
        return std::nullopt;
    Decoded<T> decoded = decode<T>(*found);
    if (!decoded) {
        Platform::printLine(decoded.error().failureReason());
        return std::nullopt;
    }
    return std::move(*decoded);
}

// "selectedMatchStyle" of a panel's settings.
void encodeSelectedMatchStyle(QJsonObject &settings,
                              WrightKit::FileNameDataSource::MatchingStyle style);
// Required, and one of the styles' codes.
Decoded<WrightKit::FileNameDataSource::MatchingStyle>
decodeSelectedMatchStyle(const QJsonObject &settings, const QStringList &path);

// Titles of the matching styles, shown by both data-source panels.
QString matchingStyleTitle(WrightKit::FileNameDataSource::MatchingStyle style);
// Fills a pop-up with one item per style (its code as item data) and selects `selected`.
void fillMatchingStylePopUp(QComboBox *popUp,
                            WrightKit::FileNameDataSource::MatchingStyle selected);
// The style the pop-up shows; none when its item carries no style's code.
std::optional<WrightKit::FileNameDataSource::MatchingStyle>
selectedMatchingStyle(const QComboBox *popUp);

// Tells the panel's window that its data source changed: the window checks its images again
// and, seeing the post, stores the rows and the panel's settings (storing here as well would
// record every change twice in the document's undo history). New rows also rebuild the
// window's criteria first; with `removingMissingFields`, the mappings of fields the data source
// lacks are left out of them.
void postDataSourceChange(DataSourceDelegate *delegate, bool newRows = false,
                          bool removingMissingFields = false);

} // namespace Shotwright
