#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPropertyAnimation;
class QStackedWidget;

namespace Shotwright {

class PreferencePane;
class SegmentedControl;

// A preferences window: one page per pane, switched by a row of buttons above them. It owns the
// panes and tells each when it appears and disappears (switching panes, showing or closing the
// window).
class PreferencesWindowController : public QWidget
{
    Q_OBJECT

public:
    enum class Style {
        segmentedControl, // a segmented control centred above the pane
        toolbarItems,     // toolbar-like buttons, icon above title, at the leading edge
    };
    struct Settings
    {
        Style style = Style::toolbarItems;
        bool animated = true;
        // With a single pane there is nothing to switch to.
        bool hidesToolbarForSingleItem = true;
    };

    explicit PreferencesWindowController(const QList<PreferencePane *> &panes,
                                         const Settings &settings, QWidget *parent = nullptr);
    ~PreferencesWindowController() override;

    const QList<PreferencePane *> &panes() const { return m_panes; }
    const Settings &settings() const { return m_settings; }
    SegmentedControl *paneSwitcher() const { return m_switcher; }
    PreferencePane *selectedPane() const;

    // Shows the window with the pane of that identifier, or with the pane last shown (the first
    // one at first) when none is named or no pane has it.
    void showWindow(const std::optional<QString> &paneIdentifier = std::nullopt);
    // Switches to a pane; unknown identifiers change nothing.
    void selectPane(const QString &paneIdentifier);

    void setVisible(bool visible) override;

private:
    void selectIndex(int index);
    void paneAppears(int index);
    void paneDisappears();
    void fitToPane(bool animate);

    QList<PreferencePane *> m_panes;
    Settings m_settings;
    SegmentedControl *m_switcher = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPropertyAnimation *m_resize = nullptr;
    int m_selected = -1;
    // The pane that was last told it appeared and not yet that it disappears.
    QPointer<PreferencePane> m_onScreen;
};

} // namespace Shotwright
