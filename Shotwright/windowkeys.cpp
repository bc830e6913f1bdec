#include "windowkeys.h"

#include <QAction>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace Shotwright {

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
    QPoint at = over->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    if (const QScreen *screen = over->screen()) {
        const QRect available = screen->availableGeometry();
        at.setX(std::clamp(at.x(), available.left(),
                           std::max(available.left(), available.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - size.height())));
    }
    window->move(at);
}

} // namespace Shotwright
