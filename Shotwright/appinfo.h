#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace Shotwright {

// The application's own name and versions, from the information dictionary built into the
// binary (Info.json). Missing values, or values that are not texts, are empty texts.
struct AppInfo
{
    QString name;         // "CFBundleName"
    QString version;      // "CFBundleVersion", the build
    QString shortVersion; // "CFBundleShortVersionString", the marketing version
    QString bundleID;     // "CFBundleIdentifier"

    AppInfo(); // from the main bundle's information dictionary
    explicit AppInfo(const QVariantMap &infoDictionary);

    // "Shotwright 2.1 (145)"
    QString versionDescription() const;
    // Appended to feedback messages: two line feeds, "-------", a line feed, the description.
    QString footer() const;
};

// The main bundle's information dictionary (the Info.json resource), read once; empty when the
// resource is missing or unreadable.
const QVariantMap &mainInfoDictionary();

// A text value of an information dictionary; none when the key is absent or not a text.
std::optional<QString> infoString(const QVariantMap &infoDictionary, const QString &key);
std::optional<QString> infoString(const QString &key); // of the main bundle
std::optional<QString> appIdentifier();
std::optional<QString> appName();

// The document type declared in the information dictionary: its name and package extension.
QString documentTypeName();  // "Shotwright Mappings"
QString documentExtension(); // "shotwright"

// The web pages the Help menu opens; settings of the information dictionary.
inline constexpr const char *websiteURLKey = "ShotwrightWebsiteURL";
inline constexpr const char *makerWebsiteURLKey = "ShotwrightMakerWebsiteURL";
inline constexpr const char *onlineHelpURLKey = "ShotwrightOnlineHelpURL";

} // namespace Shotwright
