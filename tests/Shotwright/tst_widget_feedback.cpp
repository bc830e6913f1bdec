/*
 * Types into the feedback form, sends it and checks both the HTTP request and the alert that
 * follows. The server is an Endpoint on the loopback interface in the same thread, so requests
 * reach it while TestEnv::waitFor lets events run. A test passes its address as email-url in the
 * dictionary made by info(), and the Feedback fixture opens the window from that dictionary and
 * finds alerts by object name. The version strings in info() and in footer have to agree. Requests
 * go through one shared network manager, so teardown waits for its replies before the next test
 * starts.
 */
#include "Shotwright/documentcontroller.h"
#include "Shotwright/documentwindow.h"
#include "Shotwright/feedback/contactform.h"
#include "Shotwright/feedback/contactformviewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "logcapture.h"
#include "printers.h"
#include "testenv.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Shotwright;

namespace {

using Items = QList<std::pair<QString, QString>>;

// A feedback endpoint on the loopback interface that answers every request with one status.
class Endpoint : public QObject
{
public:
    explicit Endpoint(int status = 200)
        : m_status(status)
    {
        // Port 0 lets the system choose a free one, so runs side by side do not collide; address()
        // asks the server for the number.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QString address(const QString &pathAndMore = QStringLiteral("/email/app-feedback")) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + pathAndMore;
    }
    bool waitForRequest() const
    {
        // Recorded requests stay in `targets`, so this returns at once unless a test that sends
        // again clears the list first.
        return TestEnv::waitFor([this] { return !targets.isEmpty(); }, 10000);
    }
    // The request target of the first request: its path and its raw query.
    QString path() const { return QString::fromLatin1(targets.value(0).split('?').value(0)); }
    // Left encoded, because a test has to see how a "+" travelled. No "?" or no request gives an
    // empty query.
    QByteArray rawQuery() const
    {
        const QByteArray target = targets.value(0);
        const qsizetype question = target.indexOf('?');
        return question < 0 ? QByteArray() : target.mid(question + 1);
    }
    // The query as a form handler reads it: split at "&" and "=", then percent-decoded.
    Items queryItems() const
    {
        // Splitting comes before decoding: "Hello%26NOEMAIL%3Doff" stays one value, while the
        // other order would turn its "&" into a separator and add an item the form did not send.
        Items items;
        for (const QByteArray &pair : rawQuery().split('&')) {
            const qsizetype equals = pair.indexOf('=');
            items.append({QUrl::fromPercentEncoding(pair.left(equals)),
                          QUrl::fromPercentEncoding(pair.mid(equals + 1))});
        }
        return items;
    }

    QList<QByteArray> methods;
    QList<QByteArray> targets;

private:
    void serve(QTcpSocket *socket)
    {
        // Shared with the lambda below, so it lives as long as the connection needs it, and each
        // socket has its own.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The head can come in pieces. The blank line ends it, and a GET has no body, so
            // nothing more is awaited.
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            methods << requestLine.value(0);
            targets << requestLine.value(1);
            socket->write(QStringLiteral("HTTP/1.1 %1 Status\r\nContent-Length: 2\r\nConnection: "
                                         "close\r\n\r\nok")
                              .arg(m_status)
                              .toLatin1());
            // Closes after the queued bytes are sent; the disconnected signal then deletes the
            // socket.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    int m_status;
};

QVariantMap info(const QVariant &endpoint,
                 const QString &bundleID = QStringLiteral("invalid.shotwright.Shotwright"))
{
    QVariantMap map{{QStringLiteral("CFBundleName"), QStringLiteral("Shotwright")},
                    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("145")},
                    {QStringLiteral("CFBundleIdentifier"), bundleID}};
    // An invalid QVariant leaves the key out, which is another case than a key with an unusable
    // value such as 42.
    if (endpoint.isValid())
        map.insert(QStringLiteral("email-url"), endpoint);
    return map;
}

// Types text key by key; letters beyond ASCII arrive as the text of a key press, as from an
// input method.
void typeText(QWidget *widget, const QString &text)
{
    // Goes through UTF-16 units. "ü" and "ß" are one unit each; a character beyond the basic plane
    // would arrive in two halves.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(widget, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Made of the same name, version and build number that info() supplies, so the two change
// together.
const QString footer = QStringLiteral("\n\n-------\nShotwright 2.1 (145)");

class Feedback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Requests go straight to the loopback endpoint, never through a proxy.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void TearDown() override
    {
        // A request still in flight when the process ends outlives the application's objects.
        QNetworkAccessManager *manager = ContactFormViewController::sharedNetworkAccessManager();
        EXPECT_TRUE(TestEnv::waitFor(
            [manager] {
                // Replies are children of the manager. With none left all_of is true, so a test
                // that sent nothing does not wait.
                return std::ranges::all_of(manager->findChildren<QNetworkReply *>(),
                                           &QNetworkReply::isFinished);
            },
            10000));
    }

    ContactFormViewController *open(const QVariantMap &infoDictionary)
    {
        // Makes the new window, then destroys the former one with its form and alerts. Pointers
        // from an earlier open() are dead after this, and alert() cannot find a box of the
        // previous round.
        window.reset(makeFeedbackWindowController(infoDictionary));
        window->showWindow();
        return form();
    }
    ContactFormViewController *form() const { return window->contentViewController(); }
    QMessageBox *alert(const char *name) const
    {
        return window->findChild<QMessageBox *>(QLatin1String(name));
    }
    bool waitForAlert(const char *name) const
    {
        return TestEnv::waitFor([&] { return alert(name) && alert(name)->isVisible(); }, 10000);
    }
    void typeBody(const QString &text) { typeText(form()->bodyField(), text); }

    std::unique_ptr<FeedbackWindowController> window;
};

} // namespace

TEST_F(Feedback, TheFormStartsWithASubjectAndSendsOnlyWithABody)
{
    ContactFormViewController *f = open(info(QVariant()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Send Feedback"));
    EXPECT_GE(window->minimumWidth(), 480);
    EXPECT_GE(window->minimumHeight(), 400);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(f->subjectField()->text(), QStringLiteral("Shotwright Feedback"));
    EXPECT_EQ(f->versionString(), QStringLiteral("Shotwright 2.1 (145)"));
    EXPECT_EQ(f->findChild<QLabel *>(QStringLiteral("versionLabel"))->text(), f->versionString());
    EXPECT_FALSE(f->debugEmailButton()->isVisible());
    EXPECT_FALSE(f->debugEmailButton()->isChecked());

    // Counts changes, not keystrokes. Spaces and a line break leave it at 0, "x" makes it 1, and
    // the Backspace that removes "x" makes it 2 though white space remains.
    QSignalSpy canSend(f, &ContactFormViewController::formCanSendChanged);
    f->bodyField()->setFocus();
    typeBody(QStringLiteral("   "));
    QTest::keyClick(f->bodyField(), Qt::Key_Return);
    typeBody(QStringLiteral(" "));
    EXPECT_FALSE(f->formCanSend());
    EXPECT_FALSE(f->sendButton()->isEnabled());
    EXPECT_EQ(canSend.count(), 0);
    typeBody(QStringLiteral("x"));
    EXPECT_TRUE(f->formCanSend());
    EXPECT_TRUE(f->sendButton()->isEnabled());
    QTest::keyClick(f->bodyField(), Qt::Key_Backspace);
    EXPECT_FALSE(f->sendButton()->isEnabled());
    EXPECT_EQ(canSend.count(), 2);
}

TEST_F(Feedback, SendsTheFieldsAsQueryItemsOfOneGet)
{
    Endpoint endpoint;
    // The endpoint's own query and fragment give way to the form's.
    ContactFormViewController *f =
        open(info(endpoint.address(QStringLiteral("/email/app-feedback?NOEMAIL=off#top"))));
    // Delimiters, spaces, plus signs and line breaks in the fields stay inside their values.
    QTest::keyClicks(f->nameField(), QStringLiteral("Ann & Bob=1"));
    QTest::keyClicks(f->emailField(), QStringLiteral("ann+tag@example.invalid"));
    f->subjectField()->clear();
    QTest::keyClicks(f->subjectField(), QStringLiteral("50% off?#x"));
    typeBody(QStringLiteral("Hello&NOEMAIL=off"));
    QTest::keyClick(f->bodyField(), Qt::Key_Return);
    typeBody(QStringLiteral("Gr\u00FC\u00DFe a+b"));
    QTest::mouseClick(f->sendButton(), Qt::LeftButton);

    ASSERT_TRUE(endpoint.waitForRequest());
    EXPECT_EQ(endpoint.methods, QList<QByteArray>{"GET"});
    EXPECT_EQ(endpoint.path(), QStringLiteral("/email/app-feedback"));
    // The comparison covers order too. NOEMAIL is "on" despite the "off" in the endpoint's
    // address, and the same text inside the body stays part of BODY, followed by the footer.
    const Items expected = {
        {QStringLiteral("NAME"), QStringLiteral("Ann & Bob=1")},
        {QStringLiteral("FROM"), QStringLiteral("ann+tag@example.invalid")},
        {QStringLiteral("SUBJECT"), QStringLiteral("50% off?#x")},
        {QStringLiteral("BODY"), QStringLiteral("Hello&NOEMAIL=off\nGr\u00FC\u00DFe a+b") + footer},
        {QStringLiteral("NOEMAIL"), QStringLiteral("on")},
    };
    EXPECT_EQ(endpoint.queryItems(), expected);
    // Form handlers read "+" as a space, so a literal one must arrive encoded.
    EXPECT_FALSE(endpoint.rawQuery().contains('+'));
    EXPECT_FALSE(endpoint.rawQuery().contains(' '));

    // Success: the thank-you sheet, and the window closes when it ends, keeping the fields.
    ASSERT_TRUE(waitForAlert("feedbackSentAlert"));
    EXPECT_EQ(alert("feedbackSentAlert")->text(), QStringLiteral("Thank you for your feedback!"));
    EXPECT_EQ(window->findChild<QMessageBox *>(QStringLiteral("feedbackErrorAlert")), nullptr);
    QTest::mouseClick(alert("feedbackSentAlert")->button(QMessageBox::Ok), Qt::LeftButton);
    // The window is hidden, not destroyed, so `f` stays valid for the next check.
    EXPECT_TRUE(TestEnv::waitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_EQ(f->nameField()->text(), QStringLiteral("Ann & Bob=1"));
    EXPECT_EQ(endpoint.targets.size(), 1);
}

TEST_F(Feedback, EmptyFieldsFallBackToTheApplicationsNameAndAddress)
{
    Endpoint endpoint;
    ContactFormViewController *f = open(info(endpoint.address()));
    // Unlike name and address, an emptied subject has no fallback: the item is sent with an empty
    // value.
    f->subjectField()->clear();
    typeBody(QStringLiteral("Hi"));
    // A test message the maker's side mails on: no NOEMAIL item.
    f->debugEmailButton()->setChecked(true);
    QTest::mouseClick(f->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(endpoint.waitForRequest());
    // The sender comes from "invalid.shotwright.Shotwright": without its last part and turned
    // round it is shotwright.invalid, placed behind "feedback.". The missing NOEMAIL shows that
    // the checked debug button leaves the item out.
    const Items expected = {
        {QStringLiteral("NAME"), QStringLiteral("Shotwright Feedback")},
        {QStringLiteral("FROM"), QStringLiteral("shotwright@feedback.shotwright.invalid")},
        {QStringLiteral("SUBJECT"), QString()},
        {QStringLiteral("BODY"), QStringLiteral("Hi") + footer},
    };
    EXPECT_EQ(endpoint.queryItems(), expected);
}

TEST_F(Feedback, TheSenderAddressIsMadeFromTheBundleIdentifier)
{
    // The last part of the identifier is dropped and the rest reversed: com.maker.Shotwright gives
    // maker.com. Empty parts do not count, so .org..maker.app. is org, maker, app and gives
    // maker.org; a single part leaves nothing behind "feedback.".
    const std::pair<const char *, const char *> cases[] = {
        {"com.maker.Shotwright", "shotwright@feedback.maker.com"},
        {"Shotwright", "shotwright@feedback."},
        {"", "shotwright@feedback."},
        {".org..maker.app.", "shotwright@feedback.maker.org"},
    };
    for (const auto &[bundleID, address] : cases) {
        SCOPED_TRACE(bundleID);
        ContactFormViewController form(info(QVariant(), QLatin1String(bundleID)));
        EXPECT_EQ(form.senderAddress(), QLatin1String(address));
        QTest::keyClicks(form.emailField(), QStringLiteral("me@example.invalid"));
        EXPECT_EQ(form.senderAddress(), QStringLiteral("me@example.invalid"));
    }
}

TEST_F(Feedback, TheEndpointFallsBackToTheMakersSite)
{
    Endpoint endpoint;
    // The setting is absent in the first round and a number in the second; a number does not count
    // as an address, even though a QVariant could turn it into text.
    const QVariant endpoints[] = {QVariant(), QVariant(42)};
    for (const QVariant &setting : endpoints) {
        SCOPED_TRACE(setting.toString().toStdString());
        QVariantMap dictionary = info(setting);
        // The site's address ends in "/" and carries no path of its own, so the path checked below
        // must be added by the form.
        dictionary.insert(QStringLiteral("ShotwrightMakerWebsiteURL"),
                          endpoint.address(QStringLiteral("/")));
        ContactFormViewController *f = open(dictionary);
        typeBody(QStringLiteral("Hi"));
        // Drops the request of the round before, which would otherwise satisfy waitForRequest
        // before this one arrives.
        endpoint.targets.clear();
        QTest::mouseClick(f->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(endpoint.waitForRequest());
        EXPECT_EQ(endpoint.path(), QStringLiteral("/email/app-feedback"));
    }
    // The application's own setting is the maker's; its host is a placeholder.
    ContactFormViewController shipped;
    EXPECT_TRUE(QUrl(shipped.endpointAddress()).host().endsWith(QLatin1String(".invalid")));
    EXPECT_TRUE(shipped.endpointAddress().endsWith(QLatin1String("/email/app-feedback")));

    // An address that is no absolute URL sends nothing.
    for (const char *address : {"email/app-feedback", "http://[::1", ""}) {
        SCOPED_TRACE(address);
        ContactFormViewController form(info(QString::fromLatin1(address)));
        // info() does insert these strings, so the maker's site does not step in; a setting that
        // is present but unusable gives no components at all.
        EXPECT_FALSE(form.feedbackURLComponents().has_value());
    }
}

TEST_F(Feedback, FailuresArePresentedOnTheFormWhichKeepsItsContent)
{
    quint16 closedPort = 0;
    {
        // Listening and closing again yields a port that was free a moment ago, on which a
        // connection should be refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // The request gets through here and the status 500 alone makes it a failure; the second
    // address fails before any request is read.
    Endpoint failing(500);
    const QString addresses[] = {
        failing.address(),
        QStringLiteral("http://127.0.0.1:%1/email/app-feedback").arg(closedPort),
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        ContactFormViewController *f = open(info(address));
        typeBody(QStringLiteral("Still here"));
        QTest::mouseClick(f->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForAlert("feedbackErrorAlert"));
        EXPECT_EQ(alert("feedbackSentAlert"), nullptr);
        EXPECT_EQ(alert("feedbackErrorAlert")->parentWidget(), window.get());
        QTest::mouseClick(alert("feedbackErrorAlert")->button(QMessageBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(f->bodyField()->toPlainText(), QStringLiteral("Still here"));
        EXPECT_TRUE(f->sendButton()->isEnabled());
    }
    // The one request came from the first round; the other address does not reach this endpoint,
    // and a failure is not tried again on its own.
    EXPECT_EQ(failing.targets.size(), 1);
}

TEST_F(Feedback, CancelAsksOnlyWhenSomethingWasTyped)
{
    // Only the pre-filled subject: the window closes at once.
    ContactFormViewController *f = open(info(QVariant()));
    // Starts after the window was opened, so the list holds what cancelling logs and nothing
    // earlier.
    TestEnv::LogCapture log;
    QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log.logged(),
              QStringList{QStringLiteral("Form is empty. Dismissing feedback window")});

    window->showWindow();
    QTest::keyClicks(f->nameField(), QStringLiteral("Ann"));
    QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForAlert("confirmCancelAlert"));
    QMessageBox *question = alert("confirmCancelAlert");
    EXPECT_EQ(question->text(), QStringLiteral("Are you sure you want to cancel?"));
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Yes"));
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("noButton")),
                      Qt::LeftButton);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f->nameField()->text(), QStringLiteral("Ann"));

    QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForAlert("confirmCancelAlert"));
    QTest::mouseClick(
        alert("confirmCancelAlert")->findChild<QPushButton *>(QStringLiteral("yesButton")),
        Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // Nothing clears the form: it opens again as the user left it.
    window->showWindow();
    EXPECT_EQ(f->nameField()->text(), QStringLiteral("Ann"));
    // Still the one line from the empty form: cancelling after a confirmation logs nothing.
    EXPECT_EQ(log.logged().size(), 1);
}

// Runs without the Feedback fixture, because the menu opens the application's own window, built
// from its real info rather than from info().
TEST(FeedbackMenu, TheHelpMenuOpensTheOneFeedbackWindow)
{
    DocumentController &controller = DocumentController::shared();
    MappingsDoc *doc = controller.newDocument();
    auto *documentWindow = qobject_cast<DocumentWindow *>(doc->windowControllers().value(0));
    ASSERT_NE(documentWindow, nullptr);
    QAction *item = nullptr;
    for (QAction *action : documentWindow->helpMenu()->actions())
        if (action->objectName() == QLatin1String("sendFeedback"))
            item = action;
    ASSERT_NE(item, nullptr);
    item->trigger();
    FeedbackWindowController *shown = feedbackWindowController();
    EXPECT_TRUE(shown->isVisible());
    shown->close();
    item->trigger();
    // The same pointer after closing shows that the window was hidden and reused.
    EXPECT_EQ(feedbackWindowController(), shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->contentViewController()->versionString(), AppInfo().versionDescription());
    shown->close();
    // The controller is shared with other tests, so the document opened here must not stay.
    controller.closeAllDocuments();
}
