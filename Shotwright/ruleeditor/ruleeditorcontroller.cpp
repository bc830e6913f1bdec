#include "ruleeditorcontroller.h"

#include "exiftagcriterion.h"

#include "Shotwright/mappingsdoc.h"

#include "Platform/log.h"

namespace Shotwright {

using WrightKit::MetadataMapping;
using WrightKit::ValueMapper;

RuleEditorController::RuleEditorController(RuleEditor *editor, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
{
    m_editor->setRootsFactory([this] { return makeRoots(); });
    m_editor->setRowNoteProvider(
        [this](const CriterionList &path, QString *toolTip) { return rowNote(path, toolTip); });
    connect(m_editor, &RuleEditor::rowsChanged, this, [this] { saveCriteria(); });
    // A committed text stores this window's rows only.
    connect(m_editor, &RuleEditor::textCommitted, this, [this] { saveCriteria(); });
}

RuleEditorController::~RuleEditorController() = default;

MappingsDoc *RuleEditorController::document() const
{
    return m_document;
}

void RuleEditorController::setDocument(MappingsDoc *document)
{
    if (m_document == document)
        return;
    disconnect(m_rowsConnection);
    m_document = document;
    if (m_document) {
        m_rowsConnection = connect(m_document, &MappingsDoc::currentCriteriaRowsChanged, this,
                                   [this] { reloadCriteria(); });
    }
}

CriterionList RuleEditorController::makeRoots() const
{
    CriterionList roots;
    roots.reserve(m_fieldNames.size());
    for (const QString &name : m_fieldNames)
        roots.append(sourceTagCriterion(name));
    return roots;
}

void RuleEditorController::reloadCriteria(const QStringList &fieldNames)
{
    m_fieldNames = fieldNames;
    reloadCriteria();
}

void RuleEditorController::reloadCriteria()
{
    if (!m_editor)
        return;
    m_criteriaAreLoading = true;
    Platform::systemLog(QStringLiteral("Updated with %1 new criteria from %2 key names")
                            .arg(m_fieldNames.size())
                            .arg(m_fieldNames.size()));

    const QList<MetadataMapping> mappings =
        m_document ? m_document->currentCriteriaRows() : QList<MetadataMapping>();
    if (mappings.isEmpty())
        Platform::systemLog(QStringLiteral("Document has no saved mappings"));

    int placed = 0;
    for (const MetadataMapping &mapping : mappings) {
        if (restoreRow(mapping, placed))
            ++placed;
    }
    // Rows the document no longer has (after an undo, or a mapping that cannot be placed).
    m_editor->removeRowsFrom(placed);

    if (m_editor->numberOfRows() == 0 && !m_fieldNames.isEmpty()) {
        Platform::printLine(QStringLiteral("Adding row"));
        m_editor->addRow();
    }
    Platform::systemLog(QStringLiteral("Finished updating criteria"));
    m_criteriaAreLoading = false;
    emit criteriaReloaded();
}

bool RuleEditorController::restoreRow(const MetadataMapping &mapping, int index)
{
    Platform::printLine(QStringLiteral("Adding row for '%1' at %2")
                            .arg(mapping.description(), QString::number(index)));
    if (!m_editor || !m_fieldNames.contains(mapping.keyName()))
        return false;

    const CriterionList roots = makeRoots();
    std::shared_ptr<SourceTagCriterion> root;
    for (const CriterionPtr &candidate : roots) {
        auto source = std::dynamic_pointer_cast<SourceTagCriterion>(candidate);
        if (source && source->name() == mapping.keyName()) {
            root = source;
            break;
        }
    }
    if (!root)
        return false;

    const WrightKit::ValueMapperChain &chain = mapping.actions();
    const CriterionList after = root->rowCriteria(mapping.destTag(), chain);
    CriterionList path{root};
    path.append(after);

    // Remember what the row cannot show, so that saving it again changes nothing.
    if (auto choice = after.isEmpty()
                          ? nullptr
                          : std::dynamic_pointer_cast<ConversionModeCriterion>(after.first())) {
        SourceTagCriterion::RestoredChain restored;
        restored.chain = chain;
        restored.choice = choice;
        restored.shownHead = choice->valueMapper(path);
        restored.headShown = !chain.mappers().isEmpty() && choice->mapperKind().has_value();
        const bool hidesMappers = chain.count() > (restored.headShown ? 1 : 0);
        const bool headDiffers =
            restored.headShown && restored.shownHead != chain.mappers().first();
        if (hidesMappers || headDiffers)
            root->setRestoredChain(restored);
    }

    if (m_editor->numberOfRows() - 1 < index)
        m_editor->addRow();
    if (index >= m_editor->numberOfRows())
        return false;
    m_editor->setCriteria(index, roots, path);
    return true;
}

QList<MetadataMapping> RuleEditorController::metadataMappings() const
{
    QList<MetadataMapping> out;
    if (!m_editor)
        return out;
    for (int i = 0; i < m_editor->numberOfRows(); ++i) {
        const CriterionList items = m_editor->criteria(i);
        std::shared_ptr<SourceTagCriterion> source;
        std::shared_ptr<ExifTagCriterion> tag;
        for (const CriterionPtr &item : items) {
            if (!source)
                source = std::dynamic_pointer_cast<SourceTagCriterion>(item);
            if (!tag)
                tag = std::dynamic_pointer_cast<ExifTagCriterion>(item);
        }
        if (!source || !tag || tag->isSeparator())
            continue;

        QList<ValueMapper> mappers = valueMappers(items);
        const auto &restored = source->restoredChain();
        const CriterionPtr choice = restored ? restored->choice.lock() : nullptr;
        if (restored && choice && items.contains(choice)) {
            // The row still has the choice it was restored with: write the stored chain back,
            // with the first mapper as edited when the user changed its settings.
            const QList<ValueMapper> stored = restored->chain.mappers();
            if (restored->headShown) {
                const auto current =
                    std::static_pointer_cast<ConversionModeCriterion>(choice)->valueMapper(items);
                QList<ValueMapper> kept;
                if (current)
                    kept.append(current == restored->shownHead ? stored.first() : *current);
                kept.append(stored.mid(1));
                mappers = kept;
            } else {
                mappers = stored;
            }
        }

        const MetadataMapping mapping(source->name(), tag->exifTagName(), mappers);
        Platform::systemLog(
            QStringLiteral("Created mapper from row: %1").arg(mapping.description()));
        Platform::systemLog(QStringLiteral("Created %1 from RuleEditor row %2")
                                .arg(mapping.description(), QString::number(i)));
        out.append(mapping);
    }
    return out;
}

bool RuleEditorController::saveCriteria()
{
    if (m_criteriaAreLoading || m_firstLoad || !m_editor || !m_document)
        return false;
    // A data source without fields (images not yet imported) shows no rows: storing that would
    // erase every stored mapping without the user having seen them.
    if (!(m_fieldNames.isEmpty() && m_editor->numberOfRows() == 0))
        m_document->setCriteria(metadataMappings());
    emit criteriaSaved();
    return true;
}

QString RuleEditorController::rowNote(const CriterionList &path, QString *toolTip) const
{
    auto source =
        path.isEmpty() ? nullptr : std::dynamic_pointer_cast<SourceTagCriterion>(path.first());
    if (!source || !source->restoredChain())
        return {};
    const auto &restored = *source->restoredChain();
    const CriterionPtr choice = restored.choice.lock();
    if (!choice || !path.contains(choice))
        return {};
    QStringList hidden;
    const QList<ValueMapper> stored = restored.chain.mappers();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (i == 0 && restored.headShown) {
            const auto *replacement = stored.first().as<WrightKit::StringReplacementMapper>();
            if (replacement && replacement->isRegex())
                hidden.append(tr("regular expression"));
            else if (restored.shownHead != stored.first())
                hidden.append(stored.first().title());
            continue;
        }
        hidden.append(stored.at(i).title());
    }
    if (hidden.isEmpty())
        return {};
    if (toolTip) {
        *toolTip = tr("This mapping also keeps stored steps the editor cannot show: %1. They are "
                      "kept until you choose another conversion for this row.")
                       .arg(hidden.join(QStringLiteral(", ")));
    }
    return tr("+ %1").arg(hidden.join(QStringLiteral(", ")));
}

} // namespace Shotwright
