// Editing a text in the registered rich-text box form.
#include "documents/rtfbox.h"

#include <QBuffer>

#include "uikit/channels.h"
#include "platform/textcodec.h"

// Hands the text to the form as Windows-1252 bytes in a buffer and replaces Text with the buffer's
// contents only on result 1; with another result Text stays as it was. Characters outside
// Windows-1252 are not kept.
int EditSimpleRTFText(QString& Text, const QString& Context, int Number, const QString& Text1, const QString& Text2)
{
    QBuffer stream;
    stream.setData(ToWin1252(Text));
    stream.open(QIODevice::ReadWrite);
    const std::optional<int> result = RunChannelForm(QStringLiteral("TSimpleRTFBox"), [&](TFTorvelChannel& form) {
        form.ChannelStream = &stream;
        form.ChannelText = Context;
        form.ChannelNumber = Number;
        form.ChannelFlagText = Text1;
        form.ChannelListText = Text2;
    }, {});
    if (!result)
        return 0;
    if (*result == 1)
        Text = FromWin1252(stream.data());
    return *result;
}
