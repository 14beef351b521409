// Tests of MD5 digests of texts and of the plug-in exchange's provider registry.
#include <gtest/gtest.h>

#include "foundation/md5digest.h"

TEST(Md5, Rfc1321Values)
{
    EXPECT_EQ(GetMD5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(GetMD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(GetMD5Hex("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
    // Windows-1252 bytes for texts that have them (the byte 0xE4 for 'ä'), UTF-8 bytes otherwise.
    EXPECT_EQ(GetMD5Hex(QString::fromUtf8("ä")), "C15BCC5577F9FADE4B4A3256190A59B0");
    EXPECT_EQ(GetMD5Hex(QString::fromUtf8("漢")), "46123EFDDF7E993FD19BBBB9C6119491");
}

TEST(PluginRegistry, EmptyAndOwning)
{
    TIPCPluginExChange& g = GetIPCPluginExChange();
    EXPECT_EQ(&g, &GetIPCPluginExChange());
    EXPECT_EQ(g.Providers().Count(), 0);
    TIPCProviders p;
    auto rec = std::make_unique<TIPCProvider>();
    rec->Name = "Fax";
    p.Add("Fax", std::move(rec));
    EXPECT_NE(p.Find("Fax"), nullptr);
    EXPECT_EQ(p.Find("fax"), nullptr);
    p.Clear();
    EXPECT_EQ(p.Count(), 0);
}
