#include "contactformviewcontroller.h"

#include "Platform/log.h"
#include "Shotwright/erroralert.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVBoxLayout>

namespace Shotwright {

namespace {

constexpr int requestTimeoutMs = 60 * 1000;

QString textOf(const QPointer<QLineEdit> &field)
{
    return field ? field->text() : QString();
}

// Keys and values are percent-encoded whole: everything but the unreserved characters, so that
// "&", "=", "+", "#" or a line break in a field stay part of its value.
QString encodedQuery(const QList<std::pair<QString, QString>> &items)
{
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(query);
}

} // namespace

ContactFormViewController::ContactFormViewController(QWidget *parent)
    : ContactFormViewController(mainInfoDictionary(), parent)
{
}

ContactFormViewController::ContactFormViewController(const QVariantMap &infoDictionary,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_infoDictionary(infoDictionary)
    , m_info(infoDictionary)
{
    setObjectName(QStringLiteral("contactForm"));
    auto *layout = new QVBoxLayout(this);

    m_emailGridView = new QWidget(this);
    auto *grid = new QGridLayout(m_emailGridView);
    grid->setContentsMargins(0, 0, 0, 0);
    auto addRow = [&](int row, const QString &label, QWidget *field) {
        auto *title = new QLabel(label, m_emailGridView);
        title->setBuddy(field);
        grid->addWidget(title, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, row, 1);
    };
    m_nameField = new QLineEdit(m_emailGridView);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(tr("Optional"));
    addRow(0, tr("&Name:"), m_nameField);
    m_emailField = new QLineEdit(m_emailGridView);
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setPlaceholderText(tr("Optional, for an answer"));
    addRow(1, tr("&E-mail:"), m_emailField);
    m_subjectField = new QLineEdit(m_emailGridView);
    m_subjectField->setObjectName(QStringLiteral("subjectField"));
    addRow(2, tr("&Subject:"), m_subjectField);
    m_debugEmailButton = new QCheckBox(tr("Send a copy by e-mail"), m_emailGridView);
    m_debugEmailButton->setObjectName(QStringLiteral("debugEmailButton"));
    grid->addWidget(m_debugEmailButton, 3, 1);
    layout->addWidget(m_emailGridView);

    m_bodyField = new QPlainTextEdit(this);
    m_bodyField->setObjectName(QStringLiteral("bodyField"));
    m_bodyField->setTabChangesFocus(true);
    auto *bodyTitle = new QLabel(tr("&Message:"), this);
    bodyTitle->setBuddy(m_bodyField);
    layout->addWidget(bodyTitle);
    layout->addWidget(m_bodyField, 1);

    auto *buttons = new QHBoxLayout;
    auto *version = new QLabel(versionString(), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setEnabled(false);
    buttons->addWidget(version);
    buttons->addStretch();
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    buttons->addWidget(m_cancelButton);
    m_sendButton = new QPushButton(tr("Send"), this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setDefault(true);
    m_sendButton->setEnabled(m_formCanSend);
    buttons->addWidget(m_sendButton);
    layout->addLayout(buttons);

    connect(m_sendButton, &QPushButton::clicked, this, &ContactFormViewController::submitAction);
    connect(m_cancelButton, &QPushButton::clicked, this, &ContactFormViewController::cancelAction);
    connect(this, &ContactFormViewController::formCanSendChanged, m_sendButton,
            &QWidget::setEnabled);

    // As the form is first shown: a subject to start from, the body watched, and the check box
    // for test messages out of sight.
    m_subjectField->setText(m_info.name + QStringLiteral(" Feedback"));
    connect(m_bodyField, &QPlainTextEdit::textChanged, this,
            &ContactFormViewController::textDidChange);
    m_debugEmailButton->hide();
}

ContactFormViewController::~ContactFormViewController() = default;

void ContactFormViewController::setFormCanSend(bool canSend)
{
    if (canSend == m_formCanSend)
        return;
    m_formCanSend = canSend;
    emit formCanSendChanged(canSend);
}

void ContactFormViewController::textDidChange()
{
    if (m_bodyField)
        setFormCanSend(!m_bodyField->toPlainText().trimmed().isEmpty());
}

bool ContactFormViewController::formIsEmpty() const
{
    const bool bodyEmpty = !m_bodyField || m_bodyField->toPlainText().isEmpty();
    return textOf(m_nameField).isEmpty() && textOf(m_emailField).isEmpty() && bodyEmpty;
}

QString ContactFormViewController::versionString() const
{
    return m_info.versionDescription();
}

QString ContactFormViewController::senderAddress() const
{
    const QString email = textOf(m_emailField);
    if (!email.isEmpty())
        return email;
    // "Shotwright" with "invalid.shotwright.Shotwright" gives
    // shotwright@feedback.shotwright.invalid
    QStringList pieces = m_info.bundleID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    std::reverse(pieces.begin(), pieces.end());
    return m_info.name.toLower() + QStringLiteral("@feedback.") + pieces.join(QLatin1Char('.'));
}

QString ContactFormViewController::endpointAddress() const
{
    if (const std::optional<QString> address =
            infoString(m_infoDictionary, QStringLiteral("email-url")))
        return *address;
    const QUrl site(
        infoString(m_infoDictionary, QLatin1String(makerWebsiteURLKey)).value_or(QString()),
        QUrl::StrictMode);
    if (!site.isValid() || site.isRelative())
        return QString();
    return site.resolved(QUrl(QStringLiteral("/email/app-feedback"))).toString();
}

std::optional<QUrl> ContactFormViewController::feedbackURLComponents() const
{
    QUrl url(endpointAddress(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;

    const QString name = textOf(m_nameField);
    const QString body = m_bodyField ? m_bodyField->toPlainText() : QString();
    QList<std::pair<QString, QString>> items = {
        {QLatin1String(FormNames::name),
         name.isEmpty() ? m_info.name + QStringLiteral(" Feedback") : name},
        {QLatin1String(FormNames::from), senderAddress()},
        {QLatin1String(FormNames::subject), textOf(m_subjectField)},
        {QLatin1String(FormNames::body), body + m_info.footer()},
    };
    if (!m_debugEmailButton || !m_debugEmailButton->isChecked())
        items.append({QLatin1String(FormNames::noEmail), QStringLiteral("on")});
    // Replaces whatever query the endpoint address had.
    url.setQuery(encodedQuery(items), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QNetworkAccessManager *ContactFormViewController::sharedNetworkAccessManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

void ContactFormViewController::sendFeedbackRequest()
{
    const std::optional<QUrl> url = feedbackURLComponents();
    if (!url)
        return;
    QNetworkRequest request(*url);
    request.setTransferTimeout(requestTimeoutMs);
    QNetworkReply *reply = sharedNetworkAccessManager()->get(request);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // A form that is gone by then hears nothing.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { requestFinished(reply); });
}

void ContactFormViewController::requestFinished(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    if (status.isValid() && code >= 200 && code <= 299 &&
        reply->error() == QNetworkReply::NoError) {
        showFeedbackSent();
        return;
    }
    // An answer that is not a success is no success either: the user is told, and the form
    // stays as it is for another try.
    if (status.isValid() && (code < 200 || code > 299)) {
        presentError(tr("Your feedback could not be sent."),
                     tr("The server answered with status %1.").arg(code));
        return;
    }
    presentError(tr("Your feedback could not be sent."), reply->errorString());
}

void ContactFormViewController::presentError(const QString &description, const QString &reason)
{
    QMessageBox *box = presentErrorAlert(this, description, reason);
    box->setWindowTitle(tr("Send Feedback"));
    box->setObjectName(QStringLiteral("feedbackErrorAlert"));
}

void ContactFormViewController::showFeedbackSent()
{
    auto *box =
        new QMessageBox(QMessageBox::NoIcon, tr("Send Feedback"),
                        QStringLiteral("Thank you for your feedback!"), QMessageBox::Ok, window());
    box->setObjectName(QStringLiteral("feedbackSentAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPointer<QWidget> formWindow = window();
    connect(box, &QMessageBox::finished, this, [formWindow] {
        if (formWindow)
            formWindow->close();
    });
    box->open();
}

void ContactFormViewController::confirmCancel()
{
    if (formIsEmpty()) {
        Platform::systemLog(QStringLiteral("Form is empty. Dismissing feedback window"));
        window()->close();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Send Feedback"),
                                QStringLiteral("Are you sure you want to cancel?"),
                                QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("confirmCancelAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *yes = box->addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    QPushButton *no = box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
    no->setObjectName(QStringLiteral("noButton"));
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
    box->setWindowModality(Qt::WindowModal);
    QPointer<QWidget> formWindow = window();
    connect(box, &QMessageBox::buttonClicked, this, [formWindow, yes](QAbstractButton *button) {
        if (button == yes && formWindow)
            formWindow->close();
    });
    box->open();
}

void ContactFormViewController::submitAction()
{
    sendFeedbackRequest();
}

void ContactFormViewController::cancelAction()
{
    confirmCancel();
}

} // namespace Shotwright
