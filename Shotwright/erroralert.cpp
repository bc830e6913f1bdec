#include "erroralert.h"

#include <QApplication>
#include <QMessageBox>

namespace Shotwright {

const QString &genericErrorDescription()
{
    static const QString text = QStringLiteral("The operation couldn\u2019t be completed.");
    return text;
}

QMessageBox *makeErrorAlert(QWidget *parent, const QString &description,
                            const QString &informativeText, const QString &details)
{
    QString lead = description.trimmed();
    QString informative = informativeText.trimmed();
    // Errors of the lower layers start with the generic sentence and add their own after it.
    if (lead.startsWith(genericErrorDescription()))
        lead = lead.mid(genericErrorDescription().size()).trimmed();
    if (lead.isEmpty())
        lead = std::exchange(informative, QString());
    if (lead.isEmpty())
        lead = genericErrorDescription();
    if (!informative.isEmpty() && lead.contains(informative))
        informative.clear();

    auto *box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), lead,
                                QMessageBox::Ok, parent ? parent->window() : nullptr);
    box->setInformativeText(informative);
    if (!details.trimmed().isEmpty())
        box->setDetailedText(details);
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
