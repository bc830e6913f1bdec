#include "erroralert.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTextEdit>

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

namespace {

// Widens its alert through a spacer in the alert's layout: the alert sizes itself from its layout
// whenever its text is set, and fixes that size.
class TitleFitter : public QObject
{
public:
    explicit TitleFitter(QMessageBox *box)
        : QObject(box)
        , m_box(box)
    {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box &&
            (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    void fit()
    {
        auto *grid = qobject_cast<QGridLayout *>(m_box->layout());
        if (!grid || m_fitting)
            return;
        m_fitting = true;
        // The title bar adds " — " and the application's name, and holds an icon and its
        // buttons; window managers draw titles in a bold face.
        QString title = m_box->windowTitle();
        const QString name = QApplication::applicationDisplayName();
        if (!name.isEmpty() && !title.contains(name))
            title += QStringLiteral(" \u2014 ") + name;
        QFont font = QApplication::font();
        font.setBold(true);
        const int width = QFontMetrics(font).horizontalAdvance(title) + 140;
        QSpacerItem *spacer = nullptr;
        for (int i = 0; i < grid->count(); ++i) {
            if (grid->itemAt(i)->spacerItem() == m_spacer)
                spacer = m_spacer;
        }
        if (!spacer) {
            spacer = m_spacer = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
        }
        spacer->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        grid->invalidate();
        // Setting the text again makes a shown alert take its size anew.
        if (m_box->isVisible())
            m_box->setText(m_box->text());
        m_fitting = false;
    }

    QMessageBox *m_box;
    QSpacerItem *m_spacer = nullptr;
    bool m_fitting = false;
};

} // namespace

void fitAlertToTitle(QMessageBox *box)
{
    if (box && !box->property("fitsTitle").toBool()) {
        box->setProperty("fitsTitle", true);
        new TitleFitter(box);
    }
}

QMessageBox *makeErrorAlert(QWidget *parent, const QString &description,
                            const QString &informativeText, const QString &details)
{
    QString lead = description.trimmed();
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
    if (const QString shownDetails = details.trimmed(); !shownDetails.isEmpty()) {
        box->setDetailedText(shownDetails);
        // One path a line: a long path scrolls rather than breaking over lines.
        if (auto *text = box->findChild<QTextEdit *>())
            text->setLineWrapMode(QTextEdit::NoWrap);
    }
    fitAlertToTitle(box);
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
