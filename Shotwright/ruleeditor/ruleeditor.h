#pragma once

#include "Shotwright/ruleeditor/criterion.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace Shotwright {

// A list of rows, each a path of criteria from a root item to a leaf. Every level shows a
// pop-up menu of the parent's children (separators shown, never selectable), a plain label when
// the parent has a single child, or an embedded text field; each row has "+" (insert a row
// below) and "−" (remove the row). Choosing an item refills the levels below with first
// children. rowsChanged() is emitted after every change of the rows, the program's own
// included.
//
// Each row has its own set of root items, made by the roots factory when the row is created,
// so two rows on the same source field never share settings.
class RuleEditor : public QWidget
{
    Q_OBJECT

public:
    using RootsFactory = std::function<CriterionList()>;
    // A short note shown at the end of a row (for example about kept settings); empty for none.
    struct RowNote
    {
        QString text;
        QString toolTip;
    };
    // The notes of all rows in row order, asked after each change of the rows, since a note may
    // depend on other rows.
    using RowNoteProvider = std::function<QList<RowNote>()>;

    explicit RuleEditor(QWidget *parent = nullptr);
    ~RuleEditor() override;

    void setRootsFactory(RootsFactory factory);
    void setRowNoteProvider(RowNoteProvider provider);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // Whether the empty editor's "+" can add a row (the roots factory has items to offer), and
    // its tool tip when it cannot, so it never silently does nothing.
    void setCanAddRows(bool canAdd, const QString &reason = QString());
    QWidget *emptyRowHint() const { return m_emptyRowHint; }

    int numberOfRows() const;
    // The row's items, root first.
    CriterionList criteria(int row) const;
    CriterionList roots(int row) const;

    // Appends a row filled with the first item at every level (nothing when there are no roots).
    void addRow();
    void insertRow(int index);
    void removeRow(int index);
    void removeRowsFrom(int index);
    // Replaces a row's roots and path; `path` starts with one of `roots`.
    void setCriteria(int row, const CriterionList &roots, const CriterionList &path);
    // Chooses `item` (a child of the row's item at `level - 1`, or a root for level 0) and
    // refills the levels below.
    void choose(int row, int level, const CriterionPtr &item);

    // Takes text typed into a field but not yet committed (by Return or a focus change) into
    // its item, reporting it with textCommitted(); true when there was such text. Called
    // before the document is saved or closed, so typing is never lost.
    bool commitEditing();

    // The row's widgets, for focus handling and tests: the control at each level.
    QWidget *control(int row, int level) const;
    QWidget *addButton(int row) const;
    QWidget *removeButton(int row) const;
    QString rowNote(int row) const;

    // The least width at which every row shows whole, its buttons included, with its controls
    // at their narrowest.
    int minimumRowsWidth() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    void rowsChanged();
    // A text field of the editor committed its text (Return or focus loss after an edit).
    void textCommitted(Shotwright::TextFieldCriterion *field);

private:
    struct Row;
    void rebuildRow(Row &row);
    // After rows came, went or changed: the empty editor's hint, the tab order, the notes, and
    // rowsChanged.
    void rowsDidChange();
    void updateNotes();
    TextFieldCriterion *commitPendingEdits();
    void renumber();
    void updateTabOrder();
    // The first choice at every level below `item` (at `level`), except where the new choices
    // still offer what the row had: the destination `wantedTag`, or an item like the one at the
    // same level of the `previous` path (the mapper, a case), whose text is kept too.
    CriterionList filledBelow(const CriterionPtr &item, const CriterionList &previous = {},
                              int level = 0, const CriterionPtr &wantedTag = nullptr) const;
    Row *makeRow(int index);
    // The width each level's controls ask for and the least they take, over all rows, and what
    // the widest row needs beside them.
    struct Columns
    {
        QList<int> natural;
        QList<int> minimum;
        QList<std::pair<int, int>> rows; // per row: its levels, and what it needs beside them
        int note = 0;                    // the widest note, whole
    };
    Columns columns() const;
    void alignColumns();

    QList<Row *> m_rows;
    QVBoxLayout *m_rowsLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_emptyRowHint = nullptr;
    RootsFactory m_rootsFactory;
    RowNoteProvider m_noteProvider;
    bool m_editable = true;
};

} // namespace Shotwright
