#pragma once

#include "Shotwright/appinfo.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace Shotwright {

// The feedback form: name, e-mail address, subject and message, sent to the maker's endpoint as
// the query of one HTTP GET request. The user's own mail setup is not involved.
class ContactFormViewController : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool formCanSend READ formCanSend WRITE setFormCanSend NOTIFY formCanSendChanged)
    Q_PROPERTY(QString versionString READ versionString CONSTANT)

public:
    // Names of the request's query items.
    struct FormNames
    {
        static constexpr const char *name = "NAME";
        static constexpr const char *from = "FROM";
        static constexpr const char *subject = "SUBJECT";
        static constexpr const char *body = "BODY";
        static constexpr const char *redirect = "REDIRECT";
        static constexpr const char *noEmail = "NOEMAIL";
    };

    // With the main bundle's information dictionary.
    explicit ContactFormViewController(QWidget *parent = nullptr);
    // With another dictionary: its name, versions, bundle identifier and endpoint.
    explicit ContactFormViewController(const QVariantMap &infoDictionary,
                                       QWidget *parent = nullptr);
    ~ContactFormViewController() override;

    QWidget *emailGridView() const { return m_emailGridView; }
    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *emailField() const { return m_emailField; }
    QLineEdit *subjectField() const { return m_subjectField; }
    QPlainTextEdit *bodyField() const { return m_bodyField; }
    QCheckBox *debugEmailButton() const { return m_debugEmailButton; }
    QPushButton *sendButton() const { return m_sendButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    const AppInfo &info() const { return m_info; }

    // Whether the body holds text other than white space.
    bool formCanSend() const { return m_formCanSend; }
    void setFormCanSend(bool canSend);

    // Name, e-mail address and body all empty; the pre-filled subject does not count.
    bool formIsEmpty() const;
    QString versionString() const;
    // The e-mail field, or an address made from the application's name and identifier.
    QString senderAddress() const;
    // The "email-url" setting, else "/email/app-feedback" on the maker's web site.
    QString endpointAddress() const;
    // The request address with the form's query; none when the endpoint is no absolute URL.
    std::optional<QUrl> feedbackURLComponents() const;

    void sendFeedbackRequest();
    void confirmCancel();
    void showFeedbackSent();

    // The HTTP client that every form uses.
    static QNetworkAccessManager *sharedNetworkAccessManager();

public slots:
    void submitAction();
    void cancelAction();

signals:
    void formCanSendChanged(bool canSend);

private:
    void textDidChange();
    void requestFinished(QNetworkReply *reply);
    void presentError(const QString &description, const QString &reason);

    QVariantMap m_infoDictionary;
    AppInfo m_info;
    bool m_formCanSend = false;

    QPointer<QWidget> m_emailGridView;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_emailField;
    QPointer<QLineEdit> m_subjectField;
    QPointer<QPlainTextEdit> m_bodyField;
    QPointer<QCheckBox> m_debugEmailButton;
    QPointer<QPushButton> m_sendButton;
    QPointer<QPushButton> m_cancelButton;
};

} // namespace Shotwright
