#pragma once

#include "QXExtensions/controlstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace QXExtensions {

class Binding;
class BindableDelegate;

// A model object whose properties controls can be bound to.
class Bindable
{
public:
    virtual ~Bindable() = default;
    // Keeps this model's bindings and hears of changes; none is allowed.
    virtual BindableDelegate *bindableDelegate() const = 0;
    virtual void setBindableDelegate(BindableDelegate *delegate) = 0;
};

// Keeps a model's bindings alive and is told after a binding has written into the model.
class BindableDelegate
{
public:
    virtual ~BindableDelegate() = default;
    virtual QList<std::shared_ptr<Binding>> bindings() const = 0;
    virtual void setBindings(const QList<std::shared_ptr<Binding>> &bindings) = 0;
    virtual void bindableDidChange(Bindable *object) = 0;

    void addBinding(std::shared_ptr<Binding> binding)
    {
        QList<std::shared_ptr<Binding>> all = bindings();
        all.append(std::move(binding));
        setBindings(all);
    }
    // Ends every binding.
    void removeAllBindings() { setBindings({}); }
};

// Reads and writes one property of a model object.
template<typename D, typename V> class KeyPath
{
public:
    KeyPath(V D::*member)
        : m_get([member](const D &d) { return d.*member; })
        , m_set([member](D &d, V v) { d.*member = std::move(v); })
    {
    }
    KeyPath(V (D::*getter)() const, void (D::*setter)(const V &))
        : m_get([getter](const D &d) { return (d.*getter)(); })
        , m_set([setter](D &d, V v) { (d.*setter)(v); })
    {
    }
    KeyPath(V (D::*getter)() const, void (D::*setter)(V))
        : m_get([getter](const D &d) { return (d.*getter)(); })
        , m_set([setter](D &d, V v) { (d.*setter)(std::move(v)); })
    {
    }
    KeyPath(std::function<V(const D &)> get, std::function<void(D &, V)> set)
        : m_get(std::move(get))
        , m_set(std::move(set))
    {
    }

    V value(const D &object) const { return m_get(object); }
    void setValue(D &object, V value) const { m_set(object, std::move(value)); }

private:
    std::function<V(const D &)> m_get;
    std::function<void(D &, V)> m_set;
};

// An entry of a combo box or pop-up button's list.
struct MenuItem
{
    QString title;
    QIcon icon;
    QVariant data;
};

// Turns values into the text of a line edit. A line edit has a formatter when one is its
// child (see formatterOf).
class TextFormatter : public QObject
{
    Q_OBJECT
public:
    explicit TextFormatter(QLineEdit *field);
    // None when the value has no text form here.
    virtual std::optional<QString> string(const QVariant &value) const = 0;
};
TextFormatter *formatterOf(const QLineEdit *field);

// The action target every binding installs on its control. Bindings are held by shared
// pointers (a delegate's list keeps them alive); neither the control nor the model is kept
// alive by a binding, nor does the control keep the binding.
class Binding : public QObject, public std::enable_shared_from_this<Binding>
{
    Q_OBJECT
public slots:
    // Writes the control's value into the model, then tells the model's delegate.
    void sourceDidChange();

protected:
    Binding() = default;
    // One write from the control into the model, with the delegate told.
    virtual void update() = 0;
    // Tells the model's delegate, when both are there.
    static void tell(Bindable *model);
};

namespace detail {
template<typename D> void checkModel()
{
    static_assert(std::is_base_of_v<QObject, D> && std::is_base_of_v<Bindable, D>,
                  "a bound model is a QObject that implements Bindable");
}

// What every binding holds: a control, a model and the property of the model it writes.
template<typename Control, typename D, typename V> class PropertyBinding : public Binding
{
public:
    using Property = KeyPath<D, V>;

    Control *source() const { return m_source; }
    void setSource(Control *source) { m_source = source; }
    D *destination() const { return m_destination; }
    void setDestination(D *destination) { m_destination = destination; }
    const Property &property() const { return m_property; }
    void setProperty(Property property) { m_property = std::move(property); }

protected:
    PropertyBinding(Control *source, D *destination, Property property)
        : m_source(source)
        , m_destination(destination)
        , m_property(std::move(property))
    {
        checkModel<D>();
    }

    // Writes into the model and tells its delegate; without a model nothing happens.
    void write(V value)
    {
        if (!m_destination)
            return;
        m_property.setValue(*m_destination, std::move(value));
        tell(m_destination);
    }

    QPointer<Control> m_source;
    QPointer<D> m_destination;
    Property m_property;
};
} // namespace detail

// Check box and truth value; a mixed check box reads as true.
template<typename D> class CheckboxBinding : public detail::PropertyBinding<QCheckBox, D, bool>
{
    using Base = detail::PropertyBinding<QCheckBox, D, bool>;
    using Base::m_destination;
    using Base::m_property;
    using Base::m_source;

public:
    CheckboxBinding(QCheckBox *source, D *destination, typename Base::Property property)
        : Base(source, destination, std::move(property))
    {
        if (m_source) {
            m_source->setCheckState(
                m_destination && m_property.value(*m_destination) ? Qt::Checked : Qt::Unchecked);
            this->connect(m_source, &QAbstractButton::clicked, this, &Binding::sourceDidChange);
        }
    }

protected:
    void update() override
    {
        if (!m_source)
            return;
        this->write(boolValue(m_source->checkState()));
    }
};

namespace detail {
inline void fillItems(QComboBox *box, const std::optional<QStringList> &items,
                      const std::optional<QList<MenuItem>> &menuItems)
{
    if (items) {
        box->clear();
        box->addItems(*items);
    } else if (menuItems) {
        box->clear();
        for (const MenuItem &item : *menuItems)
            box->addItem(item.icon, item.title, item.data);
    }
}

// The first entry counts as chosen only while its own text shows: typing into an editable
// box leaves the index where it was.
inline bool firstItemChosen(const QComboBox *box)
{
    return box->currentIndex() == 0 && box->currentText() == box->itemText(0);
}

// A combo box bound to optional text: fills the list, shows the model's value when the list
// holds it, and writes on every choice. The first item may stand for "no value".
template<typename D>
class MenuBinding : public PropertyBinding<QComboBox, D, std::optional<QString>>
{
    using Base = PropertyBinding<QComboBox, D, std::optional<QString>>;

public:
    bool firstItemIsNil() const { return m_firstItemIsNil; }
    void setFirstItemIsNil(bool value) { m_firstItemIsNil = value; }

protected:
    MenuBinding(QComboBox *source, D *destination, typename Base::Property property,
                const std::optional<QStringList> &items,
                const std::optional<QList<MenuItem>> &menuItems, bool firstItemIsNil)
        : Base(source, destination, std::move(property))
        , m_firstItemIsNil(firstItemIsNil)
    {
        if (this->m_source) {
            fillItems(this->m_source, items, menuItems);
            if (const std::optional<QString> value = modelValue()) {
                const int index = this->m_source->findText(*value, Qt::MatchExactly);
                if (index >= 0)
                    this->m_source->setCurrentIndex(index);
            }
            this->connect(this->m_source, &QComboBox::activated, this, &Binding::sourceDidChange);
        }
    }

    std::optional<QString> modelValue() const
    {
        return this->m_destination ? this->m_property.value(*this->m_destination) : std::nullopt;
    }

    bool m_firstItemIsNil;
};
} // namespace detail

// Combo box (usually editable) and optional text: the chosen or typed text.
template<typename D> class ComboBoxBinding : public detail::MenuBinding<D>
{
    using Base = detail::MenuBinding<D>;
    using Base::m_destination;
    using Base::m_firstItemIsNil;
    using Base::m_property;
    using Base::m_source;

public:
    using Property = typename Base::Property;

    ComboBoxBinding(QComboBox *source, D *destination, Property property,
                    std::optional<QStringList> items, bool firstItemIsNil)
        : ComboBoxBinding(source, destination, std::move(property), items, std::nullopt,
                          firstItemIsNil)
    {
    }
    ComboBoxBinding(QComboBox *source, D *destination, Property property,
                    std::optional<QList<MenuItem>> menuItems, bool firstItemIsNil)
        : ComboBoxBinding(source, destination, std::move(property), std::nullopt, menuItems,
                          firstItemIsNil)
    {
    }

protected:
    void update() override
    {
        std::optional<QString> value;
        if (m_source && !(m_firstItemIsNil && detail::firstItemChosen(m_source)))
            value = m_source->currentText();
        this->write(value);
    }

private:
    ComboBoxBinding(QComboBox *source, D *destination, Property property,
                    const std::optional<QStringList> &items,
                    const std::optional<QList<MenuItem>> &menuItems, bool firstItemIsNil)
        : Base(source, destination, std::move(property), items, menuItems, firstItemIsNil)
    {
        if (m_source) {
            if (const std::optional<QString> value = this->modelValue();
                value && m_source->isEditable())
                m_source->setEditText(*value);
            // Typed text reaches the model when editing ends, unless the choice of an item
            // already carried it there.
            if (QLineEdit *editor = m_source->lineEdit()) {
                this->connect(editor, &QLineEdit::editingFinished, this, [this] {
                    if (m_source && m_destination &&
                        m_property.value(*m_destination) != m_source->currentText())
                        this->sourceDidChange();
                });
            }
        }
        update();
    }
};

// Pop-up button (a combo box that is not editable) and optional text: the chosen title.
template<typename D> class PopUpBinding : public detail::MenuBinding<D>
{
    using Base = detail::MenuBinding<D>;
    using Base::m_firstItemIsNil;
    using Base::m_source;

public:
    using Property = typename Base::Property;

    PopUpBinding(QComboBox *source, D *destination, Property property,
                 std::optional<QStringList> items, bool firstItemIsNil)
        : Base(source, destination, std::move(property), items, std::nullopt, firstItemIsNil)
    {
        update();
    }
    PopUpBinding(QComboBox *source, D *destination, Property property,
                 std::optional<QList<MenuItem>> menuItems, bool firstItemIsNil)
        : Base(source, destination, std::move(property), std::nullopt, menuItems, firstItemIsNil)
    {
        update();
    }

protected:
    void update() override
    {
        std::optional<QString> value;
        if (m_source && m_source->currentIndex() >= 0 &&
            !(m_firstItemIsNil && m_source->currentIndex() == 0))
            value = m_source->itemText(m_source->currentIndex());
        this->write(value);
    }
};

// Line edit and optional text. Writes when editing ends (Return, or leaving the field) and,
// with updatesWhileTyping, after every edit.
template<typename D>
class TextBinding : public detail::PropertyBinding<QLineEdit, D, std::optional<QString>>
{
    using Base = detail::PropertyBinding<QLineEdit, D, std::optional<QString>>;
    using Base::m_destination;
    using Base::m_property;
    using Base::m_source;

public:
    using Property = typename Base::Property;

    TextBinding(QLineEdit *source, D *destination, Property property, bool updatesWhileTyping)
        : Base(source, destination, std::move(property))
    {
        if (m_source) {
            const std::optional<QString> value =
                m_destination ? m_property.value(*m_destination) : std::nullopt;
            m_source->setText(value.value_or(QString()));
            this->connect(m_source, &QLineEdit::editingFinished, this, &Binding::sourceDidChange);
            if (updatesWhileTyping)
                this->connect(m_source, &QLineEdit::textEdited, this,
                              [this] { controlTextDidChange(); });
        }
    }

    // Every edit of the field while typing.
    void controlTextDidChange() { this->sourceDidChange(); }

protected:
    void update() override
    {
        std::optional<QString> value;
        if (m_source)
            value = m_source->text();
        this->write(value);
    }
};

// Line edit with a formatter, and a value of any type: the callback turns the field's text
// into a value; when it gives none, nothing is written and the delegate is not told.
template<typename D, typename V>
class FormattedTextBinding : public detail::PropertyBinding<QLineEdit, D, V>
{
    using Base = detail::PropertyBinding<QLineEdit, D, V>;
    using Base::m_destination;
    using Base::m_property;
    using Base::m_source;

public:
    using Property = typename Base::Property;
    using FormatterCallback =
        std::function<std::optional<V>(const std::optional<QString> &, TextFormatter *)>;

    FormattedTextBinding(QLineEdit *source, D *destination, Property property,
                         FormatterCallback formatterCallback)
        : Base(source, destination, std::move(property))
        , m_formatterCallback(std::move(formatterCallback))
    {
        if (m_source) {
            if (TextFormatter *formatter = formatterOf(m_source); formatter && m_destination) {
                if (const std::optional<QString> text =
                        formatter->string(QVariant::fromValue(m_property.value(*m_destination))))
                    m_source->setText(*text);
            }
            this->connect(m_source, &QLineEdit::editingFinished, this, &Binding::sourceDidChange);
        }
    }

    const FormatterCallback &formatterCallback() const { return m_formatterCallback; }
    void setFormatterCallback(FormatterCallback callback)
    {
        m_formatterCallback = std::move(callback);
    }

protected:
    void update() override
    {
        const std::optional<QString> text =
            m_source ? std::optional<QString>(m_source->text()) : std::nullopt;
        TextFormatter *formatter = m_source ? formatterOf(m_source) : nullptr;
        std::optional<V> value =
            m_formatterCallback ? m_formatterCallback(text, formatter) : std::nullopt;
        if (!value)
            return;
        this->write(std::move(*value));
    }

private:
    FormatterCallback m_formatterCallback;
};

namespace detail {
// Hands a new binding to its model's delegate, which keeps it alive.
template<typename D, typename B> void keep(D &object, std::shared_ptr<B> binding)
{
    if (BindableDelegate *delegate = object.bindableDelegate())
        delegate->addBinding(std::move(binding));
}
} // namespace detail

// Makes a binding of the given kind with `object` as its model and hands it to the model's
// delegate; without a delegate nothing keeps it, so it ends here after its first copy into
// the control:
//   bind<CheckboxBinding>(model, checkBox, &Model::flag);
//   bind<PopUpBinding>(model, popUp, &Model::choice, QStringList{...}, true);
template<template<typename> class Kind, typename D, typename Control, typename Property,
         typename... Args>
void bind(D &object, Control *control, Property property, Args &&...args)
{
    detail::keep(object, std::make_shared<Kind<D>>(control, &object, std::move(property),
                                                   std::forward<Args>(args)...));
}

template<template<typename, typename> class Kind, typename D, typename V, typename Callback>
void bind(D &object, QLineEdit *control, KeyPath<D, V> property, Callback formatterCallback)
{
    detail::keep(object, std::make_shared<Kind<D, V>>(
                             control, &object, std::move(property),
                             typename Kind<D, V>::FormatterCallback(std::move(formatterCallback))));
}

template<template<typename, typename> class Kind, typename D, typename V, typename Callback>
void bind(D &object, QLineEdit *control, V D::*member, Callback formatterCallback)
{
    bind<Kind>(object, control, KeyPath<D, V>(member), std::move(formatterCallback));
}

} // namespace QXExtensions
