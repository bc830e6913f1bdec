#include "contactform.h"

#include "Shotwright/appinfo.h"
#include "Shotwright/feedback/contactformviewcontroller.h"
#include "Shotwright/windowkeys.h"

#include <QVBoxLayout>

namespace Shotwright {

FeedbackWindowController::FeedbackWindowController(ContactFormViewController *contentViewController,
                                                   QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , m_content(contentViewController)
{
    // Without minimise and maximise buttons the window can be neither miniaturised nor made
    // full screen; a fixed size keeps it from being resized.
    setObjectName(QStringLiteral("feedbackWindow"));
    setWindowTitle(tr("Send Feedback"));
    // Escape is the form's Cancel, which asks before it drops what was typed.
    closeWithKeys(this, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    setFixedSize(sizeHint().expandedTo(QSize(480, 400)));
}

void FeedbackWindowController::showWindow(QObject *sender)
{
    Q_UNUSED(sender);
    show();
    raise();
    activateWindow();
}

FeedbackWindowController *makeFeedbackWindowController()
{
    return makeFeedbackWindowController(mainInfoDictionary());
}

FeedbackWindowController *makeFeedbackWindowController(const QVariantMap &infoDictionary)
{
    return new FeedbackWindowController(new ContactFormViewController(infoDictionary));
}

FeedbackWindowController *feedbackWindowController()
{
    static FeedbackWindowController *controller = makeFeedbackWindowController();
    return controller;
}

void ContactForm::sendFeedback(QObject *sender)
{
    feedbackWindowController()->showWindow(sender);
}

} // namespace Shotwright
