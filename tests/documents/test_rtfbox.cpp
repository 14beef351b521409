// Tests of editing a short RTF text through the registered box, taken only on result one.
#include <gtest/gtest.h>

#include <QIODevice>

#include "documents/rtfbox.h"
#include "uikit/channels.h"
#include "uikit/formbase.h"

TEST(EditSimpleRTFText, RunsTheRegisteredBoxAndTakesTheTextOnResultOne)
{
    // Without a registered box the call answers 0 and leaves the text alone.
    QString text = QStringLiteral("{\\rtf1 alt}");
    EXPECT_EQ(EditSimpleRTFText(text, "TFGridPrinterClass.Default", 20000), 0);   // no box registered
    EXPECT_EQ(text, QStringLiteral("{\\rtf1 alt}"));

    // The alias lets the lookup by the name "TSimpleRTFBox" find this channel class, which plays
    // the box here.
    RegisterClassAlias(&TFTorvelChannel::staticMetaObject, "TSimpleRTFBox");
    int answer = 1;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* box = qobject_cast<TFTorvelChannel*>(form);
        EXPECT_NE(box, nullptr);
        if (!box || !box->ChannelStream)
            return 2;
        EXPECT_EQ(box->ChannelText, QStringLiteral("TFGridPrinterClass.Default"));
        EXPECT_EQ(box->ChannelNumber, 20000);
        box->ChannelStream->seek(0);
        EXPECT_EQ(box->ChannelStream->readAll(), QByteArray("{\\rtf1 alt}"));
        // Reading has moved the stream to its end, so it is wound back to write over the old text.
        // The new text is longer, so nothing of the old one remains behind it.
        box->ChannelStream->seek(0);
        box->ChannelStream->write("{\\rtf1 neu \\'c4}");
        return answer;
    });
    EXPECT_EQ(EditSimpleRTFText(text, "TFGridPrinterClass.Default", 20000), 1);
    EXPECT_EQ(text, QStringLiteral("{\\rtf1 neu \\'c4}"));
    // The hook still writes its new text, but with result 2 the caller's string must stay as it
    // was.
    answer = 2;
    QString kept = QStringLiteral("{\\rtf1 alt}");
    EXPECT_EQ(EditSimpleRTFText(kept, "TFGridPrinterClass.Default", 20000), 2);
    EXPECT_EQ(kept, QStringLiteral("{\\rtf1 alt}"));
    SetModalFormHook({});
    // Unregistering also ends the alias; the class is then registered again under its own name for
    // later tests.
    UnregisterClass(&TFTorvelChannel::staticMetaObject);
    RegisterClass<TFTorvelChannel>();
}
