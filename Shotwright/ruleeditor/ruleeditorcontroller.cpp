#include "ruleeditorcontroller.h"

#include "exiftagcriterion.h"

#include "Shotwright/mappingsdoc.h"

#include "Platform/log.h"

#include <QJsonObject>
#include <QSet>

namespace Shotwright {

using WrightKit::MetadataMapping;
using WrightKit::ValueMapper;

namespace {

// The stored mapper with the user's edits of the row: each attribute the user changed in the row
// takes the row's value, and every other stored attribute stays as it is, also those the row
// cannot show (a replacement's regular-expression flag).
ValueMapper editedMapper(const ValueMapper &stored, const ValueMapper &shown,
                         const ValueMapper &current)
{
    if (stored.kind() != current.kind() || shown.kind() != current.kind())
        return current;
    const QString attributesKey = QStringLiteral("attributes");
    QJsonObject attributes = stored.toJson().value(attributesKey).toObject();
    const QJsonObject before = shown.toJson().value(attributesKey).toObject();
    const QJsonObject after = current.toJson().value(attributesKey).toObject();
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key()) != it.value())
            attributes.insert(it.key(), it.value());
    }
    QJsonObject envelope = current.toJson();
    envelope.insert(attributesKey, attributes);
    const auto merged = ValueMapper::fromJson(envelope);
    return merged ? *merged : current;
}

} // namespace

RuleEditorController::RuleEditorController(RuleEditor *editor, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
{
    m_editor->setRootsFactory([this] { return makeRoots(); });
    m_editor->setRowNoteProvider([this] { return rowNotes(); });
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

void RuleEditorController::reloadCriteria(const QStringList &fieldNames,
                                          MissingFields missingFields)
{
    m_fieldNames = fieldNames;
    m_missingFields = missingFields;
    reloadCriteria();
    m_missingFields = MissingFields::keep;
}

void RuleEditorController::reloadCriteria()
{
    if (!m_editor)
        return;
    m_criteriaAreLoading = true;
    // The editor reports its changes once, at the end, however many rows change.
    m_editor->beginBatch();
    Platform::systemLog(QStringLiteral("Updated with %1 new criteria from %2 key names")
                            .arg(m_fieldNames.size())
                            .arg(m_fieldNames.size()));

    const QList<MetadataMapping> mappings =
        m_document ? m_document->currentCriteriaRows() : QList<MetadataMapping>();
    if (mappings.isEmpty())
        Platform::systemLog(QStringLiteral("Document has no saved mappings"));

    // A row that stands for its mapping already (after a store, every row but the changed ones)
    // stays as it is, so a change costs what changed. Rows built with other fields are made anew.
    const bool sameFields = m_rowsFieldNames == m_fieldNames;
    m_rowsFieldNames = m_fieldNames;
    int placed = 0;
    for (const MetadataMapping &mapping : mappings) {
        if (sameFields && m_missingFields == MissingFields::keep &&
            placed < m_editor->numberOfRows() && rowMapping(placed) == mapping) {
            ++placed;
            continue;
        }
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
    m_editor->endBatch();
    m_criteriaAreLoading = false;
    emit criteriaReloaded();
}

bool RuleEditorController::restoreRow(const MetadataMapping &mapping, int index)
{
    Platform::printLine(QStringLiteral("Adding row for '%1' at %2")
                            .arg(mapping.description(), QString::number(index)));
    // With no fields at all (images not imported yet) nothing is shown; the stored rows stay.
    if (!m_editor || m_fieldNames.isEmpty())
        return false;
    if (!m_fieldNames.contains(mapping.keyName())) {
        if (m_missingFields == MissingFields::drop)
            return false;
        // Another data source: the mapping waits, unchanged, for a source with its field.
        return placeKept(mapping, KeptMappingCriterion::Reason::fieldMissing, index);
    }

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
    const auto shownTag =
        after.isEmpty() ? nullptr : std::dynamic_pointer_cast<ExifTagCriterion>(after.last());
    if (!shownTag || shownTag->isSeparator()) {
        // No choice of the editor ends at this destination (an empty tag name would otherwise
        // land on a separator line): the row keeps the mapping as it is.
        return placeKept(mapping, KeptMappingCriterion::Reason::destinationNotOffered, index);
    }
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

    // Past the last row, the row is added with its path.
    if (index > m_editor->numberOfRows())
        return false;
    m_editor->setCriteria(index, roots, path);
    return true;
}

bool RuleEditorController::placeKept(const MetadataMapping &mapping,
                                     KeptMappingCriterion::Reason reason, int index)
{
    if (index > m_editor->numberOfRows())
        return false;
    const auto kept = std::make_shared<KeptMappingCriterion>(mapping, reason);
    m_editor->setCriteria(index, {kept}, CriterionList{kept} + kept->children());
    return true;
}

std::optional<MetadataMapping> RuleEditorController::rowMapping(int row) const
{
    if (!m_editor)
        return std::nullopt;
    const CriterionList items = m_editor->criteria(row);
    if (auto kept = items.isEmpty()
                        ? nullptr
                        : std::dynamic_pointer_cast<KeptMappingCriterion>(items.first()))
        return kept->mapping();
    std::shared_ptr<SourceTagCriterion> source;
    std::shared_ptr<ExifTagCriterion> tag;
    for (const CriterionPtr &item : items) {
        if (!source)
            source = std::dynamic_pointer_cast<SourceTagCriterion>(item);
        if (!tag)
            tag = std::dynamic_pointer_cast<ExifTagCriterion>(item);
    }
    if (!source || !tag || tag->isSeparator())
        return std::nullopt;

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
                kept.append(current == restored->shownHead ? stored.first()
                            : restored->shownHead
                                ? editedMapper(stored.first(), *restored->shownHead, *current)
                                : *current);
            kept.append(stored.mid(1));
            mappers = kept;
        } else {
            mappers = stored;
        }
    }
    return MetadataMapping(source->name(), tag->exifTagName(), mappers);
}

QList<MetadataMapping> RuleEditorController::metadataMappings() const
{
    QList<MetadataMapping> out;
    if (!m_editor)
        return out;
    for (int i = 0; i < m_editor->numberOfRows(); ++i) {
        const std::optional<MetadataMapping> mapping = rowMapping(i);
        if (!mapping)
            continue;
        Platform::systemLog(
            QStringLiteral("Created mapper from row: %1").arg(mapping->description()));
        Platform::systemLog(QStringLiteral("Created %1 from RuleEditor row %2")
                                .arg(mapping->description(), QString::number(i)));
        out.append(*mapping);
    }
    return out;
}

bool RuleEditorController::saveCriteria()
{
    if (m_criteriaAreLoading || m_firstLoad || !m_editor || !m_document)
        return false;
    // A data source without fields (images not yet imported) shows no rows: storing that would
    // erase every stored mapping without the user having seen them.
    std::optional<QList<MetadataMapping>> rows;
    if (!(m_fieldNames.isEmpty() && m_editor->numberOfRows() == 0))
        rows = metadataMappings();
    m_document->storeContents(rows, m_settingsProvider ? m_settingsProvider() : std::nullopt);
    emit criteriaSaved();
    return true;
}

QList<RuleEditor::RowNote> RuleEditorController::rowNotes() const
{
    QList<RuleEditor::RowNote> out;
    if (!m_editor)
        return out;
    QSet<QString> mappedFields;
    for (int row = 0; row < m_editor->numberOfRows(); ++row) {
        const CriterionList path = m_editor->criteria(row);
        QStringList notes;
        QStringList tips;

        if (auto kept = path.isEmpty()
                            ? nullptr
                            : std::dynamic_pointer_cast<KeptMappingCriterion>(path.first())) {
            const MetadataMapping &mapping = kept->mapping();
            const QList<ValueMapper> mappers = mapping.actions().mappers();
            if (kept->reason() == KeptMappingCriterion::Reason::fieldMissing) {
                notes.append(
                    tr("the data source has no field \u201c%1\u201d").arg(mapping.keyName()));
                tips.append(tr("This mapping applies again once the data source has this field."));
            } else if (!tagCriterion(mapping.destTag(), destinationTags())) {
                notes.append(tr("kept as stored"));
                tips.append(tr("\u201c%1\u201d is not among the destinations the editor offers.")
                                .arg(mapping.destTag()));
            } else {
                notes.append(tr("kept as stored"));
                tips.append(tr("The editor does not offer \u201c%1\u201d after \u201c%2\u201d.")
                                .arg(mapping.destTag(), mappers.isEmpty()
                                                            ? tr("use source value")
                                                            : mappers.first().title()));
            }
            tips.append(tr("This mapping is written back unchanged until you remove the row."));
        } else {
            QString tip;
            const QString hidden = hiddenStepsNote(path, &tip);
            if (!hidden.isEmpty()) {
                notes.append(hidden);
                tips.append(tip);
            }
        }

        // Only the first mapping of a field is applied when the records are built.
        if (const std::optional<MetadataMapping> own = rowMapping(row)) {
            if (mappedFields.contains(own->keyName())) {
                notes.append(
                    tr("not used: an earlier row maps \u201c%1\u201d").arg(own->keyName()));
                tips.append(tr("Only the first row of a field is applied; this one is ignored "
                               "when metadata is written."));
            }
            mappedFields.insert(own->keyName());
        }
        out.append({notes.join(QStringLiteral(" \u00b7 ")), tips.join(QLatin1Char('\n'))});
    }
    return out;
}

QString RuleEditorController::hiddenStepsNote(const CriterionList &path, QString *toolTip) const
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
