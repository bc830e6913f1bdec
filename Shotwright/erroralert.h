#pragma once

#include "Platform/text.h"

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace Shotwright {

using Platform::genericErrorDescription;

// An alert grows with its text. A list of many lines shows its first few and a last line
// that points to the details, so the alert's buttons stay on the screen; lines are never
// broken, so the file names in them stay whole.
struct AlertLines
{
    QString text;           // the lines to show, joined
    bool shortened = false; // some were left out: the details should hold them all
};
inline constexpr qsizetype alertShownLines = 5;
AlertLines alertLines(const QStringList &lines);

// The alert of a failed command, window-modal on `parent`'s window (application-modal without
// one). It leads with what the error itself says: `description` is the error's own (empty
// where the error has only the generic text: the failure reason then leads, and the generic
// text only when there is nothing else); the informative text is left out when the lead
// already says it. `details` go behind the alert's "Show Details…" button. The alert deletes itself
// when closed; callers may give it a title and an object name.
QMessageBox *presentErrorAlert(QWidget *parent, const QString &description,
                               const QString &informativeText = QString(),
                               const QString &details = QString());

// The same alert, not yet shown and not deleted on close, for callers that run it themselves.
QMessageBox *makeErrorAlert(QWidget *parent, const QString &description,
                            const QString &informativeText = QString(),
                            const QString &details = QString());

// Keeps `box` wide enough for its whole title as the title bar shows it (with the application's
// name after it), whenever the title is set, before or after the box is shown.
void fitAlertToTitle(QMessageBox *box);

} // namespace Shotwright
