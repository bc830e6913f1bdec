#include "tagtraits_p.h"

#include "ExifBridge/exiftag.h"
#include "Platform/log.h"

#include <QRegularExpression>
#include <QSet>

namespace ExifBridge::detail {

namespace {

QStringList groupsOf(const QString &key, QString *tag)
{
    QStringList parts = key.split(QLatin1Char(':'));
    *tag = parts.takeLast();
    // A family number may precede a group name ("1IPTC").
    for (QString &group : parts) {
        qsizetype digits = 0;
        while (digits < group.size() && group[digits].isDigit())
            ++digits;
        group = group.mid(digits);
    }
    return parts;
}

// exiftool's option words, as its own documentation and command-line parser spell them (it
// compares them without regard to case, some with a number or a suffix after the name).
bool isOptionWord(const QString &word)
{
    static const QRegularExpression options(
        QStringLiteral(
            "^(?:"
            "list(?:[wfrdx]|wf|g\\d*)?|list_dir|listitem|ver|"
            "(?:all|add)?tagsfromfile|a|duplicates|api|args|argformat|b|binary|c|coordformat|"
            "charset|config|csv|csvdelim|d|dateformat|decimal|delete_original|e|composite|"
            "escapehtml|ec|escapec|ex|escapexml|echo\\d*|(?:ee|extractembedded)\\d*|efile\\d*|"
            "ext|extension|f|forceprint|f[-+]?\\d*|fixbase[-+]?\\d*|fast\\d*|fileorder\\d*|"
            "globaltimeshift|g(?:roupheadings|roupnames)?[\\d:]*|geotag|h|htmlformat|hex|"
            "htmldump[-+]?\\d*|i|ignore|if\\d*|j|json|k|pause|l|long|latin|lang|m|"
            "ignoreminorerrors|n|printconv|nop|o|out|overwrite_original|"
            "overwrite_original_in_place|p|printformat|php|preserve|password|"
            "progress\\d*(?::.*)?|q|quiet|r|recurse|require|restore_original|veryshort|"
            "s(?:hort)?\\d*|scanforxmp|sep|separator|sort|srcfile|stay_open|struct|t|tab|table|"
            "u|unknown2?|use|userparam|v(?:erbose)?\\d*|w|textout|tagout|wext|tagoutext|wm|"
            "writemode|x|exclude|xmlformat|z|zip|execute\\d*|common_args|validate|diff|all"
            ")$"),
        QRegularExpression::CaseInsensitiveOption);
    return options.match(word).hasMatch();
}

} // namespace

QString codedCharacterSetTag()
{
    return QStringLiteral("IPTC:CodedCharacterSet");
}

bool isIptcTag(const QString &key)
{
    QString tag;
    const QStringList groups = groupsOf(key, &tag);
    for (const QString &group : groups) {
        if (group.compare(QLatin1String("IPTC"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// What an XMP sidecar can hold: XMP tags ("XMP", "XMP-dc", ...).
bool fitsSidecarFile(const QString &key)
{
    if (key == TagGroup::sourceFile.nameView())
        return true;
    QString tag;
    const QStringList groups = groupsOf(key, &tag);
    if (groups.isEmpty())
        return true; // exiftool picks the group; for a sidecar that is XMP
    for (const QString &group : groups) {
        if (!group.startsWith(QLatin1String("XMP"), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool isPlainTagName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'_' || u == u'-' || u == u':';
        if (!ok)
            return false;
    }
    // "-name" must read as a tag: no leading hyphen or colon, and a first part that is not
    // one of exiftool's options ("-w", "-if", "-progress:TITLE", ...).
    if (name[0] == u'-' || name[0] == u':')
        return false;
    return !isOptionWord(name) && !isOptionWord(name.section(QLatin1Char(':'), 0, 0));
}

bool changesFileSystem(const QString &key)
{
    QString tag;
    const QStringList groups = groupsOf(key, &tag);
    for (const QString &group : groups) {
        if (group.compare(QLatin1String("File"), Qt::CaseInsensitive) == 0 ||
            group.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (tag.endsWith(QLatin1Char('#')))
        tag.chop(1);
    // Without a group exiftool still routes these to the file itself: its name, links,
    // permissions, owner and dates, or its extended attributes.
    for (const char *pseudo : {"SymLink", "HardLink", "TestName", "FileName", "Directory",
                               "FilePermissions", "FileModifyDate", "FileCreateDate", "FileUserID",
                               "FileGroupID", "FileAttributes", "ZoneIdentifier"}) {
        if (tag.compare(QLatin1String(pseudo), Qt::CaseInsensitive) == 0)
            return true;
    }
    return tag.startsWith(QLatin1String("MDItem"), Qt::CaseInsensitive) ||
           tag.startsWith(QLatin1String("XAttr"), Qt::CaseInsensitive);
}

const KeyTraits::Traits &KeyTraits::of(const QString &key)
{
    auto it = m_known.find(key);
    if (it == m_known.end())
        it = m_known.insert(key, {changesFileSystem(key), isIptcTag(key), fitsSidecarFile(key)});
    return it.value();
}

qsizetype announceUnfitKeys(const QStringList &unfitKeys)
{
    if (unfitKeys.isEmpty())
        return 0;
    const QSet<QString> notWrittenTags(unfitKeys.cbegin(), unfitKeys.cend());
    QStringList names(notWrittenTags.cbegin(), notWrittenTags.cend());
    names.sort();
    Platform::printLine(QStringLiteral("XMP sidecar files cannot hold these tags, which are "
                                       "not written: ") +
                        names.join(QStringLiteral(", ")));
    return unfitKeys.size();
}

QString sidecarPath(const QString &imagePath)
{
    const qsizetype slash = imagePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = imagePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot > slash ? dot : imagePath.size();
    return imagePath.left(end) + QStringLiteral(".xmp");
}

} // namespace ExifBridge::detail
