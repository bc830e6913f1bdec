// The user's words for a write report, made from its data.
#include "Shotwright/writereportwords.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Shotwright;
using ExifBridge::WriteReason;
using ExifBridge::WriteReport;
using Kind = WriteReason::Kind;
using NotWritten = WriteReport::NotWritten;

namespace {

WriteReport report(const QString &successText, bool sidecar, const QStringList &written,
                   const QList<NotWritten> &notWritten, qsizetype unfitValues = 0)
{
    WriteReport out(successText, sidecar);
    for (const QString &path : written)
        out.addWritten(path);
    for (const NotWritten &n : notWritten)
        out.addNotWritten(n.imagePath, n.reason);
    out.setSidecarUnfitValues(unfitValues);
    return out;
}

const QString images = QStringLiteral("Finished writing images.");
const QString sidecars = QStringLiteral("Finished writing XMP sidecar files.");

} // namespace

TEST(WriteReportWords, EveryReasonHasItsSentence)
{
    const struct
    {
        WriteReason reason;
        QString text;
    } cases[] = {
        {{Kind::notWritten}, "exiftool did not write it"},
        {{Kind::notConfirmed}, "exiftool did not confirm it"},
        // exiftool's own words, as the second half of a sentence; an acronym keeps its case.
        {{Kind::exiftoolMessage, "Odd thing"}, "odd thing"},
        {{Kind::exiftoolMessage, "XMP trouble"}, "XMP trouble"},
        {{Kind::exiftoolMessage, "Odd - very odd"}, "odd - very odd"},
        {{Kind::exiftoolMessage, "Bad value '\uFFFD'"}, "bad value '\uFFFD'"},
        {{Kind::exiftoolMessage, "Not a floating point number for XMP-xmp:Rating", true},
         "unchanged: not a floating point number for XMP-xmp:Rating"},
        {{Kind::notValidJpeg}, "the file is not a valid JPEG"},
        {{Kind::missing}, "the file does not exist"},
        {{Kind::cannotWriteType}, "exiftool cannot write files of this type"},
        {{Kind::nothingToWrite}, "exiftool had nothing it could write"},
        {{Kind::cannotOpen}, "the file could not be opened"},
        {{Kind::notWritable}, "the file or its folder is not writable"},
        {{Kind::noRecord}, "the import file holds nothing for it"},
        {{Kind::temporaryFileInWay, "/s/b.jpg_exiftool_tmp"},
         "exiftool's temporary file /s/b.jpg_exiftool_tmp is in the way, left by a write that "
         "was stopped; it may be removed when no write is running"},
        {{Kind::nameTooLong}, "its name is too long for exiftool's temporary file"},
        {{Kind::charactersLost},
         "exiftool could not encode some of its characters in the image's IPTC encoding"},
        {{Kind::noValueSet, {}, true}, "unchanged: exiftool could not set any of its values"},
        {{Kind::folder}, "a folder, not an image"},
        {{Kind::readOnly}, "read-only"},
        {{Kind::stoppedBySignal, "9"}, "exiftool was stopped by signal 9"},
        {{Kind::iptcUnread},
         "its IPTC texts could not be read first, and a write could have changed them"},
        {{Kind::iptcCodePageUnknown, "IPTC:City"},
         "the code page of its IPTC texts cannot be told, so IPTC:City cannot be written "
         "without changing them"},
        {{Kind::iptcEncodingUnfit, "IPTC:City"},
         "IPTC:City cannot be written in the images' own IPTC encoding, which an image of the "
         "batch keeps"},
    };
    QSet<Kind> said;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(writeReasonText(c.reason), c.text);
        said.insert(c.reason.kind);
    }
    // The kinds run from notWritten to iptcEncodingUnfit: each has its row.
    EXPECT_EQ(said.size(), int(Kind::iptcEncodingUnfit) + 1);
}

TEST(WriteReportWords, TheReportsTextAndHeadline)
{
    const QString longName = "/s/" + QString(245, 'x') + ".jpg";
    const struct
    {
        std::string name;
        WriteReport report;
        QString text;
        QString headline;
    } cases[] = {
        {"complete", report(images, false, {"/s/a.jpg", "/s/b.jpg"}, {}), images,
         "Wrote 2 of 2 images."},
        {"complete, values a sidecar cannot hold",
         report(sidecars, true, {"/s/IMG_0001.jpg"}, {}, 2),
         "Finished writing XMP sidecar files. 2 values were not written: XMP sidecar files hold "
         "only XMP tags.",
         "Wrote 1 of 1 XMP sidecar files."},
        {"Capture One", report("Finished applying adjustments", false, {}, {}),
         "Finished applying adjustments", "Wrote 0 of 0 images."},
        {"one of two", report(images, false, {"/s/a.jpg"}, {{"/s/b.jpg", {Kind::notValidJpeg}}}),
         "Wrote 1 of 2 images. 1 was not written: b.jpg (the file is not a valid JPEG).",
         "Wrote 1 of 2 images. 1 was not written:"},
        {"none of two",
         report(images, false, {},
                {{"/s/a.jpg", {Kind::notWritten}}, {"/s/b.jpg", {Kind::notWritten}}}),
         "Wrote 0 of 2 images. 2 were not written: a.jpg (exiftool did not write it), b.jpg "
         "(exiftool did not write it).",
         "Wrote 0 of 2 images. 2 were not written:"},
        {"one image", report(images, false, {}, {{"/s/missing.jpg", {Kind::missing}}}),
         "Wrote 0 of 1 image. 1 was not written: missing.jpg (the file does not exist).",
         "Wrote 0 of 1 image. 1 was not written:"},
        {"sidecar not written",
         report(sidecars, true, {"/s/b.jpg"}, {{"/s/a.jpg", {Kind::nothingToWrite}}}),
         "Wrote 1 of 2 XMP sidecar files. 1 was not written: a.jpg (exiftool had nothing it "
         "could write).",
         "Wrote 1 of 2 XMP sidecar files. 1 was not written:"},
        // A.jpg and A.CR3 share A.xmp; the note holds for a partial write too.
        {"shared sidecar and a note",
         report(sidecars, true, {"/s/A.jpg", "/s/A.CR3"}, {{"/s/B.jpg", {Kind::notWritable}}}, 1),
         "Wrote 1 of 2 XMP sidecar files. 1 was not written: B.jpg (the file or its folder is "
         "not writable). 1 value was not written: XMP sidecar files hold only XMP tags.",
         "Wrote 1 of 2 XMP sidecar files. 1 was not written:"},
        {"names with line breaks",
         report(images, false, {"/s/new\nline.jpg", "/s/d\nir/a.jpg"},
                {{"/s/d\nir/b.jpg", {Kind::notValidJpeg}}, {longName, {Kind::nameTooLong}}}),
         "Wrote 2 of 4 images. 2 were not written: b.jpg (the file is not a valid JPEG), " +
             QString(245, 'x') + ".jpg (its name is too long for exiftool's temporary file).",
         "Wrote 2 of 4 images. 2 were not written:"},
        {"four kinds",
         report(images, false, {"/s/A_01.jpg", "/s/A_010.jpg"},
                {{"/s/Z_99.jpg", {Kind::notValidJpeg}},
                 {"/s/A_011.jpg", {Kind::readOnly}},
                 {"/s/A_012.jpg", {Kind::folder}},
                 {"/s/A_013.jpg", {Kind::missing}}}),
         "Wrote 2 of 6 images. 4 were not written: Z_99.jpg (the file is not a valid JPEG), "
         "A_011.jpg (read-only), A_012.jpg (a folder, not an image), A_013.jpg (the file does "
         "not exist).",
         "Wrote 2 of 6 images. 4 were not written:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeReportText(c.report), c.text);
        EXPECT_EQ(writeReportHeadline(c.report), c.headline);
    }
}

TEST(WriteReportWords, CountsWithSeparatorsAndListsEachImage)
{
    QStringList written;
    for (int i = 0; i < 998; ++i)
        written.append(QString("/s/%1.jpg").arg(i));
    const WriteReport whole =
        report(images, false, written,
               {{"/s/A_07.jpg", {Kind::notValidJpeg}}, {"/s/B_02.jpg", {Kind::readOnly}}});
    EXPECT_EQ(writeReportText(whole), "Wrote 998 of 1,000 images. 2 were not written: A_07.jpg "
                                      "(the file is not a valid JPEG), B_02.jpg (read-only).");
    EXPECT_EQ(writeReportHeadline(whole), "Wrote 998 of 1,000 images. 2 were not written:");
    EXPECT_EQ(writeReportNotWrittenLines(whole),
              (QStringList{"A_07.jpg: the file is not a valid JPEG", "B_02.jpg: read-only"}));
    EXPECT_EQ(writeReportNotWrittenLines(whole, true),
              (QStringList{"/s/A_07.jpg: the file is not a valid JPEG", "/s/B_02.jpg: read-only"}));
    EXPECT_TRUE(writeReportNotWrittenLines(report(images, false, {"/s/a.jpg"}, {})).isEmpty());
}

TEST(WriteReportWords, TheNoteOfValuesASidecarCannotHold)
{
    EXPECT_EQ(writeReportNote(report(sidecars, true, {"/s/a.jpg"}, {})), "");
    EXPECT_EQ(writeReportNote(report(images, false, {"/s/a.jpg"}, {})), "");
    EXPECT_EQ(writeReportNote(report(sidecars, true, {"/s/a.jpg"}, {}, 1)),
              "1 value was not written: XMP sidecar files hold only XMP tags.");
    EXPECT_EQ(writeReportNote(report(sidecars, true, {"/s/a.jpg"}, {}, 3)),
              "3 values were not written: XMP sidecar files hold only XMP tags.");
    EXPECT_EQ(writeReportText(report(sidecars, true, {"/s/a.jpg"}, {}, 3)),
              "Finished writing XMP sidecar files. 3 values were not written: XMP sidecar files "
              "hold only XMP tags.");
}
