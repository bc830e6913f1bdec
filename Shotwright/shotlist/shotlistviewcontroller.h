#pragma once

#include <QAbstractTableModel>
#include <QMetaObject>
#include <QWidget>

#include <memory>

class QLabel;
class QTableView;
class QToolButton;

namespace WrightKit {
class ShotlistCoordinator;
}

namespace Shotwright {

// Which shots of a window's data source already have images: one row per row key with a check
// mark, and the counts of shots and of completed shots. The list is a snapshot, taken when the
// view opens, when its refresh control is used and when its window's data source changes.
class ShotlistViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *statusColumn = "StatusColumn";
    static constexpr const char *nameColumn = "NameColumn";

    struct Entry
    {
        QString name;
        int status = 0; // the check box state: 1 on, 0 off
    };

    // Computes the list at once. Without a coordinator the view stays empty.
    explicit ShotlistViewController(std::shared_ptr<WrightKit::ShotlistCoordinator> shotlist,
                                    QWidget *parent = nullptr);
    ~ShotlistViewController() override;

    const std::shared_ptr<WrightKit::ShotlistCoordinator> &shotlist() const { return m_shotlist; }
    const QList<Entry> &statusData() const { return m_statusData; }

    QLabel *shotCountLabel() const { return m_shotCountLabel; }
    QLabel *completedCountLabel() const { return m_completedCountLabel; }
    QTableView *tableView() const { return m_tableView; }
    QToolButton *viewStyleButton() const { return m_viewStyleButton; }

    // Recomputes on every dataSourceChanged posted for `window`; the observation ends with
    // this view.
    void observeDataSourceChanges(QObject *window);

    void reloadShotlist();

    // The table's cells by column identifier: the entry's state (1 or 0) or its name; nothing
    // for another column or a row outside the list.
    int numberOfRows() const { return int(m_statusData.size()); }
    QVariant objectValue(const QString &columnIdentifier, int row) const;

public slots:
    void viewStyleAction();

private:
    class Model;

    std::shared_ptr<WrightKit::ShotlistCoordinator> m_shotlist;
    QList<Entry> m_statusData;
    QMetaObject::Connection m_notificationToken;

    QLabel *m_shotCountLabel;
    QLabel *m_completedCountLabel;
    QTableView *m_tableView;
    QToolButton *m_viewStyleButton;
    Model *m_model;
};

} // namespace Shotwright
