#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace WrightKit {

// The last path component of a URL ('/a/b.jpg' -> 'b.jpg'; a trailing slash is ignored).
QString lastPathComponent(const QUrl &url);
// The last path component without its last extension ('A_01.b.CR3' -> 'A_01.b'). A name
// without an extension, or one whose only dot leads it ('.hidden'), stays whole.
QString baseFileName(const QUrl &url);
QString removingLastExtension(const QString &name);

// Canonical composition. Keys and file names are compared in this form, since file names can
// arrive decomposed while the same text typed into a spreadsheet arrives composed.
QString nfc(const QString &text);

// Plain text order by Unicode code point (not by UTF-16 unit, not locale-aware).
bool codePointLess(QStringView a, QStringView b);

// The order used for keys and field names: code points of the composed forms, ties between
// canonically equivalent texts broken by their stored code points.
bool textLess(const QString &a, const QString &b);

} // namespace WrightKit
