#pragma once

#include <QUrl>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace Shotwright {

// Shows a file as a breadcrumb of its folders, with a button that chooses another file.
// Clicking a crumb shows that folder (or the file) in the file manager.
class PathControl : public QWidget
{
    Q_OBJECT
public:
    explicit PathControl(QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);

    void setPlaceholderText(const QString &text);
    // Name filter of the file chooser, as QFileDialog takes it.
    void setNameFilter(const QString &filter) { m_nameFilter = filter; }

    QToolButton *chooseButton() const { return m_chooseButton; }
    // The crumbs shown, from the outermost folder to the file.
    QStringList crumbTitles() const;
    // Whether the control marks its file as missing (it is shown all the same).
    bool showsMissing() const;

    // Sets the URL as if the user had chosen it, and reports it.
    void choose(const QUrl &url);

signals:
    // The user chose a file; the control already shows it.
    void urlChosen(const QUrl &url);
    // The user clicked the crumb of this file or folder.
    void itemClicked(const QUrl &url);

private:
    void openChooser();
    void rebuild();

    QUrl m_url;
    QString m_nameFilter;
    QWidget *m_crumbs;
    QHBoxLayout *m_crumbLayout;
    QLabel *m_placeholder;
    QLabel *m_missing;
    QToolButton *m_chooseButton;
};

} // namespace Shotwright
