#pragma once

#include <QObject>

namespace Shotwright {

// The application's two notifications, as signals of one application-wide object. Posting emits
// synchronously on the posting (main) thread. `object` is whatever the poster names: the window's
// main view for dataSourceChanged; observers compare it with their own and ignore other posts.
class AppNotifications : public QObject
{
    Q_OBJECT

public:
    static AppNotifications &shared();

    void postDataSourceChanged(QObject *object) { emit dataSourceChanged(object); }
    void postCriteriaChanged(QObject *object = nullptr) { emit criteriaChanged(object); }

signals:
    // A data-source panel changed its file, key column, matching style or images, or the write
    // method changed; `object` is the window's main view.
    void dataSourceChanged(QObject *object);
    // A rule-editor text field was edited; `object` is the poster, or none.
    void criteriaChanged(QObject *object);

private:
    AppNotifications() = default;
};

} // namespace Shotwright
