#include "erroralert.h"

#include <QApplication>
#include <QMessageBox>

namespace Shotwright {

AlertLines alertLines(const QStringList &lines)
{
    if (lines.size() <= alertShownLines)
        return {lines.join(QLatin1Char('\n')), false};
    QStringList shown = lines.first(alertShownLines);
    shown.append(QApplication::translate("Shotwright::ErrorAlert", "and %1 more (see the details)")
                     .arg(lines.size() - alertShownLines));
    return {shown.join(QLatin1Char('\n')), true};
}

static QString withoutGenericLead(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(genericErrorDescription())
               ? trimmed.mid(genericErrorDescription().size()).trimmed()
               : trimmed;
}

QMessageBox *makeErrorAlert(QWidget *parent, const QString &description,
                            const QString &informativeText, const QString &details)
{
    // Errors of the lower layers start with the generic sentence and add their own after it.
    QString lead = withoutGenericLead(description);
    QString informative = informativeText.trimmed();
    if (lead.isEmpty())
        lead = std::exchange(informative, QString());
    if (lead.isEmpty())
        lead = genericErrorDescription();
    if (!informative.isEmpty() && lead.contains(informative))
        informative.clear();

    auto *box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), lead,
                                QMessageBox::Ok, parent ? parent->window() : nullptr);
    box->setInformativeText(informative);
    if (const QString shownDetails = withoutGenericLead(details); !shownDetails.isEmpty())
        box->setDetailedText(shownDetails);
    return box;
}

QMessageBox *presentErrorAlert(QWidget *parent, const QString &description,
                               const QString &informativeText, const QString &details)
{
    QMessageBox *box = makeErrorAlert(parent, description, informativeText, details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

} // namespace Shotwright
