#include "bindings.h"

namespace QXExtensions {

TextFormatter::TextFormatter(QLineEdit *field)
    : QObject(field)
{
}

TextFormatter *formatterOf(const QLineEdit *field)
{
    return field ? field->findChild<TextFormatter *>(QString(), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void Binding::sourceDidChange()
{
    // The delegate may drop this binding while it is told; stay alive to the end.
    const std::shared_ptr<Binding> keep = weak_from_this().lock();
    update();
}

void Binding::tell(Bindable *model)
{
    if (model) {
        if (BindableDelegate *delegate = model->bindableDelegate())
            delegate->bindableDidChange(model);
    }
}

} // namespace QXExtensions
