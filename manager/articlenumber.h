// Article numbers made from the settings' template, and the EAN check.
#pragma once
#include <QString>

namespace db { class DataSet; }

// Article numbers from the settings' template ([g:n]/[G:n] group name, [z:n]/[Z:n]
// running number) and the EAN plausibility check.

// The lower- and upper-case token of a letter and a count: "[g:3]", "[G:3]".
void MakeTemplateTokens(QChar letter, int n, QString& lower, QString& upper);
// The number for running number counter + id; previous is the number tried before.
void BuildArticleNumber(int counter, int id, const QString& groupName, QString& number, const QString& previous);
// The case setting of article numbers applied.
void ApplyArticleNumberCase(QString& number);
// The first number not found on the "ARTN" index of `lookup` (the table is switched to
// that index); empty when none is free within the tries.
QString FindFreeArticleNumber(db::DataSet& lookup, int id, const QString& groupName);
constexpr int MaxArticleNumberTries = 10000;
// Gives the current record of `articles` (the new article `id`) a free number: Edit, ARTN,
// Post. False (record unchanged) when no template is set or nothing is free; a step that fails
// cancels the edit and passes its error on.
bool AssignArticleNumber(db::DataSet& articles, db::DataSet& lookup, int id, const QString& groupName);

// True for a plausible EAN-8 or EAN-13 (7, 8, 12 or 13 digits); shows why not with
// showInvalid, and that it looks like a barcode with showValid.
bool CheckEANCode(const QString& text, bool showValid, bool showInvalid);
