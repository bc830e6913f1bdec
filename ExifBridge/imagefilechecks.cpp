#include "imagefilechecks_p.h"

#include "Platform/paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/fs.h>

namespace ExifBridge::detail {

namespace {

// The file's type, mode, owner and flags in one call; stat(2) where the system has no
// statx(2), leaving the flags to be asked for.
bool statFile(const QByteArray &native, struct statx *info)
{
    constexpr unsigned mask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID;
    if (::statx(AT_FDCWD, native.constData(), AT_STATX_SYNC_AS_STAT, mask, info) == 0)
        return true;
    if (errno != ENOSYS)
        return false;
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    *info = {};
    info->stx_mode = st.st_mode;
    info->stx_uid = st.st_uid;
    info->stx_gid = st.st_gid;
    return true;
}

} // namespace

bool isWriteProtected(const QByteArray &native, const struct statx &info)
{
    if (!S_ISREG(info.stx_mode))
        return false;
    if (Platform::lacksWriteBit(info.stx_mode, info.stx_uid, info.stx_gid))
        return true;
    constexpr quint64 protectingFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((info.stx_attributes_mask & protectingFlags) == protectingFlags)
        return (info.stx_attributes & protectingFlags) != 0;
#ifdef __linux__
    // A file system that does not report the flags with the file's status is asked for them.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        int flags = 0;
        const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
            return true;
    }
#endif
    return false;
}

QList<WriteTarget> setAsideUnwritable(const QList<WriteTarget> &targets, bool direct,
                                      WriteReport *report)
{
    QList<WriteTarget> kept;
    kept.reserve(targets.size());
    for (const WriteTarget &t : targets) {
        if (t.refusal) {
            report->addNotWritten(t.imagePath, *t.refusal);
            continue;
        }
        // One status call an image: this runs over every image of a write before exiftool
        // starts. A file that is not there goes on to exiftool, which says what is wrong
        // with it.
        const QByteArray native = QFile::encodeName(t.imagePath);
        struct statx info;
        const bool found = statFile(native, &info);
        // exiftool would scan a folder for images, and it replaces an image by rename, which
        // needs no write access to the image itself.
        if (found && S_ISDIR(info.stx_mode))
            report->addNotWritten(t.imagePath, {WriteReason::Kind::folder});
        else if (found && direct && isWriteProtected(native, info))
            report->addNotWritten(t.imagePath, {WriteReason::Kind::readOnly});
        else
            kept.append(t);
    }
    return kept;
}

bool mayHoldIptc(const QString &imagePath)
{
    // Not blocking: a FIFO among the images must not hold the write up. It cannot be read by
    // position, so it counts as one that may hold IPTC, and exiftool then says what it is.
    const int fd =
        ::open(QFile::encodeName(imagePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    // Walks the JPEG's segments up to its image data, reading only their headers.
    bool may = true;
    unsigned char head[4];
    off_t at = 2;
    if (::pread(fd, head, 2, 0) == 2 && head[0] == 0xFF && head[1] == 0xD8) {
        while (::pread(fd, head, 4, at) == 4 && head[0] == 0xFF) {
            const unsigned char marker = head[1];
            if (marker == 0xFF) { // fill byte
                ++at;
                continue;
            }
            if (marker == 0xED) // APP13: the Photoshop resources, where the IPTC is
                break;
            if (marker == 0xDA || marker == 0xD9) { // the image data, or the end
                may = false;
                break;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
                at += 2;
                continue;
            }
            const int length = (head[2] << 8) | head[3];
            if (length < 2)
                break;
            at += 2 + length;
        }
    }
    ::close(fd);
    return may;
}

} // namespace ExifBridge::detail
