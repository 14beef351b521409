#include "manager/articlewindows.h"

#include "foundation/channels.h"
#include "foundation/messagebox.h"
#include "partlines/article.h"
#include "platform/db/dataset.h"
#include "partlines/pricegroups.h"

namespace {

struct ControlsOff {
    explicit ControlsOff(db::DataSet& d) : dataSet(d) { dataSet.DisableControls(); }
    ~ControlsOff() { dataSet.EnableControls(); }
    db::DataSet& dataSet;
};

} // namespace

void ShowArticlePicture(TPartClass& article, const QString& path)
{
    if (article.WindowMode == 2 && article.Picture.isEmpty()
        && !SBAskYesNo(QStringLiteral("<B>Kein</B> Produktbild vorhanden.<BR>Trotzdem weiter?")))
        return;
    try {
        RunChannelForm(QStringLiteral("TArtikelPictureClass"), [&](TFTorvelChannel& w) {
            w.ChannelData = &article;
            w.ChannelText = path;
        });
    } catch (...) {
        // the window is the host's; its errors end it silently
    }
}

void ShowArticleDocuments(QStringList& documents, const QString& path, TPartClass& article, int mode)
{
    article.WindowMode = mode;
    try {
        RunChannelForm(
            QStringLiteral("TArtikelProspectClass"),
            [&](TFTorvelChannel& w) {
                w.ChannelData = &article;
                w.ChannelListText = LinesToText(documents);
                w.ChannelText = path;
            },
            [&](TFTorvelChannel& w) { documents = TextToLines(w.ChannelListText); });
    } catch (...) {
    }
}

bool RefreshAndRelocate(db::DataSet& dataSet, int id, const std::function<void(bool)>& onRefresh)
{
    db::Field* idField = dataSet.FindField(QStringLiteral("ID"));
    if (id != 0 && idField && !dataSet.IsEmpty() && idField->AsInteger() == id)
        return false;
    ControlsOff off(dataSet);
    if (onRefresh)
        onRefresh(false);
    if (dataSet.Filtered())
        dataSet.SetFiltered(false);
    if (dataSet.Ranged())
        dataSet.CancelRange();
    if (id != 0) {
        dataSet.Locate(QStringLiteral("ID"), id);
    } else {
        for (const auto& index : dataSet.IndexDefs()) {
            if (index.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
                dataSet.SetIndexName(index.name);
                break;
            }
        }
        dataSet.Last();
    }
    return true;
}
