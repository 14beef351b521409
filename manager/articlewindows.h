#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class TPartClass;
namespace db { class DataSet; }

// The host's picture and document windows of an article ("TArtikelPictureClass",
// "TArtikelProspectClass"); nothing happens when a class is not registered. The
// window gets the article as ChannelData and the path as ChannelText; the document
// window also gets the documents as ChannelListText (lines) and may change them.
void ShowArticlePicture(TPartClass& article, const QString& path);
void ShowArticleDocuments(QStringList& documents, const QString& path, TPartClass& article, int mode);

// After an article was saved: nothing (false) when `id` is not 0 and already current.
// Otherwise, with the controls disabled, calls onRefresh(false), drops the filter and
// the range and locates `id`, or for 0 moves to the last record by "ID" (true).
bool RefreshAndRelocate(db::DataSet& dataSet, int id, const std::function<void(bool)>& onRefresh);
