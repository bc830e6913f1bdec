#include "Shotwright/documentwindow.h"
#include "Shotwright/mappingsdoc.h"

#include <QLabel>

namespace Shotwright {

// The one place where a document window gets its main view.
QWidget *makeDocumentContent(MappingsDoc *document, DocumentWindow *window)
{
    Q_UNUSED(document);
    auto *placeholder = new QLabel(window);
    placeholder->setObjectName(QStringLiteral("documentPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setMinimumSize(720, 480);
    return placeholder;
}

} // namespace Shotwright
