#include "ExifBridge/tagtraits_p.h"

#include "printcapture.h"

#include <gtest/gtest.h>

using namespace ExifBridge;

// What a write asks of a key: groups are read with their family number and in any case, and
// a key without a group is left to exiftool.
TEST(TagTraits, WhatAWriteAsksOfEachKey)
{
    const struct
    {
        const char *key;
        bool changesFileSystem, iptc, fitsSidecar;
    } cases[] = {
        {"XMP:Title", false, false, true},
        {"XMP-dc:Subject", false, false, true},
        {"Title", false, false, true},
        {"SourceFile", false, false, true},
        {"IPTC:City", false, true, false},
        {"1iptc:Keywords", false, true, false},
        {"EXIF:Make", false, false, false},
        {"File:Comment", true, false, false},
        {"System:Directory", true, false, false},
        {"FileName", true, false, true},
        {"SymLink#", true, false, true},
        {"XMP:HardLink", true, false, true},
        {"XAttrQuarantine", true, false, true},
    };
    detail::KeyTraits traits;
    for (int round = 0; round < 2; ++round) { // the second round is answered from what is known
        for (const auto &c : cases) {
            SCOPED_TRACE(c.key);
            const detail::KeyTraits::Traits &t = traits.of(c.key);
            EXPECT_EQ(t.changesFileSystem, c.changesFileSystem);
            EXPECT_EQ(t.iptc, c.iptc);
            EXPECT_EQ(t.fitsSidecar, c.fitsSidecar);
        }
    }
}

TEST(TagTraits, SidecarWriteCountsTheValuesLeftOut)
{
    EXPECT_EQ(detail::announceUnfitKeys({}), 0);
    TestEnv::PrintCapture printed;
    EXPECT_EQ(detail::announceUnfitKeys({"EXIF:Make", "IPTC:City", "EXIF:Make"}), 3);
    EXPECT_TRUE(printed.contains("EXIF:Make, IPTC:City"));
}
