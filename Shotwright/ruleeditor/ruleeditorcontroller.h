#pragma once

#include "Shotwright/ruleeditor/ruleeditor.h"

#include "Shotwright/filewrapper.h"
#include "WrightKit/metadatamapping.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace Shotwright {

class MappingsDoc;

// Keeps one window's rule editor and its document's mapping rows in step.
//
// How the main window uses it:
//   auto *editor = new RuleEditor(parent);            // place it in the layout
//   auto *rules = new RuleEditorController(editor, this);
//   rules->setDocument(doc);                          // at the first appearance
//   rules->setFirstLoad(false);                       // when the first-load rule ends
//   ViewController::reloadCriteria(): rules->reloadCriteria(panel->panelDataSource()->fieldNames())
//   ViewController::saveCriteria():   rules->saveCriteria()
//   rules->setSettingsProvider(...)                   // the panel's settings file, stored
//                                                     // in the same step as the rows
//   assignMetadata: rules->metadataMappings()
//   editability: editor->setEditable(doc->isEditable())
//
// The controller itself stores on every change of its own editor (rows added, removed, an item
// chosen, a text field committed) and rebuilds the editor when the document's rows change (a
// store, an undo, a redo). A text edit stores this window's rows only: the window must not
// store on criteriaChanged posts of other windows.
class RuleEditorController : public QObject
{
    Q_OBJECT

public:
    RuleEditorController(RuleEditor *editor, QObject *parent = nullptr);
    ~RuleEditorController() override;

    RuleEditor *editor() const { return m_editor; }

    // Observes the document's rows; stores go through its undoable storeContents().
    void setDocument(MappingsDoc *document);
    MappingsDoc *document() const;

    // While true (the default), saveCriteria() stores nothing.
    bool firstLoad() const { return m_firstLoad; }
    void setFirstLoad(bool firstLoad) { m_firstLoad = firstLoad; }
    bool criteriaAreLoading() const { return m_criteriaAreLoading; }

    // The field names of the current data source, in its order; kept for later rebuilds.
    QStringList fieldNames() const { return m_fieldNames; }

    // What a rebuild does with stored mappings whose field the data source lacks: keep each as
    // a read-only row that is written back unchanged, or leave them out so that the next store
    // drops them (the user agreed to that on importing a file with other headers).
    enum class MissingFields { keep, drop };
    // Rebuilds the roots from `fieldNames` and the rows from the document's mappings.
    void reloadCriteria(const QStringList &fieldNames,
                        MissingFields missingFields = MissingFields::keep);
    // The same with the field names of the last reload (used when the document's rows change).
    void reloadCriteria();
    // Puts one stored mapping into row `index`; false when it is not placed (no fields at all, or
    // its field is missing while a rebuild drops such mappings).
    bool restoreRow(const WrightKit::MetadataMapping &mapping, int index);
    // Stores the editor's rows, with the settings file the provider gives, in the document as
    // one step (none when nothing changed); false when a guard stopped it.
    bool saveCriteria();
    using SettingsProvider = std::function<std::optional<FileWrapper>()>;
    void setSettingsProvider(SettingsProvider provider)
    {
        m_settingsProvider = std::move(provider);
    }

    // One mapping per complete row (a source field and a destination tag), in row order.
    QList<WrightKit::MetadataMapping> metadataMappings() const;

signals:
    void criteriaSaved();
    void criteriaReloaded();

private:
    CriterionList makeRoots() const;
    // The mapping row `row` stands for; none while it is incomplete.
    std::optional<WrightKit::MetadataMapping> rowMapping(int row) const;
    QList<RuleEditor::RowNote> rowNotes() const;
    QString hiddenStepsNote(const CriterionList &path, QString *toolTip) const;
    // Puts `mapping` into row `index` as a read-only row that is written back unchanged.
    bool placeKept(const WrightKit::MetadataMapping &mapping, KeptMappingCriterion::Reason reason,
                   int index);

    QPointer<RuleEditor> m_editor;
    QPointer<MappingsDoc> m_document;
    QMetaObject::Connection m_rowsConnection;
    QStringList m_fieldNames;
    QStringList m_rowsFieldNames; // the fields the editor's rows were made with
    SettingsProvider m_settingsProvider;
    bool m_firstLoad = true;
    bool m_criteriaAreLoading = false;
    MissingFields m_missingFields = MissingFields::keep;
};

} // namespace Shotwright
