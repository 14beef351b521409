// The part-list editor installed at start: it gets the article's part list typed and
// is used before a window registered by name.
#include "partlistfolder.h"

#include <optional>

#include "foundation/classregistry.h"
#include "foundation/currency.h"
#include "partlines/article.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "uikit/channels.h"
#include "uikit/formbase.h"

namespace {

// A window under the editor's name.
class TByNameEditor : public TFTorvelChannel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TByNameEditor(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
};

class PartListEditorSeam : public PartListFolder {
protected:
    void SetUp() override
    {
        PartListFolder::SetUp();
        ResetCurrencySettings();
        RegisterPartListClasses();
    }
    void TearDown() override
    {
        ArticlePartListEditor() = nullptr;
        SetModalFormHook({});
        UnregisterClass(&TByNameEditor::staticMetaObject);
        ReleasePartListAccess();
        PartListFolder::TearDown();
    }
};

} // namespace

TEST_F(PartListEditorSeam, TheInstalledEditorGetsTheArticleBeforeAWindowByName)
{
    const int set = AddArticle("Regal", 100, 0, 0, "R-1");
    const QString text = WritePartListText(0, {Line("1", "Brett", "12")});
    ASSERT_EQ(TPutPartList().SavePartListText(articles.get(), set, text), "");
    ASSERT_TRUE(articles->FindKey({set}));
    TPartListResult stored;
    GetArticlePartListText(articles.get(), set, false, stored);

    // a window under the editor's name stays closed while the installed editor answers
    RegisterClassAlias(&TByNameEditor::staticMetaObject, "TFPartListController");
    int byName = 0;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        byName += qobject_cast<TByNameEditor*>(form) != nullptr;
        return 2;
    });
    TPartClass article;
    std::optional<TArticlePartListEdit> seen;
    int answer = 0;
    ArticlePartListEditor() = [&](const TArticlePartListEdit& edit) {
        seen = edit;
        return answer;
    };
    for (auto [modal, result] : {std::pair{10, 3}, {6, 1}, {1, 0}}) {
        answer = modal;
        EXPECT_EQ(EditArticlePartList(articles.get(), &conn, &article), result) << modal;
    }
    EXPECT_EQ(byName, 0);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->Connection, &conn);
    EXPECT_EQ(seen->Article, &article);
    EXPECT_EQ(seen->ArticleId, set);
    EXPECT_EQ(seen->ListText, stored.Text);
    EXPECT_EQ(seen->Caption, "Regal R-1");

    // without it the window under the name opens
    ArticlePartListEditor() = nullptr;
    EditArticlePartList(articles.get(), &conn, &article);
    EXPECT_EQ(byName, 1);
    EXPECT_TRUE(messages.isEmpty());
}

#include "test_parteditorseam.moc"
