/*
 * Feeds canned exiftool output to parseWriteRun and checks which images the resulting report holds
 * as not written, and for what reason. The first test runs a table of outputs over three lists of
 * targets, so the announced names, the error messages, the summary counts and the exit status are
 * weighed against one another. The later tests build or parse reports and merge them, which shows
 * what adds up and in which order. The last one checks the step from a single message to a reason,
 * and which reasons make another attempt pointless. No exiftool process is started and no image is
 * touched.
 */
#include "ExifBridge/writereport.h"

#include <gtest/gtest.h>

using namespace ExifBridge;

TEST(WriteReport, JudgesEachImageByExiftoolsMessages)
{
    using Kind = WriteReason::Kind;
    // A direct write of a.jpg and b.jpg, and a sidecar write of the same images.
    const QList<WriteTarget> direct{{"/s/a.jpg", "/s/a.jpg", true}, {"/s/b.jpg", "/s/b.jpg", true}};
    // The third field decides how "Nothing to write" is judged. For b.xmp, where it is false, the
    // message leaves no entry in the report; for a.xmp, where it is true, the same message makes
    // /s/a.jpg nothingToWrite.
    const QList<WriteTarget> sidecars{{"/s/a.jpg", "/s/a.xmp", true},
                                      {"/s/b.jpg", "/s/b.xmp", false}};
    // Names holding line breaks, and one too long for exiftool's temporary file beside it.
    const QString longName = "/s/" + QString(245, 'x') + ".jpg";
    // Two images share a folder with a line break in its name, so an error for one must not be
    // laid on the other. The long file name has 245 + 4 = 249 characters and fits the usual limit
    // of 255, but with the 13 of "_exiftool_tmp" it reaches 262.
    const QList<WriteTarget> odd{{"/s/new\nline.jpg", "/s/new\nline.jpg", true},
                                 {"/s/d\nir/a.jpg", "/s/d\nir/a.jpg", true},
                                 {"/s/d\nir/b.jpg", "/s/d\nir/b.jpg", true},
                                 {longName, longName, true}};
    // Both pieces end in a line break because the cases join them to other lines of output.
    const std::string updated1 = "    1 image files updated\n",
                      failed1 = "    1 files weren't updated due to errors\n";
    const std::string longOut = "======== " + longName.toStdString() + "\n";
    // The path stands here twice, first with the temporary suffix inside the message and then
    // after " - ". The expected entry has to carry the plain path.
    const std::string longErr = "Error: Error creating file: " + longName.toStdString() +
                                "_exiftool_tmp - " + longName.toStdString() + "\n";
    // Names the list a case runs on; twoSidecars also makes the loop below parse it as a sidecar
    // write.
    enum List { twoImages, twoSidecars, oddNames };
    const struct
    {
        std::string name;
        List list;
        // Standard output, where exiftool announces the file it is about to handle. An
        // announcement alone proves no write: in "stopped before its summary" both files are
        // announced, yet with status 1 and no counts the last one, b, is notConfirmed.
        std::string out;
        // Standard error, which carries complaints and the summary. With "1 image files updated"
        // and only a announced, b is notWritten; with both announced, nothing tells which one was
        // updated, so both are notConfirmed.
        std::string err;
        // Status 1 does not by itself fail the run: as long as a message can be tied to a target,
        // a report is still expected.
        int status;
        bool failed; // the run failed as a whole
        // Compared as a list, so the order matters: entries follow the order of the targets. The
        // path is the image's, even when the message named its sidecar.
        QList<WriteReport::NotWritten> notWritten;
    } cases[] = {
        {"both written",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "    2 image files updated\n",
         0,
         false,
         {}},
        {"one broken file",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Corrupted JPEG image - /s/b.jpg\n    1 image files updated\n"
         "    1 files weren't updated due to errors\n",
         1,
         false,
         {{"/s/b.jpg", {Kind::notValidJpeg}}}},
        {"unchanged",
         twoImages,
         "======== /s/a.jpg\nNothing changed in /s/a.jpg\n======== /s/b.jpg\n",
         "    1 image files updated\n    1 image files unchanged\n",
         0,
         false,
         {{"/s/a.jpg", {Kind::noValueSet, {}, true}}}},
        {"unchanged with a warning",
         twoImages,
         "======== /s/a.jpg\nNothing changed in /s/a.jpg\n======== /s/b.jpg\n",
         "Warning: Not a floating point number for XMP-xmp:Rating - /s/a.jpg\n" + updated1 +
             "    1 image files unchanged\n",
         0,
         false,
         {{"/s/a.jpg",
           {Kind::exiftoolMessage, "Not a floating point number for XMP-xmp:Rating", true}}}},
        {"no word of b",
         twoImages,
         "======== /s/a.jpg\n",
         "    1 image files updated\n",
         0,
         false,
         {{"/s/b.jpg", {Kind::notWritten}}}},
        {"a temporary file's name",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Error renaming temporary file - /s/b.jpg_exiftool_tmp\n" + updated1 + failed1,
         1,
         false,
         {{"/s/b.jpg", {Kind::notWritable}}}},
        {"a message holding ' - '",
         twoImages,
         "======== /s/a.jpg\n",
         "Error: Odd - very odd - /s/b.jpg\n" + updated1 + failed1,
         1,
         false,
         {{"/s/b.jpg", {Kind::exiftoolMessage, "Odd - very odd"}}}},
        // One line that is not UTF-8 spoils none of the others; a complaint is still shown.
        {"bytes that are not UTF-8",
         twoImages,
         "======== /s/a.jpg\n======== /s/\xff.jpg\n======== /s/b.jpg\n",
         "Error: Bad value '\xe9' - /s/b.jpg\n",
         1,
         false,
         {{"/s/b.jpg", {Kind::exiftoolMessage, "Bad value '\uFFFD'"}}}},
        {"output without lines per file",
         twoImages,
         "",
         "    2 image files updated\n",
         0,
         false,
         {}},
        {"nothing said",
         twoImages,
         "",
         "",
         0,
         false,
         {{"/s/a.jpg", {Kind::notWritten}}, {"/s/b.jpg", {Kind::notWritten}}}},
        {"no file named, status 1", twoImages, "", "Error reading JSON file\n", 1, true, {}},
        {"not in the import file",
         twoImages,
         "======== /s/a.jpg\n",
         "No SourceFile '/s/b.jpg' in imported JSON database\n" + updated1,
         0,
         false,
         {{"/s/b.jpg", {Kind::noRecord}}}},
        // A sidecar with nothing to set is no failure.
        {"sidecars",
         twoSidecars,
         "======== /s/a.xmp\n======== /s/b.xmp\n",
         "Error: Nothing to write - /s/b.xmp\n",
         1,
         false,
         {}},
        {"sidecar not written",
         twoSidecars,
         "======== /s/a.xmp\n======== /s/b.xmp\n",
         "Error: Nothing to write - /s/a.xmp\n    1 image files created\n"
         "    1 files weren't created due to errors\n",
         1,
         false,
         {{"/s/a.jpg", {Kind::nothingToWrite}}}},
        // Errors that do not end in " - PATH"; a stale temporary file is named so that the
        // user can remove it.
        {"stale temporary file",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Temporary file already exists: /s/b.jpg_exiftool_tmp\n" + updated1 + failed1,
         1,
         false,
         {{"/s/b.jpg", {Kind::temporaryFileInWay, "/s/b.jpg_exiftool_tmp"}}}},
        {"renaming to",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error renaming temporary file to /s/a.jpg\n" + updated1 + failed1,
         1,
         false,
         {{"/s/a.jpg", {Kind::notWritable}}}},
        {"a type exiftool cannot write",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Error: Writing of BMP files is not yet supported - /s/b.jpg\n" + updated1 + failed1,
         1,
         false,
         {{"/s/b.jpg", {Kind::cannotWriteType}}}},
        {"encoding loss",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "Warning: Some character(s) could not be encoded in Latin - /s/b.jpg\n"
         "    2 image files updated\n",
         0,
         false,
         {{"/s/b.jpg", {Kind::charactersLost}}}},
        // The tally against the summary and the exit status.
        {"stopped before its summary",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "",
         1,
         false,
         {{"/s/b.jpg", {Kind::notConfirmed}}}},
        {"summary counts fewer",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         updated1,
         0,
         false,
         {{"/s/a.jpg", {Kind::notConfirmed}}, {"/s/b.jpg", {Kind::notConfirmed}}}},
        {"failure status no message explains",
         twoImages,
         "======== /s/a.jpg\n======== /s/b.jpg\n",
         "    2 image files updated\n",
         1,
         false,
         {{"/s/a.jpg", {Kind::notConfirmed}}, {"/s/b.jpg", {Kind::notConfirmed}}}},
        // Names are matched whole, line breaks and all.
        {"line breaks in names",
         oddNames,
         "======== /s/new\nline.jpg\n======== /s/d\nir/a.jpg\n======== /s/d\nir/b.jpg\n" + longOut,
         "Error: Not a valid JPG (looks more like a TXT) - /s/d\nir/b.jpg\n" + longErr +
             "    2 image files updated\n    2 files weren't updated due to errors\n",
         1,
         false,
         {{"/s/d\nir/b.jpg", {Kind::notValidJpeg}}, {longName, {Kind::nameTooLong}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool sidecar = c.list == twoSidecars;
        const QString success =
            sidecar ? "Finished writing XMP sidecar files." : "Finished writing images.";
        // All three operands are const lists, so the reference binds to the chosen one without a
        // copy.
        const QList<WriteTarget> &targets =
            c.list == twoImages ? direct : (sidecar ? sidecars : odd);
        // The output goes in as raw bytes, so that \xff and \xe9 reach the parser undecoded.
        const auto report =
            parseWriteRun(QByteArray::fromStdString(c.out), QByteArray::fromStdString(c.err),
                          c.status, targets, success, sidecar);
        // A run that failed as a whole gives no report, so the checks below would have nothing to
        // read.
        if (c.failed) {
            EXPECT_FALSE(report);
            continue;
        }
        // Leaves the whole test when there is no report, since the lines below dereference it.
        ASSERT_TRUE(report);
        EXPECT_EQ(report->notWritten(), c.notWritten);
        // Counts failed images too: "one broken file" has two images, one of them not written.
        EXPECT_EQ(report->imageCount(), targets.size());
        EXPECT_EQ(report->successText(), success);
        EXPECT_EQ(report->isSidecar(), sidecar);
    }
}

// Each of the two runs adds 499 written images and one that was not, which makes 1000 images and
// 998 written files.
TEST(WriteReport, MergesRunsInTheirOrder)
{
    WriteReport whole("Finished writing images.", false);
    for (int run = 0; run < 2; ++run) {
        WriteReport part("Finished writing images.", false);
        for (int i = 0; i < 499; ++i)
            part.addWritten(QString("/s/%1_%2.jpg").arg(run).arg(i));
        part.addNotWritten(run ? "/s/B_02.jpg" : "/s/A_07.jpg",
                           {run ? WriteReason::Kind::readOnly : WriteReason::Kind::notValidJpeg});
        // Merging inside the loop puts run 0 ahead of run 1, which the checks on the first and
        // last entries rely on.
        whole.merge(part);
    }
    EXPECT_EQ(whole.successText(), "Finished writing images.");
    EXPECT_EQ(whole.imageCount(), 1000);
    EXPECT_EQ(whole.writtenFileCount(), 998);
    EXPECT_EQ(whole.written().first(), "/s/0_0.jpg");
    // Sorted by name, "/s/1_99.jpg" would come last; 498 shows that entries keep the order in
    // which they were added.
    EXPECT_EQ(whole.written().last(), "/s/1_498.jpg");
    EXPECT_EQ(whole.notWritten(),
              (QList<WriteReport::NotWritten>{{"/s/A_07.jpg", {WriteReason::Kind::notValidJpeg}},
                                              {"/s/B_02.jpg", {WriteReason::Kind::readOnly}}}));
}

TEST(WriteReport, SidecarWritesCountTheirFilesAndKeepTheirNote)
{
    // A.jpg and A.CR3 share A.xmp.
    const QList<WriteTarget> targets{{"/s/A.jpg", "/s/A.xmp", true},
                                     {"/s/A.CR3", "/s/A.xmp", true},
                                     {"/s/B.jpg", "/s/B.xmp", true}};
    // A.xmp is announced twice, once for each image that shares it. The summary counts writes, not
    // distinct files: 2 created and 1 failed match the three targets.
    auto report = parseWriteRun("======== /s/A.xmp\n======== /s/A.xmp\n======== /s/B.xmp\n",
                                "Error: Permission denied - /s/B.xmp\n    2 image files created\n"
                                "    1 files weren't created due to errors\n",
                                1, targets, "Finished writing XMP sidecar files.", true);
    ASSERT_TRUE(report);
    // A.xmp counts once here, so three images make two files, and with B.xmp refused only one of
    // them is written.
    EXPECT_EQ(report->fileCount(), 2);
    EXPECT_EQ(report->writtenFileCount(), 1);
    EXPECT_EQ(report->notWritten(),
              (QList<WriteReport::NotWritten>{{"/s/B.jpg", {WriteReason::Kind::notWritable}}}));
    // The values a sidecar cannot hold stay with the report it is merged into.
    report->setSidecarUnfitValues(1);
    // Built without arguments, so the success text checked below has to come from the merge.
    WriteReport whole;
    whole.merge(*report);
    EXPECT_EQ(whole.successText(), "Finished writing XMP sidecar files.");
    EXPECT_TRUE(whole.isSidecar());
    EXPECT_EQ(whole.sidecarUnfitValues(), 1);
}

// exiftool's message becomes a kind of reason and the data its sentence needs.
TEST(WriteReason, FromExiftoolsMessage)
{
    using Kind = WriteReason::Kind;
    // Messages come here without the trailing " - PATH" seen in the table above. The "Error: " or
    // "Warning: " in front is dropped from kept text, and when nothing is left after it the reason
    // is plain notWritten, not an empty exiftoolMessage.
    const struct
    {
        QString message;
        WriteReason reason;
    } cases[] = {
        {"Error: Not a valid JPG (looks more like a TXT)", {Kind::notValidJpeg}},
        {"Error: File not found", {Kind::missing}},
        {"Error: Error renaming /s/a.jpg_exiftool_tmp", {Kind::notWritable}},
        // exiftool's own words, kept as they are.
        {"Warning: Odd thing", {Kind::exiftoolMessage, "Odd thing"}},
        {"Error: XMP trouble", {Kind::exiftoolMessage, "XMP trouble"}},
        {"Error: ", {Kind::notWritten}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(exiftoolReason(c.message), c.reason);
    }
    // Only what no write can help lets its record go.
    const auto gone = [](WriteReason reason) {
        // The path is only a filler; the answers below differ by reason alone.
        return WriteReport::NotWritten{"/s/a.jpg", reason}.retryCannotHelp();
    };
    EXPECT_TRUE(gone({Kind::missing}));
    EXPECT_TRUE(gone({Kind::folder}));
    // The third field is the one set in the "unchanged" cases above. With it, even a missing file
    // keeps its record.
    EXPECT_FALSE(gone({Kind::missing, {}, true}));
    // A read-only file can be made writable, so a later attempt may succeed.
    EXPECT_FALSE(gone({Kind::readOnly}));
}
