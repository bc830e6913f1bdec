#include "Shotwright/mappingsdoc.h"
#include "Shotwright/ruleeditor/exiftagcriterion.h"
#include "Shotwright/ruleeditor/ruleeditorcontroller.h"

#include "Platform/log.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <unicode/locid.h>

#include <optional>

#include <gtest/gtest.h>

using namespace Shotwright;
using namespace WrightKit;

namespace {

// One window's worth: a document, an editor shown on screen and its controller, past the
// first load.
struct Window
{
    // The controller takes the editor's address, so the editor is declared before it. Destruction
    // runs in reverse, which removes the controller while the editor and document still exist.
    MappingsDoc doc;
    RuleEditor editor;
    RuleEditorController rules{&editor};

    // The order keeps loading out of the undo history. Stored mappings are set and their undo step
    // cleared before the controller sees the document, and the first load ends only after the rows
    // are placed, since the controller refuses to store until then. A new Window therefore starts
    // with zero undo steps and a clean document.
    explicit Window(const QStringList &fields, const QList<MetadataMapping> &stored = {})
    {
        if (!stored.isEmpty()) {
            doc.setCriteria(stored);
            doc.undoManager()->clear();
            doc.undoManager()->setClean();
        }
        rules.setDocument(&doc);
        editor.resize(900, 300);
        editor.show();
        rules.reloadCriteria(fields);
        rules.setFirstLoad(false);
    }

    QList<MetadataMapping> rows() const { return doc.currentCriteriaRows(); }
    // QUndoStack counts undone commands as well until a new one replaces them, so this number does
    // not drop after an undo.
    int undoSteps() const { return doc.undoManager()->count(); }

    // Gives null both when the row has no such level and when the control there is of another
    // kind. The test of rows kept as stored relies on the latter to see that a field is not
    // offered as a menu.
    QComboBox *combo(int row, int level) const
    {
        return qobject_cast<QComboBox *>(editor.control(row, level));
    }
    QLineEdit *field(int row, int level) const
    {
        return qobject_cast<QLineEdit *>(editor.control(row, level));
    }
    // Covers labels too, because fixed words such as "of" and "with" take up a level of their own
    // just as menus and text fields do.
    QString shown(int row, int level) const
    {
        QWidget *w = editor.control(row, level);
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText();
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        return QStringLiteral("<none>");
    }
    QStringList shownRow(int row) const
    {
        QStringList out;
        // Stops at the first level without a control, so the length of the result is the number of
        // levels in the row.
        for (int level = 0; editor.control(row, level); ++level)
            out.append(shown(row, level));
        return out;
    }

    // Picks an entry of a pop-up the way a keyboard user does: arrow keys on the closed menu.
    void pick(int row, int level, const QString &title)
    {
        QComboBox *c = combo(row, level);
        ASSERT_TRUE(c) << "no menu at " << row << "/" << level;
        const int target = c->findText(title);
        // Without this check a missing title would give the target -1. A failed ASSERT leaves only
        // this helper; the calling test goes on.
        ASSERT_GE(target, 0) << title.toStdString();
        c->setFocus();
        const Qt::Key key = target > c->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
        // The menu is looked up again for each key because every step is a choice that can store
        // and rebuild the row. Entries between the old and the new one are chosen on the way too,
        // so one pick may leave several undo steps. The limit of 100 ends the loop if the keys
        // stop moving the selection.
        for (int guard = 0; guard < 100 && combo(row, level)->currentIndex() != target; ++guard)
            QTest::keyClick(combo(row, level), key);
        ASSERT_EQ(combo(row, level)->currentText(), title);
    }

    // Replaces the whole text by selecting it first. With pressReturn false the new text stays
    // uncommitted in the field, which lets a test commit it by other means, such as a change of
    // focus.
    void type(int row, int level, const QString &text, bool pressReturn = true)
    {
        QLineEdit *e = field(row, level);
        ASSERT_TRUE(e) << "no field at " << row << "/" << level;
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        // Typing an empty string would send no keys and leave the old text selected, so the
        // selection is deleted instead.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
        if (pressReturn)
            QTest::keyClick(field(row, level), Qt::Key_Return);
    }

    // The new row comes directly after the clicked one, which is why tests go on with row + 1.
    void clickAdd(int row)
    {
        QTest::mouseClick(qobject_cast<QToolButton *>(editor.addButton(row)), Qt::LeftButton);
    }
    void clickRemove(int row)
    {
        QTest::mouseClick(qobject_cast<QToolButton *>(editor.removeButton(row)), Qt::LeftButton);
    }
};

// An empty list of mappers is how a row set to "use source value" is stored.
MetadataMapping mapping(const QString &key, const QString &tag, const QList<ValueMapper> &mappers)
{
    return MetadataMapping(key, tag, mappers);
}

// The rows of the document as a save and a fresh read of the saved package give them back; none
// when either failed.
std::optional<QList<MetadataMapping>> savedAndReopened(MappingsDoc &doc)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Saved.shotwright");
    if (!doc.saveToPath(path))
        return std::nullopt;
    MappingsDoc reopened;
    if (!reopened.readFromPath(path))
        return std::nullopt;
    return reopened.currentCriteriaRows();
}

class RuleEditorWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixes the ICU default locale so that results depending on it do not vary with the
        // machine.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        Platform::setSystemLogSink([this](const QString &line) { log.append(line); });
        Platform::setPrintSink([this](const QString &line) { printed.append(line); });
    }
    void TearDown() override
    {
        // The sinks hold a pointer to this fixture, so they must be replaced before it is
        // destroyed; otherwise the next line logged would call into a dead object.
        Platform::setSystemLogSink({});
        Platform::setPrintSink({});
    }
    QStringList log;
    QStringList printed;
};

// Order matters: a default or newly added row starts on the first field, Shot.
const QStringList csvFields{"Shot", "Caption", "Keywords"};

} // namespace

TEST_F(RuleEditorWidget, EmptyDocumentGetsOneDefaultRowWithoutBeingEdited)
{
    Window w(csvFields);
    ASSERT_EQ(w.editor.numberOfRows(), 1);
    EXPECT_EQ(w.shownRow(0), (QStringList{"Shot", "use source value", "Rating"}));
    // The default row exists only on screen. It reaches the document with the first real change.
    EXPECT_EQ(w.undoSteps(), 0);
    EXPECT_TRUE(w.rows().isEmpty());
    EXPECT_TRUE(log.contains("Updated with 3 new criteria from 3 key names"));
    EXPECT_TRUE(log.contains("Document has no saved mappings"));
    EXPECT_TRUE(printed.contains("Adding row"));
    // Separators are shown in the tag menu and cannot be chosen.
    QComboBox *tags = w.combo(0, 2);
    ASSERT_TRUE(tags);
    // The count includes the separators, item 3 being one of them, so a position in this menu is
    // not a position among the tags alone.
    EXPECT_EQ(tags->count(), 49);
    auto *model = qobject_cast<QStandardItemModel *>(tags->model());
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->item(3)->isEnabled());
}

TEST_F(RuleEditorWidget, ChoosingAndTypingStoresRowsWithUndo)
{
    Window w(csvFields);
    w.pick(0, 0, "Keywords");
    // Not an exact number, because the arrow keys may choose another field before reaching the
    // wanted one.
    EXPECT_GE(w.undoSteps(), 1);
    w.pick(0, 1, "convert to an array");
    // The conversion puts its own controls before the tag, moving the tag menu from level 2 to
    // level 4. Rating is not list-valued, so the destination changes to Keywords, and the
    // delimiter starts as a comma and a space.
    EXPECT_EQ(w.shownRow(0),
              (QStringList{"Keywords", "convert to an array", "with delimiter", ", ", "Keywords"}));
    // The tag menu after an array conversion holds only the list-valued tags.
    EXPECT_EQ(w.combo(0, 4)->count(), 5);
    // The picks above left a number of steps that depends on the menus, so later counts are taken
    // relative to this one.
    const int before = w.undoSteps();

    w.type(0, 3, "|");
    ASSERT_EQ(w.rows().size(), 1);
    // Menu titles differ from stored names: the tag titled Keywords is stored as XMP:Subject.
    EXPECT_EQ(w.rows().at(0), mapping("Keywords", "XMP:Subject", {ArrayMapper("|")}));
    EXPECT_EQ(w.undoSteps(), before + 1);
    EXPECT_EQ(w.shown(0, 3), "|");

    // An empty text is refused: the old text shows again and stays stored, and as nothing
    // changed, no undo step is recorded.
    w.type(0, 3, "");
    EXPECT_EQ(w.shown(0, 3), "|");
    EXPECT_EQ(w.rows().at(0), mapping("Keywords", "XMP:Subject", {ArrayMapper("|")}));
    EXPECT_EQ(w.undoSteps(), before + 1);

    // Going back one step must bring the earlier delimiter to both the document and the visible
    // field.
    w.doc.undoManager()->undo(); // the delimiter
    EXPECT_EQ(w.rows().at(0), mapping("Keywords", "XMP:Subject", {ArrayMapper(", ")}));
    EXPECT_EQ(w.shown(0, 3), ", ");
}

TEST_F(RuleEditorWidget, EveryChoiceRoundTripsThroughTheDocument)
{
    Window w(csvFields);
    w.pick(0, 1, "modify string case");
    w.pick(0, 2, "Lowercase");
    w.clickAdd(0);
    w.pick(1, 1, "replace occurences");
    // In a replacement row levels 2 and 4 are the fixed words, so the searched text is at level 3
    // and its replacement at level 5.
    w.type(1, 3, "a");
    w.type(1, 5, "b");
    w.clickAdd(1);
    w.pick(2, 1, "convert to date");
    w.type(2, 2, "yyyy-MM-dd");
    w.clickAdd(2);
    w.pick(3, 1, "convert to a string");
    // Conversion to a string has no settings, so level 2 is already the tag menu here, unlike in
    // the rows above.
    w.pick(3, 2, "Camera Make");

    const QList<MetadataMapping> expected{
        mapping("Shot", "XMP:Rating",
                {StringCaseMapper(StringCaseMapper::Transformation::lowercase)}),
        mapping("Shot", "XMP:Rating", {StringReplacementMapper("a", "b", false)}),
        mapping("Shot", "XMP:Rating", {DateMapper("yyyy-MM-dd")}),
        mapping("Shot", "EXIF:Make", {StringMapper()}),
    };
    EXPECT_EQ(w.rows(), expected);

    // A second window on the stored rows shows the same rows and stores them unchanged.
    Window again(csvFields, w.rows());
    EXPECT_EQ(again.shownRow(0),
              (QStringList{"Shot", "modify string case", "Lowercase", "Rating"}));
    EXPECT_EQ(again.shownRow(1),
              (QStringList{"Shot", "replace occurences", "of", "a", "with", "b", "Rating"}));
    EXPECT_EQ(again.shownRow(2), (QStringList{"Shot", "convert to date", "yyyy-MM-dd", "Rating"}));
    // Asks the controller, which builds the mappings from the rows, instead of the document, which
    // would merely return what was put in.
    EXPECT_EQ(again.rules.metadataMappings(), expected);
}

TEST_F(RuleEditorWidget, RowsOnOneFieldKeepTheirOwnSettings)
{
    // Two rows share Keywords and two share Caption, with the same kind of conversion but
    // different texts. Settings held per field or per kind of conversion, and not per row, would
    // mix them up.
    Window w(csvFields,
             {mapping("Keywords", "XMP:Subject", {ArrayMapper("|")}),
              mapping("Keywords", "XMP:Scene", {ArrayMapper(";")}),
              mapping("Caption", "XMP:Title", {StringReplacementMapper("x", "y", false)}),
              mapping("Caption", "XMP:Headline", {StringReplacementMapper("p", "q", false)})});
    EXPECT_EQ(w.shown(0, 3), "|");
    EXPECT_EQ(w.shown(1, 3), ";");
    EXPECT_EQ(w.shown(2, 3), "x");
    EXPECT_EQ(w.shown(3, 3), "p");

    w.type(1, 3, "/");
    EXPECT_EQ(w.rows(),
              (QList<MetadataMapping>{
                  mapping("Keywords", "XMP:Subject", {ArrayMapper("|")}),
                  mapping("Keywords", "XMP:Scene", {ArrayMapper("/")}),
                  mapping("Caption", "XMP:Title", {StringReplacementMapper("x", "y", false)}),
                  mapping("Caption", "XMP:Headline", {StringReplacementMapper("p", "q", false)})}));
    EXPECT_EQ(w.shown(0, 3), "|");
}

TEST_F(RuleEditorWidget, StoredStepsTheRowCannotShowAreKept)
{
    // Each of the first three rows holds something its controls cannot express: two steps of which
    // neither is shown, a case change hidden behind the visible array step, and a replacement
    // whose last argument is true, where the editor itself stores false. Such rows carry a note.
    const QList<MetadataMapping> stored{
        mapping("Caption", "XMP:Title", {BooleanMapper(), BooleanValueMapper("Y", "N")}),
        mapping("Keywords", "XMP:Subject",
                {ArrayMapper("|"), StringCaseMapper(StringCaseMapper::Transformation::uppercase)}),
        mapping("Shot", "XMP:Title", {StringReplacementMapper("^s", "S", true)}),
        mapping("Shot", "XMP:Headline",
                {DateComparisonMapper(DateComparisonType::isInTheLast, 3,
                                      DateComparisonComponent::day)}),
    };
    Window w(csvFields, stored);
    EXPECT_EQ(w.shownRow(0), (QStringList{"Caption", "use source value", "Title"}));
    EXPECT_FALSE(w.editor.rowNote(0).isEmpty());
    EXPECT_FALSE(w.editor.rowNote(1).isEmpty());
    EXPECT_FALSE(w.editor.rowNote(2).isEmpty());

    // An unrelated change stores every row as it was.
    w.clickAdd(3);
    ASSERT_EQ(w.rows().size(), 5);
    // The first four are compared with the originals in full, so the hidden steps must have been
    // written back too, not just what the rows display.
    EXPECT_EQ(w.rows().mid(0, 4), stored);

    // Editing the shown first mapper keeps the hidden rest.
    w.type(1, 3, ";");
    EXPECT_EQ(
        w.rows().at(1),
        mapping("Keywords", "XMP:Subject",
                {ArrayMapper(";"), StringCaseMapper(StringCaseMapper::Transformation::uppercase)}));

    // Choosing another conversion is the user's decision to drop what was kept.
    w.pick(0, 1, "convert to a string");
    EXPECT_EQ(w.rows().at(0).actions(), ValueMapperChain({StringMapper()}));
    EXPECT_TRUE(w.editor.rowNote(0).isEmpty());
    // Dropping the hidden steps concerns only the row whose conversion was changed.
    EXPECT_EQ(w.rows().at(3), stored.at(3));
}

// Editing the texts a row shows keeps every stored attribute it does not show: a regular
// expression stays one, with its note, across the edit, a save and opening again.
TEST_F(RuleEditorWidget, EditingAReplacementKeepsItsRegularExpressionFlag)
{
    Window w(csvFields,
             {mapping("Caption", "XMP:Description", {StringReplacementMapper("\\s+", " ", true)})});
    EXPECT_EQ(w.shownRow(0), (QStringList{"Caption", "replace occurences", "of", "\\s+", "with",
                                          " ", "Description"}));
    EXPECT_EQ(w.editor.rowNote(0), "+ regular expression");

    w.type(0, 5, "_");
    EXPECT_EQ(w.rows().at(0),
              mapping("Caption", "XMP:Description", {StringReplacementMapper("\\s+", "_", true)}));
    w.type(0, 3, "\\s*");
    EXPECT_EQ(w.rows().at(0),
              mapping("Caption", "XMP:Description", {StringReplacementMapper("\\s*", "_", true)}));
    EXPECT_EQ(w.editor.rowNote(0), "+ regular expression");

    const auto reopened = savedAndReopened(w.doc);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(*reopened, w.rows());
    EXPECT_EQ(reopened->at(0)
                  .actions()
                  .mappers()
                  .at(0)
                  .toJson()
                  .value("attributes")
                  .toObject()
                  .value("isRegex"),
              QJsonValue(true));
}

TEST_F(RuleEditorWidget, UndoingAnAdditionRemovesTheRow)
{
    Window w(csvFields, {mapping("Caption", "XMP:Title", {})});
    ASSERT_EQ(w.editor.numberOfRows(), 1);
    w.clickAdd(0);
    EXPECT_EQ(w.editor.numberOfRows(), 2);
    EXPECT_EQ(w.rows().size(), 2);
    EXPECT_EQ(w.undoSteps(), 1); // the rebuild after the store stores nothing

    w.doc.undoManager()->undo();
    EXPECT_EQ(w.rows().size(), 1);
    EXPECT_EQ(w.editor.numberOfRows(), 1);
    w.doc.undoManager()->redo();
    EXPECT_EQ(w.editor.numberOfRows(), 2);

    // After the redo the rows are Caption and the added one. Removing the first leaves the added
    // row, which started on Shot.
    w.clickRemove(0);
    EXPECT_EQ(w.editor.numberOfRows(), 1);
    EXPECT_EQ(w.rows().size(), 1);
    EXPECT_EQ(w.rows().at(0).keyName(), "Shot");
}

// A mapping on a field the current data source lacks (another CSV) is kept: a read-only row
// that says so, written back unchanged by every store, also across saving and opening again.
// Removing its row, or agreeing to remove such mappings on an import, is what lets it go.
TEST_F(RuleEditorWidget, MappingsOfMissingFieldsAreKept)
{
    const QList<MetadataMapping> stored{
        mapping("Caption", "XMP:Title", {}),
        mapping("Location", "XMP:Location",
                {StringCaseMapper(StringCaseMapper::Transformation::uppercase)}),
        mapping("Keywords", "XMP:Subject", {ArrayMapper(", ")})};
    Window w({"Shot", "Caption", "Keywords"}, stored);
    ASSERT_EQ(w.editor.numberOfRows(), 3);
    EXPECT_EQ(w.shownRow(0), (QStringList{"Caption", "use source value", "Title"}));
    EXPECT_EQ(w.shownRow(1), (QStringList{"Location", "XMP:Location"}));
    EXPECT_EQ(w.combo(1, 0), nullptr);
    EXPECT_EQ(w.editor.rowNote(1), "the data source has no field \u201cLocation\u201d");

    // Another row is edited, the document saved and opened again.
    w.pick(2, 4, "Image Scene");
    QList<MetadataMapping> expected = stored;
    expected[2] = mapping("Keywords", "XMP:Scene", {ArrayMapper(", ")});
    EXPECT_EQ(w.rows(), expected);
    const auto reopened = savedAndReopened(w.doc);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(*reopened, expected);

    // A data source with the field shows it as an ordinary row again.
    Window withField({"Caption", "Location", "Keywords"}, expected);
    EXPECT_EQ(withField.shownRow(1),
              (QStringList{"Location", "modify string case", "Uppercase", "Image Location"}));

    // An import whose other headers the user accepted leaves it out, so the store drops it.
    w.rules.reloadCriteria({"Shot", "Caption", "Keywords"},
                           RuleEditorController::MissingFields::drop);
    EXPECT_EQ(w.editor.numberOfRows(), 2);
    ASSERT_TRUE(w.rules.saveCriteria());
    EXPECT_EQ(w.rows(), (QList<MetadataMapping>{expected[0], expected[2]}));
}

TEST_F(RuleEditorWidget, NoFieldsShowNoRowsAndStoreNothing)
{
    const QList<MetadataMapping> stored{mapping("Caption", "XMP:Title", {}),
                                        mapping("Keywords", "XMP:Subject", {})};
    Window w({}, stored);
    EXPECT_EQ(w.editor.numberOfRows(), 0);
    EXPECT_TRUE(log.contains("Updated with 0 new criteria from 0 key names"));
    // There are no rows at this point, and storing that empty list would wipe the two mappings
    // waiting for an import.
    w.rules.saveCriteria();
    EXPECT_EQ(w.rows(), stored);

    // After the import the stored rows appear.
    w.rules.reloadCriteria({"Caption", "Keywords"});
    EXPECT_EQ(w.editor.numberOfRows(), 2);
}

TEST_F(RuleEditorWidget, FirstLoadAndLoadingStoreNothing)
{
    // Assembled by hand because Window already ends the first load in its constructor, and this
    // test needs the state before that.
    MappingsDoc doc;
    RuleEditor editor;
    RuleEditorController rules(&editor);
    rules.setDocument(&doc);
    rules.reloadCriteria(csvFields);
    EXPECT_FALSE(rules.saveCriteria());
    // The row is added on screen, next to the default one, but nothing is stored while the first
    // load lasts.
    editor.addRow();
    EXPECT_EQ(doc.undoManager()->count(), 0);
    rules.setFirstLoad(false);
    editor.addRow();
    EXPECT_EQ(doc.undoManager()->count(), 1);
    // The default row, the one added during the first load and the one added now are stored
    // together in a single undo step.
    EXPECT_EQ(doc.currentCriteriaRows().size(), 3);
}

TEST_F(RuleEditorWidget, FocusLossCommitsAndOnlyThisWindowStores)
{
    Window a(csvFields, {mapping("Caption", "XMP:Title", {DateMapper("yyyy")})});
    Window b(csvFields, {mapping("Caption", "XMP:Title", {})});
    // Focus changes are delivered only in an active window, so the commit on leaving a field
    // cannot be tested before activation has arrived.
    a.editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a.editor));

    a.type(0, 2, "yyyy-MM", false);
    a.combo(0, 0)->setFocus(); // leaving the field commits it
    QApplication::processEvents();
    EXPECT_EQ(a.rows().at(0), mapping("Caption", "XMP:Title", {DateMapper("yyyy-MM")}));
    EXPECT_EQ(a.undoSteps(), 1);
    // The other window has a document of its own, so a commit here must neither add a step there
    // nor mark it as changed.
    EXPECT_EQ(b.undoSteps(), 0);
    EXPECT_TRUE(b.doc.undoManager()->isClean());

    // Leaving an untouched field stores nothing.
    a.field(0, 2)->setFocus();
    a.combo(0, 0)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(a.undoSteps(), 1);
}

TEST_F(RuleEditorWidget, TypedTextIsNotLostWhenAButtonIsPressedNext)
{
    Window w(csvFields, {mapping("Caption", "XMP:Title", {DateMapper("yyyy")})});
    // No Return is sent, so the text exists only in the field when the button is pressed. It has
    // to be committed before the rows are rebuilt, or the rebuild would bring back the stored
    // "yyyy".
    w.type(0, 2, "dd.MM.", false);
    w.clickAdd(0);
    ASSERT_EQ(w.rows().size(), 2);
    EXPECT_EQ(w.rows().at(0), mapping("Caption", "XMP:Title", {DateMapper("dd.MM.")}));
}

TEST_F(RuleEditorWidget, ReadOnly)
{
    Window w(csvFields, {mapping("Caption", "XMP:Title", {DateMapper("yyyy")})});
    w.editor.setEditable(false);
    EXPECT_FALSE(w.combo(0, 1)->isEnabled());
    EXPECT_FALSE(w.field(0, 2)->isEnabled());
    // isHidden reports whether the button itself was hidden, while isVisible would also depend on
    // the window around it.
    EXPECT_TRUE(w.editor.addButton(0)->isHidden());
    EXPECT_TRUE(w.editor.removeButton(0)->isHidden());
    w.editor.setEditable(true);
    EXPECT_TRUE(w.combo(0, 1)->isEnabled());
    EXPECT_FALSE(w.editor.addButton(0)->isHidden());
}

TEST_F(RuleEditorWidget, RebuildKeepsTheWidgets)
{
    Window w(csvFields, {mapping("Caption", "XMP:Title", {DateMapper("yyyy")})});
    // The pointers are compared after a commit to show that the rebuild updates existing widgets
    // in place. Replacing them would take away the focus and destroy a field that is still
    // handling its Return key.
    QWidget *field = w.editor.control(0, 2);
    QWidget *menu = w.editor.control(0, 1);
    w.type(0, 2, "yy");
    EXPECT_EQ(w.editor.control(0, 2), field);
    EXPECT_EQ(w.editor.control(0, 1), menu);
    EXPECT_EQ(w.shown(0, 2), "yy");
}

// Storing a commit rebuilds the rows while the field is still inside its own signal; a row
// removed from there must not take the field down with it before the signal has returned.
TEST_F(RuleEditorWidget, RowRemovedWhileItsFieldCommits)
{
    Window w(csvFields, {mapping("Caption", "XMP:Title", {DateMapper("yyyy")}),
                         mapping("Shot", "XMP:Title", {})});
    // A QPointer turns null once its widget is destroyed, so it can be tested below where a plain
    // pointer would dangle.
    QPointer<QWidget> field = w.editor.control(0, 2);
    // The commit of "MM" removes row 0, the row that holds the committing field, and leaves the
    // Shot row alone in first place.
    QObject::connect(&w.editor, &RuleEditor::textCommitted, &w.editor,
                     [&w] { w.editor.removeRow(0); });
    w.type(0, 2, "MM");
    EXPECT_EQ(w.editor.numberOfRows(), 1);
    EXPECT_EQ(w.rows().size(), 1);
    EXPECT_EQ(w.rows().at(0).keyName(), "Shot");
    // No event loop runs here to carry out deferred deletions, so they are delivered by hand. The
    // null pointer then shows that the field was deleted late and not leaked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(field.isNull());
}

TEST_F(RuleEditorWidget, TabFollowsTheRowsFromLeftToRight)
{
    Window w(csvFields, {mapping("Caption", "XMP:Subject", {ArrayMapper("|")}),
                         mapping("Shot", "XMP:Title", {})});
    w.editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.editor));
    QApplication::processEvents();

    // Row 0 skips level 2, the fixed words "with delimiter", which take no focus. The remove
    // button comes before the add button, and row 1 has no conversion settings, so its tag menu is
    // at level 2.
    const QList<QWidget *> expected{
        w.editor.control(0, 0), w.editor.control(0, 1),   w.editor.control(0, 3),
        w.editor.control(0, 4), w.editor.removeButton(0), w.editor.addButton(0),
        w.editor.control(1, 0), w.editor.control(1, 1),   w.editor.control(1, 2),
    };
    expected.first()->setFocus();
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // Each Tab goes to whichever widget has the focus at that moment, so a wrong stop also
        // shifts the steps after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected.at(i)) << "step " << i;
    }
}

// Mappings whose destination no choice of the editor ends at (a tag outside the table, or one
// not offered after the stored conversion) stay rows of their own: read-only, with a note, and
// written back unchanged by every store until the user removes them.
TEST_F(RuleEditorWidget, RowsTheEditorCannotOfferSurviveStoresAndReopening)
{
    const QStringList fields{"Shot", "Caption", "Keywords", "City"};
    const QList<MetadataMapping> stored{
        mapping("Caption", "XMP-dc:Title", {}),
        mapping("Shot", "XMP:Rating", {}),
        mapping("Keywords", "XMP:Creator", {ArrayMapper(";")}),
        mapping("City", "XMP-photoshop:City",
                {StringCaseMapper(StringCaseMapper::Transformation::uppercase)}),
        mapping("City", "", {}),
    };
    Window w(fields, stored);
    ASSERT_EQ(w.editor.numberOfRows(), 5);
    EXPECT_EQ(w.shownRow(0), (QStringList{"Caption", "XMP-dc:Title"}));
    EXPECT_EQ(w.shownRow(2), (QStringList{"Keywords", "XMP:Creator"}));
    EXPECT_EQ(w.combo(0, 0), nullptr); // nothing to choose: it is shown as stored
    for (int row : {0, 2, 3, 4})
        EXPECT_TRUE(w.editor.rowNote(row).contains("kept as stored")) << row;
    EXPECT_TRUE(w.editor.rowNote(1).isEmpty());
    EXPECT_EQ(w.rules.metadataMappings(), stored);

    // Another row is edited and the document saved and opened again.
    w.pick(1, 2, "Camera Make");
    QList<MetadataMapping> expected = stored;
    expected[1] = mapping("Shot", "EXIF:Make", {});
    EXPECT_EQ(w.rows(), expected);
    const auto reopened = savedAndReopened(w.doc);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(*reopened, expected);
    Window again(fields, *reopened);
    EXPECT_EQ(again.rules.metadataMappings(), expected);

    // Removing the row is how the user lets it go.
    again.clickRemove(0);
    EXPECT_EQ(again.rows(), expected.mid(1));
}

// A row's destination (and conversion) stays when its other items are chosen anew, wherever the
// new choices offer it; the keyboard steps through every choice on the way.
TEST_F(RuleEditorWidget, ARefilledRowKeepsItsDestination)
{
    Window w(csvFields);
    w.pick(0, 2, "Title");
    w.pick(0, 1, "modify string case");
    // The conversion adds a menu at level 2, starting at Capitalize, and the chosen Title moves on
    // to level 3 instead of falling back to Rating.
    EXPECT_EQ(w.shownRow(0), (QStringList{"Shot", "modify string case", "Capitalize", "Title"}));
    w.pick(0, 2, "Uppercase");
    w.pick(0, 2, "Lowercase");
    w.pick(0, 0, "Caption");
    EXPECT_EQ(w.shownRow(0), (QStringList{"Caption", "modify string case", "Lowercase", "Title"}));
    EXPECT_EQ(w.rows().at(0),
              mapping("Caption", "XMP:Title",
                      {StringCaseMapper(StringCaseMapper::Transformation::lowercase)}));

    // An array offers only list tags; the wanted destination comes back after it.
    w.pick(0, 1, "convert to an array");
    // Title is not list-valued, so Keywords takes its place for as long as the array conversion is
    // selected.
    EXPECT_EQ(w.shown(0, 4), "Keywords");
    w.pick(0, 1, "convert to a string");
    EXPECT_EQ(w.shownRow(0), (QStringList{"Caption", "convert to a string", "Title"}));

    // Another field keeps the conversion with its text.
    w.pick(0, 1, "replace occurences");
    w.type(0, 3, "x");
    w.type(0, 5, "y");
    w.pick(0, 0, "Keywords");
    // Both texts must move to the new field together with the conversion and the destination.
    EXPECT_EQ(w.rows().at(0),
              mapping("Keywords", "XMP:Title", {StringReplacementMapper("x", "y", false)}));
}

TEST_F(RuleEditorWidget, ALaterRowOnTheSameFieldSaysItIsNotUsed)
{
    // Rows 0 and 1 both read Caption. The first in order counts, so the note belongs to row 1,
    // even though the two write to different tags.
    Window w(csvFields,
             {mapping("Caption", "XMP:Title", {}), mapping("Caption", "XMP:Headline", {}),
              mapping("Shot", "XMP:Rating", {})});
    EXPECT_TRUE(w.editor.rowNote(0).isEmpty());
    EXPECT_TRUE(w.editor.rowNote(1).contains("not used")) << w.editor.rowNote(1).toStdString();
    EXPECT_TRUE(w.editor.rowNote(2).isEmpty());

    // The note follows the rows: now the Shot row comes second.
    w.pick(0, 0, "Shot");
    // The fields now read Shot, Caption, Shot. Caption is no longer repeated, so row 1 loses its
    // note, and row 2 gains one because row 0 comes before it on the same field.
    EXPECT_TRUE(w.editor.rowNote(0).isEmpty());
    EXPECT_TRUE(w.editor.rowNote(1).isEmpty());
    EXPECT_TRUE(w.editor.rowNote(2).contains("not used"));
}
