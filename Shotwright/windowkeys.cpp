#include "windowkeys.h"

#include <QAction>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace Shotwright {

namespace {

// `at` moved as little as needed for a window frame of `frame` to stand inside the screen's
// available area.
QPoint keepInside(QPoint at, QSize frame, const QScreen *screen)
{
    if (!screen)
        return at;
    const QRect available = screen->availableGeometry();
    at.setX(std::clamp(at.x(), available.left(),
                       std::max(available.left(), available.right() + 1 - frame.width())));
    at.setY(std::clamp(at.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - frame.height())));
    return at;
}

} // namespace

void closeWithKeys(QWidget *window, bool escape)
{
    auto *close = new QAction(window);
    close->setObjectName(QStringLiteral("closeWindow"));
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    if (escape)
        keys.append(QKeySequence(Qt::Key_Escape));
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
}

void placeOver(QWidget *window, const QWidget *anchor)
{
    if (!anchor || !window || anchor->window() == window)
        return;
    const QWidget *over = anchor->window();
    // Before it is first shown a window knows nothing of its frame: count a title bar.
    const int titleBar = window->isVisible()
                             ? window->frameGeometry().height() - window->height()
                             : window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize size = window->size() + QSize(0, titleBar);
    const QPoint at = over->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    window->move(keepInside(at, size, over->screen()));
}

void placeBeside(QWidget *tool, const QWidget *anchor)
{
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen *screen = anchor->screen();
    QSize size = tool->size();
    // The window manager adds a title bar to tool windows; popups have none.
    const int titleBar =
        tool->windowType() == Qt::Popup ? 0 : tool->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QPoint at(anchorRect.left(), anchorRect.bottom() + 3);
    if (screen) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size() - QSize(0, titleBar));
        tool->resize(size);
        const int height = size.height() + titleBar;
        if (at.y() + height > available.bottom() + 1)
            at.setY(anchorRect.top() - 3 - height);
        at = keepInside(at, QSize(size.width(), height), screen);
    }
    tool->move(at);
}

} // namespace Shotwright
