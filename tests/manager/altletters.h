// The Alt letters of a window's buttons in tests: each letter names one button.
#pragma once
#include <QAbstractButton>
#include <QKeySequence>
#include <QMap>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include "uikit/flatbutton.h"

inline QString AltLetter(const QString& caption) { return QKeySequence::mnemonic(caption).toString(); }

// The captions of the window's buttons (only those shown, or all) by their Alt letter; buttons
// without a letter are left out.
inline QMap<QString, QStringList> AltLetters(QWidget* window, bool shownOnly = true)
{
    QMap<QString, QStringList> letters;
    const auto add = [&](QWidget* b, const QString& caption) {
        if ((!shownOnly || b->isVisibleTo(window)) && !AltLetter(caption).isEmpty())
            letters[AltLetter(caption)] << caption;
    };
    for (TFlatButton* b : window->findChildren<TFlatButton*>())
        add(b, b->Caption());
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        add(b, b->text());
    return letters;
}

inline void ExpectEachLetterOnce(const QMap<QString, QStringList>& letters)
{
    for (auto it = letters.cbegin(); it != letters.cend(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString() << ": " << it->join(" | ").toStdString();
}
