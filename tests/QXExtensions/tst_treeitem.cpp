#include "QXExtensions/treeitem.h"

#include <gtest/gtest.h>

using namespace QXExtensions;
using Item = TreeItem<QString>;

namespace {

QStringList objects(const QList<Item::Ptr> &items)
{
    QStringList out;
    for (const Item::Ptr &item : items)
        out.append(item->object());
    return out;
}

} // namespace

TEST(TreeItem, ShapeDepthAndSearch)
{
    const Item::Ptr root = Item::make("R");
    EXPECT_EQ(root->depth(), 0);
    EXPECT_TRUE(root->isLeaf());
    EXPECT_TRUE(root->descendants().isEmpty());

    root->addObjects({"A", "B"});
    const Item::Ptr a = root->children().at(0);
    a->addObjects({"A1"});
    const Item::Ptr a1 = a->children().at(0);
    EXPECT_EQ(objects(root->descendants()), (QStringList{"A", "A1", "B"}));
    EXPECT_EQ(a1->depth(), 2);
    EXPECT_EQ(a1->parent(), a);
    EXPECT_EQ(a1->description(), "<TreeItem A1 2>");
    EXPECT_EQ(root->description(), "<TreeItem R 0>");
    EXPECT_EQ(root->find("A1"), a1);
    EXPECT_EQ(root->descendant("B"), root->children().at(1));
    EXPECT_EQ(root->find("R"), nullptr); // never the item itself
    EXPECT_TRUE(root->hasObject("R"));
    EXPECT_TRUE(*a == *Item::make("A"));
    EXPECT_TRUE(*a < *root->children().at(1));
    EXPECT_EQ(TreeItem<int>::make(7)->description(), "<TreeItem 7 0>");
}

TEST(TreeItem, AddingAtAPosition)
{
    const struct
    {
        std::optional<qsizetype> position;
        QStringList expected;
    } cases[] = {
        {1, {"A", "X", "Y", "B"}},  {10, {"A", "B", "X", "Y"}},           {0, {"X", "Y", "A", "B"}},
        {-3, {"X", "Y", "A", "B"}}, {std::nullopt, {"A", "B", "X", "Y"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position.value_or(-100));
        const Item::Ptr root = Item::make("R");
        root->addObjects({"A", "B"});
        const Item::Ptr x = Item::make("X"), y = Item::make("Y");
        root->insert({x, y}, c.position);
        EXPECT_EQ(objects(root->children()), c.expected);
        EXPECT_EQ(x->parent(), root);
    }

    // A child holding the parent's object is listed but keeps no parent.
    const Item::Ptr root = Item::make("R");
    const Item::Ptr same = Item::make("R");
    root->add({same});
    EXPECT_EQ(root->children().size(), 1);
    EXPECT_EQ(same->parent(), nullptr);

    // An item is never attached below itself or below one of its descendants.
    const Item::Ptr child = Item::make("C");
    root->add({child});
    child->add({root, child});
    EXPECT_TRUE(child->isLeaf());
    EXPECT_EQ(objects(root->descendants()), (QStringList{"R", "C"}));
}

TEST(TreeItem, RemovingByEqualObject)
{
    const Item::Ptr root = Item::make("R");
    const Item::Ptr a1 = Item::make("A"), a2 = Item::make("A");
    root->add({a1, a2});
    root->remove({a2});
    ASSERT_EQ(root->children().size(), 1);
    EXPECT_EQ(root->children().at(0), a2);
    EXPECT_EQ(a2->parent(), nullptr);
    EXPECT_EQ(a1->parent(), root);

    root->removeChildren({Item::make("missing")});
    EXPECT_EQ(root->children().size(), 1);
}

TEST(TreeItem, JsonForm)
{
    const Item::Ptr root = Item::make("R");
    root->addObjects({"A", "B"});
    root->children().at(0)->addObjects({"A1"});
    const QJsonValue json = root->toJson();
    EXPECT_EQ(
        json,
        (QJsonObject{{"object", "R"},
                     {"children",
                      QJsonArray{QJsonObject{{"object", "A"},
                                             {"children",
                                              QJsonArray{QJsonObject{{"object", "A1"},
                                                                     {"children", QJsonArray{}}}}}},
                                 QJsonObject{{"object", "B"}, {"children", QJsonArray{}}}}}}));

    const auto back = JsonDecoder().decode<Item::Ptr>(*JsonEncoder().encode(root));
    ASSERT_TRUE(back);
    EXPECT_EQ(objects((*back)->descendants()), (QStringList{"A", "A1", "B"}));
    EXPECT_EQ((*back)->object(), "R");
    for (const Item::Ptr &item : (*back)->descendants())
        EXPECT_EQ(item->parent(), nullptr);

    const struct
    {
        QJsonValue json;
        const char *why;
    } bad[] = {
        {QJsonObject{{"object", "R"}}, "no children"},
        {QJsonObject{{"children", QJsonArray{}}}, "no object"},
        {QJsonObject{{"object", 1}, {"children", QJsonArray{}}}, "object of the wrong type"},
        {QJsonObject{{"object", "R"}, {"children", QJsonObject{}}}, "children not a list"},
        {QJsonObject{{"object", "R"}, {"children", QJsonArray{QJsonObject{{"object", "A"}}}}},
         "a child without children"},
        {QJsonArray{}, "not an object"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(Item::fromJson(c.json));
    }
    // Other keys are ignored.
    EXPECT_TRUE(Item::fromJson(QJsonObject{{"object", "R"}, {"children", QJsonArray{}}, {"x", 1}}));
}
