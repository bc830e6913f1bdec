#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace Shotwright {

// One page of the preferences window. The window tells a pane when it comes on screen and when
// it leaves, so a pane reacts to its settings only while the user can see it.
class PreferencePane : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual QString paneIdentifier() const = 0;
    virtual QString paneTitle() const = 0;
    // The switcher's picture of the pane; a null icon shows the title alone.
    virtual QIcon toolbarItemImage() const { return QIcon(); }

    // Called by the preferences window, in this order, around each appearance.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
};

} // namespace Shotwright
