#include "ExifBridge/writereport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ExifBridge;

TEST(WriteReport, JudgesEachImageByExiftoolsMessages)
{
    // A direct write of a.jpg and b.jpg, and a sidecar write of the same images.
    const QList<WriteTarget> direct{{"/s/a.jpg", "/s/a.jpg", true}, {"/s/b.jpg", "/s/b.jpg", true}};
    const QList<WriteTarget> sidecars{{"/s/a.jpg", "/s/a.xmp", true},
                                      {"/s/b.jpg", "/s/b.xmp", false}};
    // Names holding line breaks, and one too long for exiftool's temporary file beside it.
    const QString longName = "/s/" + QString(245, 'x') + ".jpg";
    const QList<WriteTarget> odd{{"/s/new\nline.jpg", "/s/new\nline.jpg", true},
                                 {"/s/d\nir/a.jpg", "/s/d\nir/a.jpg", true},
                                 {"/s/d\nir/b.jpg", "/s/d\nir/b.jpg", true},
                                 {longName, longName, true}};
    const std::string updated1 = "    1 image files updated\n",
                      failed1 = "    1 files weren't updated due to errors\n";
    const std::string longOut = "======== " + longName.toStdString() + "\n";
    const std::string longErr = "Error: Error creating file: " + longName.toStdString() +
                                "_exiftool_tmp - " + longName.toStdString() + "\n";
    enum List { twoImages, twoSidecars, oddNames };
    const struct
    {
        std::string name;
        List list;
        std::string out;
        std::string err;
        int status;
        std::string outcome; // "-" when the run failed as a whole
    } cases[] = {
        {"both written", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "    2 image files updated\n", 0, "Finished writing images."},
        {"one broken file", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Corrupted JPEG image - /s/b.jpg\n    1 image files updated\n"
         "    1 files weren't updated due to errors\n",
         1, "Wrote 1 of 2 images. 1 was not written: b.jpg (the file is not a valid JPEG)."},
        {"unchanged", twoImages,
         "======== /s/a.jpg\nNothing changed in /s/a.jpg\n======== /s/b.jpg\n",
         "    1 image files updated\n    1 image files unchanged\n", 0,
         "Wrote 1 of 2 images. 1 was not written: a.jpg (unchanged: exiftool could not set any "
         "of its values)."},
        {"unchanged with a warning", twoImages,
         "======== /s/a.jpg\nNothing changed in /s/a.jpg\n======== /s/b.jpg\n",
         "Warning: Not a floating point number for XMP-xmp:Rating - /s/a.jpg\n" + updated1 +
             "    1 image files unchanged\n",
         0,
         "Wrote 1 of 2 images. 1 was not written: a.jpg (unchanged: not a floating point number "
         "for XMP-xmp:Rating)."},
        {"no word of b", twoImages, "======== /s/a.jpg\n", "    1 image files updated\n", 0,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (exiftool did not write it)."},
        {"a temporary file's name", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Error renaming temporary file - /s/b.jpg_exiftool_tmp\n" + updated1 + failed1, 1,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (the file or its folder is not "
         "writable)."},
        {"a message holding ' - '", twoImages, "======== /s/a.jpg\n",
         "Error: Odd - very odd - /s/b.jpg\n" + updated1 + failed1, 1,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (odd - very odd)."},
        // One line that is not UTF-8 spoils none of the others; a complaint is still shown.
        {"bytes that are not UTF-8", twoImages,
         "======== /s/a.jpg\n======== /s/\xff.jpg\n======== /s/b.jpg\n",
         "Error: Bad value '\xe9' - /s/b.jpg\n", 1,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (bad value '\uFFFD')."},
        {"output without lines per file", twoImages, "", "    2 image files updated\n", 0,
         "Finished writing images."},
        {"nothing said", twoImages, "", "", 0,
         "Wrote 0 of 2 images. 2 were not written: a.jpg (exiftool did not write it), b.jpg "
         "(exiftool did not write it)."},
        {"no file named, status 1", twoImages, "", "Error reading JSON file\n", 1, "-"},
        {"not in the import file", twoImages, "======== /s/a.jpg\n",
         "No SourceFile '/s/b.jpg' in imported JSON database\n" + updated1, 0,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (the import file holds nothing for it)."},
        // A sidecar with nothing to set is no failure.
        {"sidecars", twoSidecars, "======== /s/a.xmp\n======== /s/b.xmp\n",
         "Error: Nothing to write - /s/b.xmp\n", 1, "Finished writing XMP sidecar files."},
        {"sidecar not written", twoSidecars, "======== /s/a.xmp\n======== /s/b.xmp\n",
         "Error: Nothing to write - /s/a.xmp\n    1 image files created\n"
         "    1 files weren't created due to errors\n",
         1,
         "Wrote 1 of 2 XMP sidecar files. 1 was not written: a.jpg (exiftool had nothing it "
         "could write)."},
        // Errors that do not end in " - PATH"; a stale temporary file is named so that the
        // user can remove it.
        {"stale temporary file", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Temporary file already exists: /s/b.jpg_exiftool_tmp\n" + updated1 + failed1, 1,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (exiftool's temporary file "
         "/s/b.jpg_exiftool_tmp is in the way, left by a write that was stopped; it may be "
         "removed when no write is running)."},
        {"renaming to", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error renaming temporary file to /s/a.jpg\n" + updated1 + failed1, 1,
         "Wrote 1 of 2 images. 1 was not written: a.jpg (the file or its folder is not "
         "writable)."},
        {"a type exiftool cannot write", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Writing of BMP files is not yet supported - /s/b.jpg\n" + updated1 + failed1, 1,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (exiftool cannot write files of this "
         "type)."},
        {"encoding loss", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Warning: Some character(s) could not be encoded in Latin - /s/b.jpg\n"
         "    2 image files updated\n",
         0,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (exiftool could not encode some of its "
         "characters in the image's IPTC encoding)."},
        // The tally against the summary and the exit status.
        {"stopped before its summary", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n", "", 1,
         "Wrote 1 of 2 images. 1 was not written: b.jpg (exiftool did not confirm it)."},
        {"summary counts fewer", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n", updated1, 0,
         "Wrote 0 of 2 images. 2 were not written: a.jpg (exiftool did not confirm it), b.jpg "
         "(exiftool did not confirm it)."},
        {"failure status no message explains", twoImages, "======== /s/a.jpg\n======== /s/b.jpg\n",
         "    2 image files updated\n", 1,
         "Wrote 0 of 2 images. 2 were not written: a.jpg (exiftool did not confirm it), b.jpg "
         "(exiftool did not confirm it)."},
        // Names are matched whole, line breaks and all.
        {"line breaks in names", oddNames,
         "======== /s/new\nline.jpg\n======== /s/d\nir/a.jpg\n======== /s/d\nir/b.jpg\n" + longOut,
         "Error: Not a valid JPG (looks more like a TXT) - /s/d\nir/b.jpg\n" + longErr +
             "    2 image files updated\n    2 files weren't updated due to errors\n",
         1,
         "Wrote 2 of 4 images. 2 were not written: b.jpg (the file is not a valid JPEG), " +
             QFileInfo(longName).fileName().toStdString() +
             " (its name is too long for exiftool's temporary file)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool sidecar = c.list == twoSidecars;
        const QString success =
            sidecar ? "Finished writing XMP sidecar files." : "Finished writing images.";
        const QList<WriteTarget> &targets =
            c.list == twoImages ? direct : (sidecar ? sidecars : odd);
        const auto report =
            parseWriteRun(QByteArray::fromStdString(c.out), QByteArray::fromStdString(c.err),
                          c.status, targets, success, sidecar);
        if (c.outcome == "-") {
            EXPECT_FALSE(report);
            continue;
        }
        ASSERT_TRUE(report);
        EXPECT_EQ(report->text().toStdString(), c.outcome);
        EXPECT_EQ(report->imageCount(), targets.size());
    }
}

TEST(WriteReport, MergesRunsAndCountsWithSeparators)
{
    WriteReport whole("Finished writing images.", false);
    for (int run = 0; run < 2; ++run) {
        WriteReport part("Finished writing images.", false);
        for (int i = 0; i < 499; ++i)
            part.addWritten(QString("/s/%1_%2.jpg").arg(run).arg(i));
        part.addNotWritten(run ? "/s/B_02.jpg" : "/s/A_07.jpg",
                           {run ? WriteReason::Kind::readOnly : WriteReason::Kind::notValidJpeg});
        whole.merge(part);
    }
    EXPECT_EQ(whole.text(), "Wrote 998 of 1,000 images. 2 were not written: A_07.jpg (the file "
                            "is not a valid JPEG), B_02.jpg (read-only).");
    EXPECT_EQ(whole.notWrittenLines(true),
              (QStringList{"/s/A_07.jpg: the file is not a valid JPEG", "/s/B_02.jpg: read-only"}));
}

TEST(WriteReport, SidecarWritesCountTheirFilesAndKeepTheirNote)
{
    // A.jpg and A.CR3 share A.xmp.
    const QList<WriteTarget> targets{{"/s/A.jpg", "/s/A.xmp", true},
                                     {"/s/A.CR3", "/s/A.xmp", true},
                                     {"/s/B.jpg", "/s/B.xmp", true}};
    const auto report = parseWriteRun(
        "======== /s/A.xmp\n======== /s/A.xmp\n======== /s/B.xmp\n",
        "Error: Permission denied - /s/B.xmp\n    2 image files created\n"
        "    1 files weren't created due to errors\n",
        1, targets,
        "Finished writing XMP sidecar files. 1 value was not written: XMP sidecar files hold "
        "only XMP tags.",
        true);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->text(), "Wrote 1 of 2 XMP sidecar files. 1 was not written: B.jpg (the file "
                              "or its folder is not writable). 1 value was not written: XMP "
                              "sidecar files hold only XMP tags.");
}

// exiftool's message becomes a kind of reason; the sentence is made from the kind and its data.
TEST(WriteReason, FromExiftoolsMessageToTheSentence)
{
    using Kind = WriteReason::Kind;
    const struct
    {
        QString message;
        WriteReason reason;
        QString text;
    } cases[] = {
        {"Error: Not a valid JPG (looks more like a TXT)",
         {Kind::notValidJpeg},
         "the file is not a valid JPEG"},
        {"Error: File not found", {Kind::missing}, "the file does not exist"},
        {"Error: Error renaming /s/a.jpg_exiftool_tmp",
         {Kind::notWritable},
         "the file or its folder is not writable"},
        // exiftool's own words, as the second half of a sentence; an acronym keeps its case.
        {"Warning: Odd thing", {Kind::exiftoolMessage, "Odd thing"}, "odd thing"},
        {"Error: XMP trouble", {Kind::exiftoolMessage, "XMP trouble"}, "XMP trouble"},
        {"Error: ", {Kind::notWritten}, "exiftool did not write it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const WriteReason reason = exiftoolReason(c.message);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(reason.text(), c.text);
    }
    EXPECT_EQ((WriteReason{Kind::stoppedBySignal, "9"}.text()), "exiftool was stopped by signal 9");
    EXPECT_EQ((WriteReason{Kind::noValueSet, {}, true}.text()),
              "unchanged: exiftool could not set any of its values");
    EXPECT_EQ((WriteReason{Kind::iptcEncodingUnfit, "IPTC:City"}.text()),
              "IPTC:City cannot be written in the images' own IPTC encoding, which an image of "
              "the batch keeps");
    // Only what no write can help lets its record go.
    const auto gone = [](WriteReason reason) {
        return WriteReport::NotWritten{"/s/a.jpg", reason}.retryCannotHelp();
    };
    EXPECT_TRUE(gone({Kind::missing}));
    EXPECT_TRUE(gone({Kind::folder}));
    EXPECT_FALSE(gone({Kind::missing, {}, true}));
    EXPECT_FALSE(gone({Kind::readOnly}));
}
