#include "pathcontrol.h"

#include "Shotwright/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace Shotwright {

namespace {
// Crumbs shown in full before the leading ones collapse into an ellipsis.
constexpr int maxCrumbs = 5;

struct Crumb
{
    QString title;
    QString path;
};

QList<Crumb> crumbsFor(const QString &filePath)
{
    QList<Crumb> crumbs;
    QString path = QDir::cleanPath(filePath);
    const QString home = QDir::cleanPath(QDir::homePath());
    while (!path.isEmpty()) {
        if (path == home) {
            crumbs.prepend({QFileInfo(path).fileName(), path});
            break;
        }
        const QFileInfo info(path);
        const QString name = info.fileName();
        if (name.isEmpty()) {
            crumbs.prepend({QStringLiteral("/"), path});
            break;
        }
        crumbs.prepend({name, path});
        const QString parent = info.path();
        if (parent == path)
            break;
        path = parent;
    }
    return crumbs;
}
} // namespace

PathControl::PathControl(QWidget *parent)
    : QWidget(parent)
    , m_crumbs(new QWidget(this))
    , m_crumbLayout(new QHBoxLayout(m_crumbs))
    , m_placeholder(new QLabel(this))
    , m_missing(new QLabel(this))
    , m_chooseButton(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *field = new QFrame(this);
    field->setFrameShape(QFrame::StyledPanel);
    field->setFrameShadow(QFrame::Sunken);
    field->setAutoFillBackground(true);
    field->setBackgroundRole(QPalette::Base);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(4, 1, 4, 1);
    fieldLayout->setSpacing(0);
    m_crumbLayout->setContentsMargins(0, 0, 0, 0);
    m_crumbLayout->setSpacing(0);
    m_crumbs->setParent(field);
    fieldLayout->addWidget(m_crumbs);
    m_placeholder->setParent(field);
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    m_placeholder->setText(tr("No file chosen"));
    fieldLayout->addWidget(m_placeholder);
    m_missing->setParent(field);
    m_missing->setText(tr("(missing)"));
    m_missing->setToolTip(tr("The file cannot be found. It is kept and imported again once it "
                             "is back."));
    QPalette missingPalette = m_missing->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        missingPalette.setColor(role, QColor(0xc0, 0x39, 0x2b));
    m_missing->setPalette(missingPalette);
    m_missing->setContentsMargins(6, 0, 0, 0);
    m_missing->hide();
    fieldLayout->addWidget(m_missing);
    fieldLayout->addStretch(1);
    layout->addWidget(field, 1);

    m_chooseButton->setText(tr("&Choose…"));
    m_chooseButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_chooseButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    connect(m_chooseButton, &QToolButton::clicked, this, &PathControl::openChooser);
    layout->addWidget(m_chooseButton);

    const int height = qMax(m_chooseButton->sizeHint().height(), fontMetrics().height() + 10);
    field->setFixedHeight(height);
    m_chooseButton->setFixedHeight(height);
    rebuild();
}

void PathControl::setUrl(const QUrl &url)
{
    m_url = url;
    rebuild();
}

void PathControl::setPlaceholderText(const QString &text)
{
    m_placeholder->setText(text);
}

void PathControl::choose(const QUrl &url)
{
    setUrl(url);
    emit urlChosen(url);
}

QStringList PathControl::crumbTitles() const
{
    QStringList titles;
    for (QPushButton *button : m_crumbs->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        titles.append(button->text());
    return titles;
}

bool PathControl::showsMissing() const
{
    return !m_missing->isHidden();
}

void PathControl::openChooser()
{
    // The current file's folder, else where the user last was or keeps the document.
    const QString current =
        m_url.isLocalFile() ? QFileInfo(m_url.toLocalFile()).absolutePath() : QString();
    const QString start = startFolder({current, lastUsedFolder(), documentFolder(this)});
    auto *dialog = new QFileDialog(window(), tr("Choose a CSV File"), start, m_nameFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    prepareFileDialog(dialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            choose(QUrl::fromLocalFile(path));
    });
    dialog->open();
}

void PathControl::rebuild()
{
    while (QLayoutItem *item = m_crumbLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool empty = !m_url.isLocalFile() || m_url.toLocalFile().isEmpty();
    m_placeholder->setVisible(empty);
    m_crumbs->setVisible(!empty);
    m_missing->setVisible(!empty && !QFileInfo::exists(m_url.toLocalFile()));
    if (empty)
        return;

    QList<Crumb> crumbs = crumbsFor(m_url.toLocalFile());
    const bool elided = crumbs.size() > maxCrumbs;
    if (elided)
        crumbs = crumbs.mid(crumbs.size() - maxCrumbs);

    QFileIconProvider icons;
    auto addSeparator = [this] {
        auto *chevron = new QLabel(QStringLiteral("›"), m_crumbs);
        chevron->setForegroundRole(QPalette::PlaceholderText);
        chevron->setContentsMargins(2, 0, 2, 0);
        m_crumbLayout->addWidget(chevron);
    };
    if (elided) {
        auto *ellipsis = new QLabel(QStringLiteral("…"), m_crumbs);
        ellipsis->setForegroundRole(QPalette::PlaceholderText);
        m_crumbLayout->addWidget(ellipsis);
        addSeparator();
    }
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        if (i > 0)
            addSeparator();
        const Crumb &crumb = crumbs.at(i);
        auto *button = new QPushButton(m_crumbs);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(crumb.title);
        button->setToolTip(crumb.path);
        const QFileInfo info(crumb.path);
        button->setIcon(info.exists()
                            ? icons.icon(info)
                            : icons.icon(i + 1 == crumbs.size() ? QFileIconProvider::File
                                                                : QFileIconProvider::Folder));
        button->setIconSize(QSize(14, 14));
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border: none; padding: 1px 2px; border-radius: 3px; text-align: left; }"
            "QPushButton:hover { background: palette(midlight); }"));
        const QUrl url = QUrl::fromLocalFile(crumb.path);
        connect(button, &QPushButton::clicked, this, [this, url] { emit itemClicked(url); });
        m_crumbLayout->addWidget(button);
    }
}

} // namespace Shotwright
