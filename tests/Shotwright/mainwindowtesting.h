#pragma once

// Readable failure output for Qt texts in the main-window tests.

#include <QString>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QUrl &url, std::ostream *os)
{
    *os << url.toString().toStdString();
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// A job on disk: a CSV file and a mapping document package that refers to it.
struct JobFixture
{
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    QString writeFile(const QString &name, const QByteArray &contents) const
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(contents);
        return file;
    }

    // A package holding `mappings` ({keyName, destTag} pairs with no mappers) and, when
    // `csvFile` is not empty, a "csv.json" keyed by `keyColumn`.
    QString writePackage(const QString &name, const QList<QPair<QString, QString>> &mappings,
                         const QString &csvFile, const QStringList &headers,
                         const QString &keyColumn, const QString &datasource = "csvsource",
                         int matchStyle = 2) const
    {
        QJsonArray rows;
        for (const auto &mapping : mappings) {
            rows.append(QJsonObject{{"keyName", mapping.first},
                                    {"destTag", mapping.second},
                                    {"actions", QJsonObject{{"mappers", QJsonArray()}}}});
        }
        const QJsonObject doc{
            {"version", 2}, {"mappings", rows}, {"isEditable", true}, {"datasource", datasource}};
        const QString package = path(name);
        QDir().mkpath(package + "/datasource");
        writeFile(name + "/mapping.json", QJsonDocument(doc).toJson());
        if (!csvFile.isEmpty()) {
            QJsonObject csv{{"keyNames", QJsonArray::fromStringList(headers)},
                            {"selectedMatchStyle", matchStyle},
                            {"currentURL", csvFile}};
            if (!keyColumn.isEmpty())
                csv.insert("selectedHeader", keyColumn);
            writeFile(name + "/datasource/csv.json", QJsonDocument(csv).toJson());
        }
        return package;
    }
};
