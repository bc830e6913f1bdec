#include "ruleeditor.h"

#include "Shotwright/elidingcombobox.h"
#include "exiftagcriterion.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>
#include <numeric>
#include <optional>

namespace Shotwright {

namespace {

bool isSeparator(const CriterionPtr &item)
{
    return item && item->displayValue().kind == DisplayValue::Kind::Separator;
}

QStringList titles(const CriterionList &items)
{
    QStringList out;
    out.reserve(items.size());
    for (const CriterionPtr &item : items)
        out.append(isSeparator(item) ? QStringLiteral("\x1f-") : item->displayValue().text);
    return out;
}

// Rebuilding replaces widgets while one of them may still be delivering the signal that led
// here, so widgets are hidden at once and deleted later.
void retire(QWidget *widget)
{
    if (!widget)
        return;
    // A retired field must not commit on the focus loss that hiding it causes.
    widget->blockSignals(true);
    for (QObject *child : widget->findChildren<QObject *>())
        child->blockSignals(true);
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// A row's note shortens itself to the room the row has, so a long note never makes the row wider
// than the window and pushes its buttons out of sight; the whole text stays in the tool tip.
class RowNoteLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void setNote(const QString &text)
    {
        // Every change of the rows sets every row's note; most stay as they were.
        if (text == m_full)
            return;
        m_full = text;
        updateGeometry();
        elide();
    }
    QString note() const { return m_full; }

    QSize sizeHint() const override { return {fullWidth(), QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4,
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // The text's width rounded up, so a note given the width it asked for is never shortened.
    int fullWidth() const
    {
        return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full))) + 1;
    }
    void elide()
    {
        if (m_full.isEmpty()) {
            setText(QString());
            return;
        }
        setText(width() >= fullWidth() ? m_full
                                       : fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

    QString m_full;
};

// A row's pop-up. Sized as QComboBox sizes itself to its contents, but from the widest title of
// its shared menu, measured once per menu: asking each of a thousand rows to measure a thousand
// titles, and making each one's pop-up window up front to do so, is what made big documents slow.
class RowComboBox : public ElidingComboBox
{
public:
    using ElidingComboBox::ElidingComboBox;

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        const QVariant measured = model() ? model()->property(textWidthProperty) : QVariant();
        int width = measured.isValid() ? measured.toInt() : 0;
        if (count() == 0)
            width = 7 * metrics.horizontalAdvance(u'x');
        QSize size(width, qMax(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, size, this);
    }
    static constexpr const char *textWidthProperty = "shotwrightTextWidth";
};

// Showing or hiding a widget of a visible layout lays it out at once. While this lives, the
// rows' layout waits, and it is laid out once afterwards.
class LayoutPause
{
public:
    explicit LayoutPause(QLayout *rows)
        : m_layout(rows->parentWidget() ? rows->parentWidget()->layout() : nullptr)
    {
        if (m_layout && m_layout->isEnabled())
            m_layout->setEnabled(false);
        else
            m_layout = nullptr;
    }
    ~LayoutPause()
    {
        if (m_layout) {
            m_layout->setEnabled(true);
            m_layout->invalidate();
        }
    }
    LayoutPause(const LayoutPause &) = delete;
    LayoutPause &operator=(const LayoutPause &) = delete;

private:
    QLayout *m_layout;
};

} // namespace

struct RuleEditor::Row
{
    QWidget *container = nullptr;
    QHBoxLayout *items = nullptr;
    RowNoteLabel *note = nullptr;
    QToolButton *remove = nullptr;
    QToolButton *add = nullptr;
    CriterionList roots;
    CriterionList path;
    QList<QWidget *> controls;      // one per level
    QList<QStringList> shownTitles; // the menu each combo box shows
    CriterionPtr wantedTag;         // the destination last chosen, kept across refills
    // What the row asks of the columns; none once a control or the note changed.
    std::optional<RuleEditor::RowMeasure> measure;
};

RuleEditor::RuleEditor(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(4, 4, 4, 4);
    contentLayout->setSpacing(2);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(2);
    contentLayout->addLayout(m_rowsLayout);

    // With no rows the editor still offers a way to add one.
    auto *hint = new QToolButton(content);
    hint->setText(QStringLiteral("+"));
    hint->setToolTip(tr("Add a mapping"));
    hint->setAccessibleName(tr("Add a mapping"));
    hint->setAutoRaise(true);
    connect(hint, &QToolButton::clicked, this, [this] { addRow(); });
    m_emptyRowHint = hint;
    contentLayout->addWidget(hint, 0, Qt::AlignLeft);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    m_emptyRowHint->setVisible(m_editable);
}

RuleEditor::~RuleEditor()
{
    // The shared menus go first: each pop-up then lets go of a menu that is gone, instead of
    // each one seeking itself among the thousands a menu serves.
    qDeleteAll(m_menuModels);
    m_menuModels.clear();
    qDeleteAll(m_rows);
}

void RuleEditor::setRootsFactory(RootsFactory factory)
{
    m_rootsFactory = std::move(factory);
}

void RuleEditor::setRowNoteProvider(RowNoteProvider provider)
{
    m_noteProvider = std::move(provider);
    updateNotes();
}

void RuleEditor::setCanAddRows(bool canAdd, const QString &reason)
{
    m_emptyRowHint->setEnabled(canAdd);
    m_emptyRowHint->setToolTip(canAdd || reason.isEmpty() ? tr("Add a mapping") : reason);
}

void RuleEditor::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    for (Row *row : std::as_const(m_rows))
        rebuildRow(*row);
    m_emptyRowHint->setVisible(m_editable && m_rows.isEmpty());
    alignColumns();
}

int RuleEditor::numberOfRows() const
{
    return int(m_rows.size());
}

CriterionList RuleEditor::criteria(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->path : CriterionList();
}

CriterionList RuleEditor::roots(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->roots : CriterionList();
}

namespace {

// Items of two paths that stand for the same choice: same kind and same title (for a text
// field, the same placeholder).
bool sameChoice(const CriterionPtr &a, const CriterionPtr &b)
{
    if (!a || !b || a->className() != b->className())
        return false;
    const DisplayValue left = a->displayValue();
    const DisplayValue right = b->displayValue();
    if (left.kind != right.kind)
        return false;
    if (left.kind == DisplayValue::Kind::TextField)
        return left.field && right.field &&
               left.field->placeholderString() == right.field->placeholderString();
    return left.text == right.text;
}

} // namespace

CriterionList RuleEditor::filledBelow(const CriterionPtr &item, const CriterionList &previous,
                                      int level, const CriterionPtr &wantedTag) const
{
    const auto previousTag = std::dynamic_pointer_cast<ExifTagCriterion>(wantedTag);
    CriterionList out;
    CriterionPtr current = item;
    // A row never loops back, but a bound keeps a faulty item graph from hanging the editor.
    for (int depth = 0; current && depth < 64; ++depth) {
        const CriterionPtr old = previous.value(level + 1 + depth);
        CriterionPtr first;
        CriterionPtr kept;
        for (const CriterionPtr &child : current->children()) {
            if (isSeparator(child))
                continue;
            if (!first)
                first = child;
            auto tag = std::dynamic_pointer_cast<ExifTagCriterion>(child);
            if (tag ? previousTag && *tag == *previousTag : sameChoice(child, old)) {
                kept = child;
                break;
            }
        }
        const CriterionPtr next = kept ? kept : first;
        if (!next)
            break;
        if (kept && kept != old) {
            auto field = std::dynamic_pointer_cast<TextFieldCriterion>(kept);
            auto oldField = std::dynamic_pointer_cast<TextFieldCriterion>(old);
            if (field && oldField)
                field->setStringValue(oldField->stringValue());
        }
        out.append(next);
        current = next;
    }
    return out;
}

RuleEditor::Row *RuleEditor::makeRow(int index)
{
    auto *row = new Row;
    row->container = new QWidget;
    auto *layout = new QHBoxLayout(row->container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    row->items = new QHBoxLayout;
    row->items->setSpacing(4);
    layout->addLayout(row->items);
    row->note = new RowNoteLabel(row->container);
    row->note->setForegroundRole(QPalette::PlaceholderText);
    row->note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->note->hide();
    layout->addWidget(row->note);
    layout->addStretch(1);
    row->remove = new QToolButton(row->container);
    row->remove->setText(QStringLiteral("\u2212"));
    row->remove->setToolTip(tr("Remove this mapping"));
    row->remove->setAccessibleName(tr("Remove this mapping"));
    row->add = new QToolButton(row->container);
    row->add->setText(QStringLiteral("+"));
    row->add->setToolTip(tr("Add a mapping below"));
    row->add->setAccessibleName(tr("Add a mapping below"));
    layout->addWidget(row->remove);
    layout->addWidget(row->add);

    connect(row->remove, &QToolButton::clicked, this, [this, row] {
        commitPendingEdits();
        const int at = int(m_rows.indexOf(row));
        if (at >= 0)
            removeRow(at);
    });
    connect(row->add, &QToolButton::clicked, this, [this, row] {
        commitPendingEdits();
        const int at = int(m_rows.indexOf(row));
        if (at >= 0)
            insertRow(at + 1);
    });

    m_rows.insert(index, row);
    m_tabOrderStale = true;
    // Shown once it is filled (showRow), not on the next pass as a layout would have it: each
    // row shown on its own lays out every row again.
    row->container->hide();
    m_rowsLayout->insertWidget(index, row->container);
    return row;
}

void RuleEditor::showRow(Row &row)
{
    if (m_batchDepth > 0)
        m_rowsToShow.append(row.container);
    else
        row.container->show();
}

void RuleEditor::addRow()
{
    insertRow(int(m_rows.size()));
}

void RuleEditor::insertRow(int index)
{
    const CriterionList roots = m_rootsFactory ? m_rootsFactory() : CriterionList();
    if (roots.isEmpty())
        return;
    index = qBound(0, index, int(m_rows.size()));
    Row *row = makeRow(index);
    row->roots = roots;
    row->path = CriterionList{roots.first()} + filledBelow(roots.first());
    rebuildRow(*row);
    showRow(*row);
    rowsDidChange();
}

void RuleEditor::removeRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    Row *row = m_rows.takeAt(index);
    m_tabOrderStale = true;
    retire(row->container);
    delete row;
    rowsDidChange();
}

void RuleEditor::removeRowsFrom(int index)
{
    index = qMax(0, index);
    if (index >= m_rows.size())
        return;
    while (m_rows.size() > index) {
        Row *row = m_rows.takeLast();
        m_tabOrderStale = true;
        retire(row->container);
        delete row;
    }
    rowsDidChange();
}

void RuleEditor::setCriteria(int rowIndex, const CriterionList &roots, const CriterionList &path)
{
    if (rowIndex < 0 || rowIndex > m_rows.size() || path.isEmpty())
        return;
    if (rowIndex == m_rows.size()) {
        Row *row = makeRow(rowIndex);
        row->roots = roots;
        row->path = path;
        rebuildRow(*row);
        showRow(*row);
        rowsDidChange();
        return;
    }
    Row &row = *m_rows.at(rowIndex);
    // The rebuild after a store shows the row as it was: the destination it wants stays. Any
    // other destination (an undo, another document) is the row's new wish.
    const auto tagOf = [](const CriterionList &items) -> CriterionPtr {
        for (const CriterionPtr &item : items) {
            if (std::dynamic_pointer_cast<ExifTagCriterion>(item))
                return item;
        }
        return nullptr;
    };
    if (tagOf(row.path) != tagOf(path))
        row.wantedTag = nullptr;
    row.roots = roots;
    row.path = path;
    rebuildRow(row);
    rowsDidChange();
}

void RuleEditor::choose(int rowIndex, int level, const CriterionPtr &item)
{
    if (rowIndex < 0 || rowIndex >= m_rows.size() || !item || isSeparator(item))
        return;
    Row &row = *m_rows.at(rowIndex);
    if (level < 0 || level > row.path.size())
        return;
    const CriterionList options = level == 0 ? row.roots : row.path.at(level - 1)->children();
    if (!options.contains(item))
        return;
    if (level < row.path.size() && row.path.at(level) == item)
        return;
    // The destination the user chose stays wanted while passing through choices that do not
    // offer it (stepping through the mapper menu with the arrow keys).
    if (std::dynamic_pointer_cast<ExifTagCriterion>(item)) {
        row.wantedTag = item;
    } else if (!row.wantedTag) {
        for (const CriterionPtr &old : std::as_const(row.path)) {
            if (std::dynamic_pointer_cast<ExifTagCriterion>(old))
                row.wantedTag = old;
        }
    }
    row.path = row.path.mid(0, level) + CriterionList{item} +
               filledBelow(item, row.path, level, row.wantedTag);
    rebuildRow(row);
    rowsDidChange();
}

void RuleEditor::rebuildRow(Row &row)
{
    row.measure.reset();
    const int levels = int(row.path.size());
    row.controls.resize(std::max(row.controls.size(), qsizetype(levels)), nullptr);
    row.shownTitles.resize(row.controls.size());

    for (int level = 0; level < levels; ++level) {
        const CriterionPtr &item = row.path.at(level);
        const CriterionList options = level == 0 ? row.roots : row.path.at(level - 1)->children();
        const DisplayValue display = item->displayValue();
        QWidget *&control = row.controls[level];

        if (display.kind == DisplayValue::Kind::TextField) {
            auto *edit = qobject_cast<QLineEdit *>(control);
            if (!edit) {
                retire(control);
                edit = new QLineEdit(row.container);
                m_tabOrderStale = true;
                // Its width is its column's (alignColumns).
                edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
                Row *rowPtr = &row;
                const auto commit = [this, rowPtr, edit, level](bool always) {
                    if (!m_rows.contains(rowPtr) || level >= rowPtr->path.size())
                        return;
                    if (!always && !edit->isModified())
                        return;
                    auto *field = dynamic_cast<TextFieldCriterion *>(rowPtr->path.at(level).get());
                    if (!field)
                        return;
                    const QString shown = field->editorChanged(edit->text());
                    if (edit->text() != shown)
                        edit->setText(shown);
                    edit->setModified(false);
                    // The receiver may rebuild the rows: nothing may touch `edit` after this.
                    emit textCommitted(field);
                };
                connect(edit, &QLineEdit::returnPressed, this, [commit] { commit(true); });
                connect(edit, &QLineEdit::editingFinished, this, [commit] { commit(false); });
                row.items->insertWidget(level, edit);
                control = edit;
            }
            edit->setPlaceholderText(display.field && display.field->placeholderString()
                                         ? *display.field->placeholderString()
                                         : QString());
            if (edit->text() != display.text) {
                edit->setText(display.text);
                edit->setModified(false);
            }
            edit->setReadOnly(!m_editable);
            edit->setEnabled(m_editable);
            row.shownTitles[level].clear();
        } else if (options.size() <= 1) {
            auto *label = qobject_cast<QLabel *>(control);
            if (!label) {
                retire(control);
                label = new QLabel(row.container);
                m_tabOrderStale = true;
                row.items->insertWidget(level, label);
                control = label;
            }
            label->setText(display.text);
            row.shownTitles[level].clear();
        } else {
            auto *combo = dynamic_cast<RowComboBox *>(control);
            if (!combo) {
                retire(control);
                combo = new RowComboBox(row.container);
                m_tabOrderStale = true;
                Row *rowPtr = &row;
                connect(combo, &QComboBox::activated, this, [this, rowPtr, level](int index) {
                    commitPendingEdits();
                    const int at = int(m_rows.indexOf(rowPtr));
                    if (at < 0 || level > rowPtr->path.size())
                        return;
                    const CriterionList options =
                        level == 0 ? rowPtr->roots : rowPtr->path.at(level - 1)->children();
                    choose(at, level, options.value(index));
                });
                row.items->insertWidget(level, combo);
                control = combo;
                row.shownTitles[level].clear();
            }
            const QStringList wanted = titles(options);
            if (row.shownTitles[level] != wanted || combo->count() != options.size()) {
                const QSignalBlocker blocker(combo);
                combo->setModel(menuModel(wanted, options));
                combo->updateGeometry();
                row.shownTitles[level] = wanted;
            }
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(int(options.indexOf(item)));
            combo->setToolTip(combo->currentText());
            combo->setEnabled(m_editable);
        }
    }

    // Levels the new path no longer has.
    while (row.controls.size() > levels) {
        retire(row.controls.takeLast());
        m_tabOrderStale = true;
        row.shownTitles.removeLast();
    }

    row.remove->setVisible(m_editable);
    row.add->setVisible(m_editable);
}

QStandardItemModel *RuleEditor::menuModel(const QStringList &titles, const CriterionList &options)
{
    if (QStandardItemModel *model = m_menuModels.value(titles))
        return model;
    auto *model = new QStandardItemModel(this);
    QList<QStandardItem *> items;
    items.reserve(options.size());
    for (const CriterionPtr &option : options) {
        auto *item = new QStandardItem;
        if (isSeparator(option)) {
            // What QComboBox::insertSeparator makes: a line that cannot be chosen.
            item->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        } else {
            item->setText(option->displayValue().text);
        }
        items.append(item);
    }
    model->invisibleRootItem()->appendRows(items);
    // The width the pop-ups need for their widest title, as QComboBox measures it.
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (QStandardItem *item : std::as_const(items))
        widest = std::max(widest, metrics.boundingRect(item->text()).width());
    model->setProperty(RowComboBox::textWidthProperty, widest);
    m_menuModels.insert(titles, model);
    return model;
}

void RuleEditor::beginBatch()
{
    ++m_batchDepth;
}

void RuleEditor::endBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    if (!m_rowsToShow.isEmpty()) {
        // The new rows are shown together and laid out once.
        const LayoutPause pause(m_rowsLayout);
        for (const QPointer<QWidget> &container : std::as_const(m_rowsToShow))
            if (container)
                container->show();
        m_rowsToShow.clear();
    }
    if (m_changedInBatch) {
        m_changedInBatch = false;
        rowsDidChange();
    }
}

void RuleEditor::rowsDidChange()
{
    if (m_batchDepth > 0) {
        m_changedInBatch = true;
        return;
    }
    m_emptyRowHint->setVisible(m_editable && m_rows.isEmpty());
    // Only rows whose widgets came or went change the order; the rest keep theirs.
    if (m_tabOrderStale) {
        m_tabOrderStale = false;
        updateTabOrder();
    }
    updateNotes();
    alignColumns();
    emit rowsChanged();
}

void RuleEditor::updateNotes()
{
    const QList<RowNote> notes = m_noteProvider ? m_noteProvider() : QList<RowNote>();
    // A note shown or hidden would otherwise lay out every row again, each on its own.
    const LayoutPause pause(m_rowsLayout);
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = *m_rows.at(i);
        const RowNote note = notes.value(i);
        if (note.text != row.note->note() ||
            note.text.isEmpty() == row.note->isVisibleTo(row.container))
            row.measure.reset();
        row.note->setNote(note.text);
        row.note->setToolTip(note.toolTip.isEmpty() ? note.text : note.toolTip);
        row.note->setVisible(!note.text.isEmpty());
    }
}

bool RuleEditor::commitEditing()
{
    TextFieldCriterion *field = commitPendingEdits();
    if (!field)
        return false;
    emit textCommitted(field);
    return true;
}

// Text typed but not yet committed (the user went straight to a button or a menu, which take
// no focus) belongs to the change that follows, not lost to the rebuild after it.
TextFieldCriterion *RuleEditor::commitPendingEdits()
{
    TextFieldCriterion *committed = nullptr;
    for (Row *row : std::as_const(m_rows)) {
        for (int level = 0; level < row->controls.size() && level < row->path.size(); ++level) {
            auto *edit = qobject_cast<QLineEdit *>(row->controls.at(level));
            auto *field = dynamic_cast<TextFieldCriterion *>(row->path.at(level).get());
            if (!edit || !field || !edit->isModified())
                continue;
            const QString shown = field->editorChanged(edit->text());
            if (edit->text() != shown)
                edit->setText(shown);
            edit->setModified(false);
            committed = field;
        }
    }
    return committed;
}

void RuleEditor::updateTabOrder()
{
    QWidget *previous = nullptr;
    for (Row *row : std::as_const(m_rows)) {
        QList<QWidget *> chain = row->controls;
        chain << row->remove << row->add;
        for (QWidget *w : std::as_const(chain)) {
            if (!w || w->focusPolicy() == Qt::NoFocus)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

QWidget *RuleEditor::control(int row, int level) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_rows.at(row)->controls.value(level);
}

QWidget *RuleEditor::addButton(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->add : nullptr;
}

QWidget *RuleEditor::removeButton(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->remove : nullptr;
}

QString RuleEditor::rowNote(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->note->note() : QString();
}

RuleEditor::RowMeasure RuleEditor::measure(const Row &row) const
{
    const int em = fontMetrics().horizontalAdvance(u'M');
    RowMeasure measure;
    const int levels = int(row.controls.size());
    measure.natural.resize(levels, 0);
    measure.minimum.resize(levels, 0);
    for (int level = 0; level < levels; ++level) {
        const QWidget *control = row.controls.at(level);
        if (!control)
            continue;
        int natural = em * 9;
        int minimum = em * 6;
        // A text field has room for a delimiter, a word or a short pattern, however narrow the
        // window; the other controls ask for their own width.
        if (!qobject_cast<const QLineEdit *>(control)) {
            natural = control->sizeHint().width();
            minimum = natural;
        }
        if (qobject_cast<const QComboBox *>(control)) {
            // A long header or tag shortens to "…" rather than widening every row.
            natural = std::min(natural, em * 60);
            minimum = std::min(natural, control->minimumSizeHint().width());
        }
        measure.natural[level] = natural;
        measure.minimum[level] = minimum;
    }
    // What a row needs beside its controls: spacing, its note's least and its buttons, and
    // around the rows the content's margins, the frame and a vertical scroll bar.
    const bool noted = row.note->isVisibleTo(row.container);
    const int spacing = row.container->layout()->spacing();
    measure.extra = spacing * (levels + 3) + (noted ? row.note->minimumSizeHint().width() : 0) +
                    row.remove->sizeHint().width() + row.add->sizeHint().width() + 8 +
                    2 * m_scroll->frameWidth() + m_scroll->verticalScrollBar()->sizeHint().width();
    measure.note = noted ? row.note->sizeHint().width() : 0;
    return measure;
}

RuleEditor::Columns RuleEditor::columns() const
{
    Columns columns;
    for (Row *row : m_rows) {
        // Measuring asks every control for its size: only rows that changed are asked again.
        if (!row->measure)
            row->measure = measure(*row);
        const RowMeasure &measure = *row->measure;
        const int levels = int(measure.natural.size());
        if (levels > columns.natural.size()) {
            columns.natural.resize(levels, 0);
            columns.minimum.resize(levels, 0);
        }
        for (int level = 0; level < levels; ++level) {
            columns.natural[level] = std::max(columns.natural[level], measure.natural[level]);
            columns.minimum[level] = std::max(columns.minimum[level], measure.minimum[level]);
        }
        columns.rows.append({levels, measure.extra});
        columns.note = std::max(columns.note, measure.note);
    }
    return columns;
}

// The widths of the first `levels` columns, added up.
static int widthOf(const QList<int> &widths, int levels)
{
    return std::accumulate(widths.begin(), widths.begin() + std::min(levels, int(widths.size())),
                           0);
}

void RuleEditor::alignColumns()
{
    // One width per level in every row, so that the columns line up; the widths shrink
    // together towards their least when the editor is narrower than they would like.
    // The widest columns give way first, each down to its least, as far as the tightest row
    // needs: no column is narrower than `ceiling` unless it asks for less.
    const Columns columns = this->columns();
    const auto widthsUnder = [&columns](int ceiling) {
        QList<int> widths = columns.natural;
        for (int level = 0; level < widths.size(); ++level)
            widths[level] = std::max(columns.minimum[level], std::min(widths[level], ceiling));
        return widths;
    };
    const auto fits = [&](int ceiling) {
        const QList<int> widths = widthsUnder(ceiling);
        for (const auto &[levels, extra] : columns.rows) {
            if (widthOf(widths, levels) + extra > width())
                return false;
        }
        return true;
    };
    int low = 0;
    int high = columns.natural.isEmpty()
                   ? 0
                   : *std::max_element(columns.natural.begin(), columns.natural.end());
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    const QList<int> widths = widthsUnder(low);
    for (Row *row : std::as_const(m_rows)) {
        for (int level = 0; level < row->controls.size(); ++level) {
            QWidget *control = row->controls.at(level);
            const int width = widths.at(level);
            if (control && (control->minimumWidth() != width || control->maximumWidth() != width))
                control->setFixedWidth(width);
        }
    }
}

int RuleEditor::minimumRowsWidth() const
{
    const Columns columns = this->columns();
    // An empty editor, or one of short rows, is still as wide as a few controls.
    int width = fontMetrics().horizontalAdvance(u'M') * 40;
    for (const auto &[levels, extra] : columns.rows)
        width = std::max(width, widthOf(columns.minimum, levels) + extra);
    return width;
}

void RuleEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    alignColumns();
}

QSize RuleEditor::sizeHint() const
{
    const int em = fontMetrics().horizontalAdvance(u'M');
    const Columns columns = this->columns();
    int width = em * 40;
    for (const auto &[levels, extra] : columns.rows)
        width = std::max(width, widthOf(columns.natural, levels) + extra + columns.note);
    const int rowHeight = fontMetrics().height() + 14;
    // No more than eight rows' height is asked for: the rest scrolls.
    int height = 0;
    for (const Row *row : m_rows) {
        if (height >= 8 * rowHeight)
            break;
        height += row->container->sizeHint().height() + 2;
    }
    height = std::clamp(height, 3 * rowHeight, 8 * rowHeight);
    return {width, height + 16};
}

} // namespace Shotwright
