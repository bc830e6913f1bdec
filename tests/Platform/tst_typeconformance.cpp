#include "Platform/typeconformance.h"

#include <gtest/gtest.h>

TEST(TypeConformance, ByExtension)
{
    struct Case
    {
        const char *name;
        bool image;
        bool audiovisual;
    };
    const Case cases[] = {
        {"a.jpg", true, false},        {"A.JPG", true, false},    {"a.jpeg", true, false},
        {"a.png", true, false},        {"a.tif", true, false},    {"a.gif", true, false},
        {"a.cr2", true, false},        {"A_01.CR3", true, false}, {"a.nef", true, false},
        {"a.arw", true, false},        {"a.dng", true, false},    {"a.IIQ", true, false},
        {"a.3fr", true, false},        {"a.erf", true, false},    {"a.srw", true, false},
        {"a.mos", true, false},        {"a.fff", true, false},    {"a.raf", true, false},
        {"b.mov", false, true},        {"b.mp4", false, true},    {"b.avi", false, true},
        {"b.mp3", false, true},        {"b.wav", false, true},    {"c.txt", false, false},
        {"c.xmp", false, false},       {"c.pdf", false, false},   {"c.json", false, false},
        {"noextension", false, false}, {".jpg", false, false},    {"a.jpg.txt", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::conformsToImage(QString::fromUtf8(c.name)), c.image);
        EXPECT_EQ(Platform::conformsToAudiovisualContent(QString::fromUtf8(c.name)), c.audiovisual);
    }
}
