#pragma once

#include <QObject>
#include <QVariantMap>
#include <QWidget>

namespace Shotwright {

class ContactFormViewController;

// The window of the feedback form: titled and closable only, at least 480 by 400.
class FeedbackWindowController : public QWidget
{
    Q_OBJECT

public:
    explicit FeedbackWindowController(ContactFormViewController *contentViewController,
                                      QWidget *parent = nullptr);

    ContactFormViewController *contentViewController() const { return m_content; }
    // `sender` is what asked for the window; it changes nothing here.
    void showWindow(QObject *sender = nullptr);

private:
    ContactFormViewController *m_content;
};

// A new feedback window over the main bundle's information, or over another dictionary.
FeedbackWindowController *makeFeedbackWindowController();
FeedbackWindowController *makeFeedbackWindowController(const QVariantMap &infoDictionary);

// The one feedback window of the process, made on first use and kept: every opening shows the
// same form with what the user left in it.
FeedbackWindowController *feedbackWindowController();

// What the Send Feedback menu item talks to.
class ContactForm : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void sendFeedback(QObject *sender = nullptr);
};

} // namespace Shotwright
