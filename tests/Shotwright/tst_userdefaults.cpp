#include "Platform/log.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/userdefaults.h"
#include "printers.h"
#include "testenv.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Shotwright;

TEST(UserDefaults, RegisteredDefaultsNeverOverrideStoredValues)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        UserDefaults fresh(file);
        EXPECT_EQ(fresh.writeMethodValue(), 0); // nothing registered, nothing stored
        EXPECT_FALSE(fresh.includeBetaReleases());
        QStringList printed;
        Platform::setPrintSink([&](const QString &line) { printed << line; });
        fresh.registerDefaults();
        Platform::setPrintSink({});
        EXPECT_EQ(printed, QStringList{QStringLiteral(
                               "register() [\"includeBetaReleases\": true, \"writeMethodValue\": "
                               "1, \"warnOnHeaderMismatch\": true, \"presentDialogueOnSuccess\": "
                               "false]")});
        EXPECT_EQ(fresh.writeMethodValue(), 1);
        EXPECT_TRUE(fresh.includeBetaReleases());
        EXPECT_TRUE(fresh.warnOnHeaderMismatch());
        EXPECT_FALSE(fresh.presentDialogueOnSuccess());

        fresh.setWriteMethodValue(0);
        fresh.setIncludeBetaReleases(false);
    }
    // The next launch registers again; the user's choices stay.
    UserDefaults relaunched(file);
    relaunched.registerDefaults();
    EXPECT_EQ(relaunched.writeMethodValue(), 0);
    EXPECT_FALSE(relaunched.includeBetaReleases());
    EXPECT_TRUE(relaunched.warnOnHeaderMismatch());

    // A value outside the known methods is kept as it is; readers decide what it means.
    relaunched.setWriteMethodValue(7);
    UserDefaults again(file);
    again.registerDefaults();
    EXPECT_EQ(again.writeMethodValue(), 7);
}

TEST(UserDefaults, EachChangeIsSignalledOnce)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
    defaults.registerDefaults();
    QSignalSpy method(&defaults, &UserDefaults::writeMethodValueChanged);
    QSignalSpy beta(&defaults, &UserDefaults::includeBetaReleasesChanged);
    QSignalSpy any(&defaults, &UserDefaults::valueChanged);

    defaults.setWriteMethodValue(0);
    defaults.setWriteMethodValue(0); // unchanged: no report
    defaults.setWriteMethodValue(2);
    EXPECT_EQ(method.count(), 2);
    EXPECT_EQ(beta.count(), 0);
    EXPECT_EQ(any.count(), 2);
    // Storing the registered value explicitly changes nothing that can be read.
    defaults.setIncludeBetaReleases(true);
    EXPECT_EQ(beta.count(), 0);
    defaults.setProperty("includeBetaReleases", false);
    EXPECT_EQ(beta.count(), 1);
    EXPECT_FALSE(defaults.includeBetaReleases());
}

TEST(UserDefaults, ChangesByAnotherWriterAreSeen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    UserDefaults defaults(file);
    defaults.registerDefaults();
    QSignalSpy method(&defaults, &UserDefaults::writeMethodValueChanged);
    {
        // Another process (or a hand edit) writes the same file.
        QSettings other(file, QSettings::IniFormat);
        other.setValue(QStringLiteral("writeMethodValue"), 2);
        other.sync();
    }
    ASSERT_TRUE(TestEnv::waitFor([&] { return method.count() > 0; }, 5000));
    EXPECT_EQ(defaults.writeMethodValue(), 2);
    EXPECT_EQ(method.count(), 1);
}

TEST(AppInfo, FieldsFromTheInformationDictionary)
{
    struct Case
    {
        const char *name;
        QVariantMap info;
        QString description;
    };
    const Case cases[] = {
        {"complete",
         {{QStringLiteral("CFBundleName"), QStringLiteral("Shotwright")},
          {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")},
          {QStringLiteral("CFBundleVersion"), QStringLiteral("145")},
          {QStringLiteral("CFBundleIdentifier"), QStringLiteral("a.b")}},
         QStringLiteral("Shotwright 2.1 (145)")},
        {"no short version",
         {{QStringLiteral("CFBundleName"), QStringLiteral("Shotwright")},
          {QStringLiteral("CFBundleVersion"), QStringLiteral("145")}},
         QStringLiteral("Shotwright  (145)")},
        {"version as a number",
         {{QStringLiteral("CFBundleName"), QStringLiteral("Shotwright")},
          {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")},
          {QStringLiteral("CFBundleVersion"), 145}},
         QStringLiteral("Shotwright 2.1 ()")},
        {"no dictionary", {}, QStringLiteral("  ()")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AppInfo info(c.info);
        EXPECT_EQ(info.versionDescription(), c.description);
        EXPECT_EQ(info.footer(), QStringLiteral("\n\n-------\n") + c.description);
    }
}

TEST(AppInfo, BuiltInDictionaryHoldsNamesAndPlaceholderAddresses)
{
    const AppInfo info;
    EXPECT_EQ(info.name, QStringLiteral("Shotwright"));
    EXPECT_FALSE(info.shortVersion.isEmpty());
    EXPECT_FALSE(info.version.isEmpty());
    EXPECT_EQ(appName(), std::optional<QString>(info.name));
    EXPECT_EQ(appIdentifier(), std::optional<QString>(info.bundleID));
    EXPECT_EQ(infoString(QStringLiteral("CFBundleDocumentTypes")), std::nullopt); // not a text
    EXPECT_EQ(documentExtension(), QStringLiteral("shotwright"));
    for (const char *key : {websiteURLKey, makerWebsiteURLKey, onlineHelpURLKey}) {
        const QUrl url(infoString(QLatin1String(key)).value_or(QString()));
        EXPECT_TRUE(url.isValid()) << key;
        EXPECT_TRUE(url.host().endsWith(QStringLiteral(".invalid"))) << key;
    }
    EXPECT_EQ(QUrl(*infoString(QLatin1String(onlineHelpURLKey))).path(), QStringLiteral("/help/"));
}
