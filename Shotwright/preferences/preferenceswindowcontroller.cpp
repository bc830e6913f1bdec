#include "preferenceswindowcontroller.h"

#include "Shotwright/preferences/preferencepane.h"
#include "Shotwright/preferences/segmentedcontrol.h"
#include "Shotwright/windowkeys.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Shotwright {

PreferencesWindowController::PreferencesWindowController(const QList<PreferencePane *> &panes,
                                                         const Settings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_panes(panes)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(tr("Preferences"));
    closeWithKeys(this);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("paneSwitcherBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_switcher = new SegmentedControl(bar);
    m_switcher->setObjectName(QStringLiteral("paneSwitcher"));
    m_switcher->setIconsAboveLabels(settings.style == Style::toolbarItems);
    if (settings.style == Style::segmentedControl)
        barLayout->addStretch();
    barLayout->addWidget(m_switcher);
    barLayout->addStretch();
    layout->addWidget(bar);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    for (PreferencePane *pane : std::as_const(m_panes)) {
        m_switcher->addSegment(pane->paneTitle(), pane->toolbarItemImage());
        m_stack->addWidget(pane);
    }
    if (settings.hidesToolbarForSingleItem && m_panes.size() <= 1) {
        bar->hide();
        line->hide();
    }
    connect(m_switcher, &SegmentedControl::segmentSelected, this,
            &PreferencesWindowController::selectIndex);

    m_resize = new QPropertyAnimation(this, "size", this);
    m_resize->setDuration(150);
    m_resize->setEasingCurve(QEasingCurve::InOutQuad);

    if (!m_panes.isEmpty())
        selectIndex(0);
}

PreferencesWindowController::~PreferencesWindowController()
{
    paneDisappears();
}

PreferencePane *PreferencesWindowController::selectedPane() const
{
    return m_panes.value(m_selected);
}

void PreferencesWindowController::showWindow(const std::optional<QString> &paneIdentifier)
{
    if (paneIdentifier)
        selectPane(*paneIdentifier);
    show();
    raise();
    activateWindow();
}

void PreferencesWindowController::selectPane(const QString &paneIdentifier)
{
    for (int i = 0; i < m_panes.size(); ++i) {
        if (m_panes.at(i)->paneIdentifier() == paneIdentifier) {
            selectIndex(i);
            return;
        }
    }
}

void PreferencesWindowController::selectIndex(int index)
{
    if (index < 0 || index >= m_panes.size())
        return;
    m_switcher->setSelectedSegment(index);
    if (index == m_selected)
        return;
    const bool onScreen = isVisible();
    if (onScreen)
        paneDisappears();
    m_selected = index;
    // Only the shown pane counts for the window's size, so a small pane gets a small window.
    for (int i = 0; i < m_panes.size(); ++i)
        m_panes.at(i)->setSizePolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                     i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    setWindowTitle(m_panes.at(index)->paneTitle());
    if (onScreen) {
        m_panes.at(index)->viewWillAppear();
        m_stack->setCurrentIndex(index);
        fitToPane(m_settings.animated);
        paneAppears(index);
    } else {
        m_stack->setCurrentIndex(index);
        fitToPane(false);
    }
}

void PreferencesWindowController::setVisible(bool visible)
{
    if (visible == isVisible()) {
        QWidget::setVisible(visible);
        return;
    }
    if (visible) {
        if (PreferencePane *pane = selectedPane())
            pane->viewWillAppear();
        QWidget::setVisible(true);
        if (m_selected >= 0)
            paneAppears(m_selected);
    } else {
        paneDisappears();
        QWidget::setVisible(false);
    }
}

void PreferencesWindowController::paneAppears(int index)
{
    m_onScreen = m_panes.at(index);
    m_onScreen->viewDidAppear();
}

void PreferencesWindowController::paneDisappears()
{
    if (PreferencePane *pane = m_onScreen) {
        m_onScreen = nullptr;
        pane->viewWillDisappear();
    }
}

void PreferencesWindowController::fitToPane(bool animate)
{
    m_resize->stop();
    layout()->activate();
    const QSize target = sizeHint().expandedTo(minimumSizeHint());
    if (!animate || !isVisible()) {
        resize(target);
        return;
    }
    m_resize->setStartValue(size());
    m_resize->setEndValue(target);
    m_resize->start();
}

} // namespace Shotwright
