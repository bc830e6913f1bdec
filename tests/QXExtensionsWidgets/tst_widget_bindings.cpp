#include "QXExtensions/Widgets/bindings.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace QXExtensions;

namespace {

class Model : public QObject, public Bindable
{
public:
    bool flag = false;
    std::optional<QString> choice;
    std::optional<QString> name;
    int number = 0;

    BindableDelegate *bindableDelegate() const override { return m_delegate; }
    void setBindableDelegate(BindableDelegate *delegate) override { m_delegate = delegate; }

private:
    BindableDelegate *m_delegate = nullptr;
};

class Delegate : public BindableDelegate
{
public:
    QList<std::shared_ptr<Binding>> bindings() const override { return m_bindings; }
    void setBindings(const QList<std::shared_ptr<Binding>> &bindings) override
    {
        m_bindings = bindings;
    }
    void bindableDidChange(Bindable *object) override
    {
        ++told;
        last = object;
        if (onChange)
            onChange();
    }

    int told = 0;
    Bindable *last = nullptr;
    std::function<void()> onChange;

private:
    QList<std::shared_ptr<Binding>> m_bindings;
};

class IntegerFormatter : public TextFormatter
{
public:
    using TextFormatter::TextFormatter;
    std::optional<QString> string(const QVariant &value) const override
    {
        return QStringLiteral("#%1").arg(value.toInt());
    }
};

std::optional<int> parseNumber(const std::optional<QString> &text, TextFormatter *formatter)
{
    bool ok = false;
    const int n = text.value_or(QString()).remove('#').toInt(&ok);
    return ok && formatter ? std::optional<int>(n) : std::nullopt;
}

class Bindings : public ::testing::Test
{
protected:
    Bindings()
    {
        model.setBindableDelegate(&delegate);
        window.setLayout(new QVBoxLayout);
        window.show();
    }
    template<typename W> W *add(W *widget)
    {
        window.layout()->addWidget(widget);
        return widget;
    }

    QWidget window;
    Delegate delegate;
    Model model;
};

} // namespace

TEST_F(Bindings, CheckBoxWritesItsStateAsATruthValue)
{
    model.flag = true;
    auto *box = add(new QCheckBox);
    box->setTristate(true);
    bind<CheckboxBinding>(model, box, &Model::flag);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(delegate.told, 0);
    ASSERT_EQ(delegate.bindings().size(), 1);

    const struct
    {
        Qt::CheckState after;
        bool written;
    } clicks[] = {{Qt::Unchecked, false}, {Qt::PartiallyChecked, true}, {Qt::Checked, true}};
    for (const auto &c : clicks) {
        box->click();
        EXPECT_EQ(box->checkState(), c.after);
        EXPECT_EQ(model.flag, c.written);
    }
    EXPECT_EQ(delegate.told, 3);
    EXPECT_EQ(delegate.last, &model);

    // Without the control a binding does nothing at all.
    const std::shared_ptr<Binding> binding = delegate.bindings().first();
    delete box;
    binding->sourceDidChange();
    EXPECT_EQ(delegate.told, 3);
}

TEST_F(Bindings, PopUpWithFirstItemAsNone)
{
    model.choice = std::nullopt;
    auto *popUp = add(new QComboBox);
    bind<PopUpBinding>(model, popUp, &Model::choice, QStringList{"none", "A", "B"}, true);
    EXPECT_EQ(popUp->count(), 3);
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_EQ(model.choice, std::nullopt); // written back at once
    EXPECT_EQ(delegate.told, 1);

    QTest::keyClick(popUp, Qt::Key_Down);
    EXPECT_EQ(model.choice, "A");
    QTest::keyClick(popUp, Qt::Key_Up);
    EXPECT_EQ(model.choice, std::nullopt);
    EXPECT_EQ(delegate.told, 3);
}

TEST_F(Bindings, PopUpSelectsTheBoundTitleOrWritesTheSelectedOne)
{
    auto *popUp = add(new QComboBox);
    model.choice = "B";
    bind<PopUpBinding>(model, popUp, &Model::choice,
                       QList<MenuItem>{{"A", {}, 1}, {"B", {}, 2}, {"C", {}, 3}}, false);
    EXPECT_EQ(popUp->currentIndex(), 1);
    EXPECT_EQ(popUp->itemData(2), 3);
    EXPECT_EQ(model.choice, "B");

    // A bound title that is not there leaves the selection, which goes into the model.
    model.choice = "Z";
    popUp->setCurrentIndex(2);
    bind<PopUpBinding>(model, popUp, &Model::choice, std::optional<QStringList>(), false);
    EXPECT_EQ(popUp->count(), 3);
    EXPECT_EQ(model.choice, "C");
    EXPECT_EQ(delegate.told, 2);
}

TEST_F(Bindings, ComboBoxWritesTypedText)
{
    auto *combo = add(new QComboBox);
    combo->setEditable(true);
    model.choice = "B";
    bind<ComboBoxBinding>(model, combo, &Model::choice, QStringList{"none", "A", "B"}, true);
    EXPECT_EQ(combo->currentText(), "B");
    EXPECT_EQ(model.choice, "B");

    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "Q");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(model.choice, "Q");

    // Text typed over the first item is the typed text, not "no value".
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(model.choice, std::nullopt);
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "typed");
    combo->lineEdit()->editingFinished();
    EXPECT_EQ(model.choice, "typed");
}

TEST_F(Bindings, TextWhileTypingOrOnReturn)
{
    for (const bool whileTyping : {true, false}) {
        SCOPED_TRACE(whileTyping);
        Delegate counting;
        model.setBindableDelegate(&counting);
        model.name = std::nullopt;
        auto *field = add(new QLineEdit("old"));
        bind<TextBinding>(model, field, &Model::name, whileTyping);
        EXPECT_EQ(field->text(), "");
        QTest::keyClicks(field, "ab");
        EXPECT_EQ(counting.told, whileTyping ? 2 : 0);
        EXPECT_EQ(model.name, whileTyping ? std::optional<QString>("ab") : std::nullopt);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(model.name, "ab");
        EXPECT_EQ(counting.told, whileTyping ? 3 : 1);
        model.setBindableDelegate(&delegate);
    }
}

TEST_F(Bindings, FormattedTextWritesOnlyWhatTheCallbackReads)
{
    model.number = 7;
    auto *field = add(new QLineEdit);
    new IntegerFormatter(field);
    bind<FormattedTextBinding>(model, field, &Model::number, &parseNumber);
    EXPECT_EQ(field->text(), "#7");

    field->setText("abc");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model.number, 7);
    EXPECT_EQ(delegate.told, 0);

    field->setText("#12");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model.number, 12);
    EXPECT_EQ(delegate.told, 1);

    // Without a formatter the field keeps its text.
    auto *plain = add(new QLineEdit("as it was"));
    bind<FormattedTextBinding>(model, plain, &Model::number, &parseNumber);
    EXPECT_EQ(plain->text(), "as it was");
}

TEST_F(Bindings, LifetimeFollowsTheDelegatesList)
{
    // Without a delegate the value is copied once and nothing more happens.
    Model alone;
    alone.name = "first";
    auto *field = add(new QLineEdit);
    bind<TextBinding>(alone, field, &Model::name, true);
    EXPECT_EQ(field->text(), "first");
    QTest::keyClicks(field, "x");
    EXPECT_EQ(alone.name, "first");

    auto *box = add(new QCheckBox);
    bind<CheckboxBinding>(model, box, &Model::flag);
    delegate.removeAllBindings();
    box->click();
    EXPECT_FALSE(model.flag);
    EXPECT_EQ(delegate.told, 0);

    // A delegate may drop the bindings while it is told of a change.
    bind<CheckboxBinding>(model, box, &Model::flag);
    delegate.onChange = [&] { delegate.removeAllBindings(); };
    box->click();
    EXPECT_EQ(delegate.told, 1);
    EXPECT_TRUE(delegate.bindings().isEmpty());

    // A model that is gone is not written.
    auto *gone = new Model;
    gone->setBindableDelegate(&delegate);
    delegate.onChange = nullptr;
    bind<CheckboxBinding>(*gone, box, &Model::flag);
    delete gone;
    box->click();
    EXPECT_EQ(delegate.told, 1);
}
