#include "shotlistviewcontroller.h"

#include "Shotwright/appnotifications.h"
#include "Shotwright/windowkeys.h"
#include "WrightKit/shotlistcoordinator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Shotwright {

// The table's rows, read from the view's list; reset after each recomputation.
class ShotlistViewController::Model : public QAbstractTableModel
{
public:
    explicit Model(ShotlistViewController *view)
        : QAbstractTableModel(view)
        , m_view(view)
    {
    }

    static QString identifier(int column)
    {
        return QLatin1String(column == 0 ? statusColumn : nameColumn);
    }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : m_view->numberOfRows();
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const QVariant value = m_view->objectValue(identifier(index.column()), index.row());
        if (index.column() == 0)
            return role == Qt::CheckStateRole
                       ? QVariant(value.toInt() == 1 ? Qt::Checked : Qt::Unchecked)
                       : QVariant();
        return role == Qt::DisplayRole ? value : QVariant();
    }

    // The check boxes show the state; they are not for ticking.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QVariant() : QVariant(tr("Shot"));
    }

    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    ShotlistViewController *m_view;
};

ShotlistViewController::ShotlistViewController(
    std::shared_ptr<WrightKit::ShotlistCoordinator> shotlist, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_shotlist(std::move(shotlist))
    , m_shotCountLabel(new QLabel(this))
    , m_completedCountLabel(new QLabel(this))
    , m_tableView(new QTableView(this))
    , m_viewStyleButton(new QToolButton(this))
    , m_model(new Model(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("shotlistView"));
    setWindowTitle(tr("Shotlist"));
    closeWithKeys(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    m_tableView->setModel(m_model);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setShowGrid(false);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_tableView, 1);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(6);
    bar->addWidget(new QLabel(tr("Shots:"), this));
    bar->addWidget(m_shotCountLabel);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(tr("Completed:"), this));
    bar->addWidget(m_completedCountLabel);
    bar->addStretch();
    m_viewStyleButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_viewStyleButton->setToolTip(tr("Look for the shots' images again"));
    m_viewStyleButton->setAutoRaise(true);
    bar->addWidget(m_viewStyleButton);
    layout->addLayout(bar);

    connect(m_viewStyleButton, &QToolButton::clicked, this,
            &ShotlistViewController::viewStyleAction);

    resize(320, 420);
    reloadShotlist();
    m_model->reload();
}

ShotlistViewController::~ShotlistViewController()
{
    disconnect(m_notificationToken);
}

void ShotlistViewController::observeDataSourceChanges(QObject *window)
{
    disconnect(m_notificationToken);
    // Delivered on the posting (main) thread; the connection goes with this view.
    m_notificationToken = connect(
        &AppNotifications::shared(), &AppNotifications::dataSourceChanged, this,
        [this, window](QObject *object) {
            if (object == window)
                viewStyleAction();
        },
        Qt::DirectConnection);
}

void ShotlistViewController::reloadShotlist()
{
    if (!m_shotlist)
        return;
    m_shotlist->setRequireMatchingFolder(false);
    const QList<WrightKit::ShotRequest> requests = m_shotlist->shotRequests();
    QList<Entry> entries;
    entries.reserve(requests.size());
    int completed = 0;
    for (const WrightKit::ShotRequest &request : requests) {
        entries.append({request.name, request.hasImages() ? 1 : 0});
        if (request.hasImages())
            ++completed;
    }
    // Plain comparison of the texts: upper-case letters sort before lower-case ones.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
    m_statusData = entries;
    m_shotCountLabel->setText(QString::number(m_statusData.size()));
    m_completedCountLabel->setText(QString::number(completed));
}

void ShotlistViewController::viewStyleAction()
{
    reloadShotlist();
    m_model->reload();
}

QVariant ShotlistViewController::objectValue(const QString &columnIdentifier, int row) const
{
    if (row < 0 || row >= m_statusData.size())
        return {};
    const Entry &entry = m_statusData.at(row);
    if (columnIdentifier == QLatin1String(statusColumn))
        return entry.status;
    if (columnIdentifier == QLatin1String(nameColumn))
        return entry.name;
    return {};
}

} // namespace Shotwright
