// Text templates of "Text bearbeiten": their folder, files and menu captions.
#pragma once
#include <QString>
#include <QStringList>

// Text templates of the window "Text bearbeiten": plain bodies (no long-text
// header) with the extension ".RVF" in one folder below the shared template root.

// The caption of a template item begins with this; the template's name follows.
QString TemplateItemPrefix();
// The template folder (root + "/L2ROOT_GLOBALTEMPLATES/"), made when missing;
// empty while the setup names no template root.
QString TemplateFolder();
// The templates of the folder (names ending in "RVF", any case) as full paths,
// sorted by name ignoring case; none for a missing or unreadable folder.
QStringList TemplateFiles(const QString& folder);
// The context-menu caption of a template: prefix and the name without its
// extension, escaped for the menu's HTML ("&" doubled, line breaks as blanks,
// long names cut).
QString TemplateItemCaption(const QString& fileName);
// The name a template is saved under: ".rvf" appended unless it already ends so (any case).
QString TemplateSaveName(const QString& chosen);
// At most this many templates are listed in the context menu.
inline constexpr int kContextTemplates = 6;
