#include "Shotwright/documentwindow.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"

namespace Shotwright {

// The one place where a document window gets its main view.
QWidget *makeDocumentContent(MappingsDoc *document, DocumentWindow *window)
{
    return new ViewController(document, window, window);
}

} // namespace Shotwright
