#include "filewrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace Shotwright {

struct FileWrapper::Data
{
    Kind kind = Kind::Directory;
    QByteArray contents;
    Children children;
    QString linkDestination;
    QString preferredFilename;
};

QString FileWrapperError::description() const
{
    return QStringLiteral("%1: %2").arg(path, message);
}

namespace {

FileWrapperError systemError(const QString &path, int error = errno)
{
    return {path, QString::fromLocal8Bit(std::strerror(error))};
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

void syncPath(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::expected<QByteArray, FileWrapperError> readRegularFile(const QString &path)
{
    // O_NOFOLLOW and the fstat after opening close the gap between looking at the entry and
    // opening it: whatever we read is the regular file that sits in the package.
    const int fd =
        ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(systemError(path));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        return std::unexpected(systemError(path, error));
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(systemError(path, error));
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// Reads one entry; none for a socket, pipe or device, which have no place in a package (reading
// a pipe would even block).
// `only`, when given, names the children of this folder to read; others are not looked at.
std::expected<std::optional<FileWrapper>, FileWrapperError>
readEntry(const QString &path, bool followLink, const QStringList *only = nullptr);

std::expected<FileWrapper, FileWrapperError> readDirectory(const QString &path,
                                                           const QStringList *only)
{
    DIR *dir = ::opendir(encoded(path).constData());
    if (!dir)
        return std::unexpected(systemError(path));
    QStringList names;
    while (dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..") &&
            (!only || only->contains(name)))
            names << name;
    }
    ::closedir(dir);
    FileWrapper result = FileWrapper::directory();
    for (const QString &name : std::as_const(names)) {
        auto child = readEntry(path + QLatin1Char('/') + name, false);
        if (!child)
            return std::unexpected(child.error());
        if (!*child)
            continue;
        FileWrapper named = **child;
        named.setPreferredFilename(name);
        result.addFileWrapper(name, named);
    }
    return result;
}

std::expected<std::optional<FileWrapper>, FileWrapperError>
readEntry(const QString &path, bool followLink, const QStringList *only)
{
    struct stat st;
    const int rc = followLink ? ::stat(encoded(path).constData(), &st)
                              : ::lstat(encoded(path).constData(), &st);
    if (rc != 0)
        return std::unexpected(systemError(path));
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n =
            ::readlink(encoded(path).constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return std::unexpected(systemError(path));
        target.truncate(n);
        return FileWrapper::symbolicLink(QFile::decodeName(target));
    }
    if (S_ISDIR(st.st_mode)) {
        auto dir = readDirectory(path, only);
        if (!dir)
            return std::unexpected(dir.error());
        return *dir;
    }
    if (S_ISREG(st.st_mode)) {
        auto bytes = readRegularFile(path);
        if (!bytes)
            return std::unexpected(bytes.error());
        return FileWrapper::regularFile(*bytes);
    }
    return std::optional<FileWrapper>();
}

// The permission bits of the entry at `path` when it is of the kind `type` (S_IFDIR, S_IFREG);
// none when there is no such entry. A rewritten entry takes the mode of the one it replaces.
std::optional<mode_t> modeOf(const QString &path, mode_t type)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(encoded(path).constData(), &st) != 0 ||
        (st.st_mode & S_IFMT) != type)
        return std::nullopt;
    return st.st_mode & 07777;
}

std::expected<void, FileWrapperError> writeEntry(const FileWrapper &wrapper, const QString &path,
                                                 const QString &replaced);

// `replaced` names the folder whose entries of the same names are being replaced (none when
// there is no such folder): each written entry takes the mode of its old namesake.
std::expected<void, FileWrapperError> writeChildren(const FileWrapper &wrapper, const QString &path,
                                                    const QString &replaced = {})
{
    const FileWrapper::Children children = wrapper.fileWrappers().value_or(FileWrapper::Children{});
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        if (!FileWrapper::isValidChildName(it.key()))
            return std::unexpected(FileWrapperError{path + QLatin1Char('/') + it.key(),
                                                    QStringLiteral("Invalid file name")});
        auto written =
            writeEntry(it.value(), path + QLatin1Char('/') + it.key(),
                       replaced.isEmpty() ? QString() : replaced + QLatin1Char('/') + it.key());
        if (!written)
            return written;
    }
    syncPath(path);
    return {};
}

std::expected<void, FileWrapperError> writeEntry(const FileWrapper &wrapper, const QString &path,
                                                 const QString &replaced = {})
{
    const QByteArray name = encoded(path);
    switch (wrapper.kind()) {
    case FileWrapper::Kind::Directory: {
        if (::mkdir(name.constData(), 0777) != 0)
            return std::unexpected(systemError(path));
        auto written = writeChildren(wrapper, path, replaced);
        // A read-only folder is made so once its entries are in.
        if (const auto mode = modeOf(replaced, S_IFDIR); written && mode)
            ::chmod(name.constData(), *mode);
        return written;
    }
    case FileWrapper::Kind::SymbolicLink:
        if (::symlink(encoded(wrapper.symbolicLinkDestination()).constData(), name.constData()) !=
            0)
            return std::unexpected(systemError(path));
        return {};
    case FileWrapper::Kind::RegularFile: {
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return std::unexpected(systemError(path));
        const auto mode = modeOf(replaced, S_IFREG);
        if (!writeAll(fd, wrapper.regularFileContents().value_or(QByteArray())) ||
            (mode && ::fchmod(fd, *mode) != 0) || ::fsync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(systemError(path, error));
        }
        if (::close(fd) != 0)
            return std::unexpected(systemError(path));
        return {};
    }
    }
    return {};
}

// Gives the owner full access to one folder (never through a link); false when it is none.
bool makeFolderWritable(const QString &path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(encoded(path).constData(), (st.st_mode & 07777) | S_IRWXU);
    return true;
}

// Gives the owner full access to every folder of a tree (never through links), so that read-only
// folders a user kept in a package do not stop the old package from being removed.
void makeRemovable(const QString &path)
{
    if (!makeFolderWritable(path))
        return;
    const QStringList names = QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names)
        makeRemovable(path + QLatin1Char('/') + name);
}

// Removes a file, a link or a whole folder without following links inside it.
void removeTree(const QString &path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        makeRemovable(path);
        QDir(path).removeRecursively();
    } else {
        ::unlink(encoded(path).constData());
    }
}

// Copies a file, a link or a whole folder without following links inside it. Regular files are
// hard-linked when `link` is set and the file system allows it, which costs nothing for the large
// folders users keep in a package; otherwise they are copied with their mode and times. Sockets,
// pipes and devices are left out, as when reading.
std::expected<void, FileWrapperError> copyTree(const QString &from, const QString &to, bool link)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    struct stat st;
    if (::lstat(source.constData(), &st) != 0)
        return std::unexpected(systemError(from));
    if (S_ISLNK(st.st_mode)) {
        QByteArray destination(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n =
            ::readlink(source.constData(), destination.data(), size_t(destination.size()));
        if (n < 0)
            return std::unexpected(systemError(from));
        destination.truncate(n);
        if (::symlink(destination.constData(), target.constData()) != 0)
            return std::unexpected(systemError(to));
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        // Writable while it fills; the folder's own mode is set once its entries are in.
        if (::mkdir(target.constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return std::unexpected(systemError(to));
        DIR *dir = ::opendir(source.constData());
        if (!dir)
            return std::unexpected(systemError(from));
        QStringList names;
        while (dirent *entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                names << name;
        }
        ::closedir(dir);
        for (const QString &name : std::as_const(names)) {
            auto copied =
                copyTree(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, link);
            if (!copied)
                return copied;
        }
        ::chmod(target.constData(), st.st_mode & 07777);
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return {};
    if (link && ::link(source.constData(), target.constData()) == 0)
        return {};
    const int in = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(systemError(from));
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           st.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return std::unexpected(systemError(to, error));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(in);
            ::close(out);
            return std::unexpected(systemError(from, error));
        }
        if (n == 0)
            break;
        if (!writeAll(out, QByteArray::fromRawData(buffer, n))) {
            const int error = errno;
            ::close(in);
            ::close(out);
            return std::unexpected(systemError(to, error));
        }
    }
    ::close(in);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    if (::fsync(out) != 0 || ::close(out) != 0)
        return std::unexpected(systemError(to));
    return {};
}

// The temporary names a save of `fileName` gives its new package and the old one while it
// swaps them: "." + name + ".saving-" or ".old-" + six characters of mkstemp.
bool isSaveLeftover(const QString &entry, const QString &fileName)
{
    const QString prefix = QLatin1Char('.') + fileName + QLatin1Char('.');
    if (!entry.startsWith(prefix))
        return false;
    const QStringView rest = QStringView(entry).mid(prefix.size());
    for (const QLatin1String kind : {QLatin1String("saving-"), QLatin1String("old-")}) {
        if (rest.startsWith(kind) && rest.size() == kind.size() + 6)
            return true;
    }
    return false;
}

// A folder a save works in holds this file for as long as it may be left behind, so that the
// next save removes what a save made and never a folder of the user's that has the same shape
// of name.
constexpr const char *leftoverMarkerName = ".shotwright-unfinished-save";

QString markerPath(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(leftoverMarkerName);
}

bool markAsLeftover(const QString &folder)
{
    const int fd = ::open(encoded(markerPath(folder)).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, "Left by an unfinished save of a Shotwright document; the "
                                      "next save of that document removes this folder.\n");
    return ::close(fd) == 0 && written;
}

bool isMarkedLeftover(const QString &folder)
{
    struct stat st;
    return ::lstat(encoded(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::lstat(encoded(markerPath(folder)).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes a folder a save made, its mark last, so that a removal cut short still leaves a
// marked folder for the next save.
void removeLeftover(const QString &folder)
{
    // Its entries are made removable one by one as they go.
    makeFolderWritable(folder);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry != QLatin1String(leftoverMarkerName))
            removeTree(folder + QLatin1Char('/') + entry);
    }
    ::unlink(encoded(markerPath(folder)).constData());
    ::rmdir(encoded(folder).constData());
}

// An interrupted save (the process killed, the machine off) leaves its temporary package
// behind, possibly large; the next save of the same package removes it.
void removeSaveLeftovers(const QString &folder, const QString &fileName)
{
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        if (isSaveLeftover(entry, fileName) && isMarkedLeftover(path))
            removeLeftover(path);
    }
}

// Copies the entries of the folder `from` that `own` does not name into `to`. Links are used
// only when `from` is the package being replaced, so two packages never share a file.
std::expected<void, FileWrapperError> carryOver(const FileWrapper::Children &own,
                                                const QString &from, const QString &to,
                                                const QString &replaced)
{
    const QFileInfo source(from);
    if (!source.isDir())
        return {}; // gone since it was opened: nothing to keep
    const QString canonical = source.canonicalFilePath();
    const bool link = !canonical.isEmpty() && canonical == QFileInfo(replaced).canonicalFilePath();
    DIR *dir = ::opendir(encoded(from).constData());
    if (!dir)
        return std::unexpected(systemError(from));
    QStringList names;
    while (dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..") && !own.contains(name) &&
            name != QLatin1String(leftoverMarkerName))
            names << name;
    }
    ::closedir(dir);
    const QString target = QFileInfo(to).canonicalFilePath() + QLatin1Char('/');
    for (const QString &name : std::as_const(names)) {
        // A package saved into the one it replaces must not copy itself into itself. A link is
        // copied as a link and never followed, so one that leads above the package stays.
        const QString source = from + QLatin1Char('/') + name;
        struct stat st;
        const bool isLink = ::lstat(encoded(source).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        const QString entry = isLink ? QString() : QFileInfo(source).canonicalFilePath();
        if (!entry.isEmpty() && target.startsWith(entry + QLatin1Char('/')))
            continue;
        auto copied = copyTree(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, link);
        if (!copied)
            return copied;
    }
    syncPath(to);
    return {};
}

bool exchangePaths(const QString &a, const QString &b)
{
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned int renameExchange = 2; // RENAME_EXCHANGE
    return ::syscall(SYS_renameat2, AT_FDCWD, encoded(a).constData(), AT_FDCWD,
                     encoded(b).constData(), renameExchange) == 0;
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    errno = ENOSYS;
    return false;
#endif
}

} // namespace

FileWrapper::FileWrapper()
    : d(std::make_shared<Data>())
{
}

FileWrapper::FileWrapper(std::shared_ptr<Data> data)
    : d(std::move(data))
{
}

FileWrapper FileWrapper::regularFile(const QByteArray &contents)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::RegularFile;
    data->contents = contents;
    return FileWrapper(data);
}

FileWrapper FileWrapper::directory(const Children &children)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::Directory;
    data->children = children;
    return FileWrapper(data);
}

FileWrapper FileWrapper::symbolicLink(const QString &destination)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::SymbolicLink;
    data->linkDestination = destination;
    return FileWrapper(data);
}

FileWrapper::Data &FileWrapper::detach()
{
    if (d.use_count() != 1)
        d = std::make_shared<Data>(*d);
    return const_cast<Data &>(*d);
}

FileWrapper::Kind FileWrapper::kind() const
{
    return d->kind;
}

std::optional<QByteArray> FileWrapper::regularFileContents() const
{
    if (d->kind != Kind::RegularFile)
        return std::nullopt;
    return d->contents;
}

std::optional<FileWrapper::Children> FileWrapper::fileWrappers() const
{
    if (d->kind != Kind::Directory)
        return std::nullopt;
    return d->children;
}

QString FileWrapper::symbolicLinkDestination() const
{
    return d->linkDestination;
}

QString FileWrapper::preferredFilename() const
{
    return d->preferredFilename;
}

void FileWrapper::setPreferredFilename(const QString &name)
{
    detach().preferredFilename = name;
}

void FileWrapper::addFileWrapper(const QString &name, const FileWrapper &child)
{
    if (d->kind == Kind::Directory)
        detach().children.insert(name, child);
}

void FileWrapper::removeFileWrapper(const QString &name)
{
    if (d->kind == Kind::Directory && d->children.contains(name))
        detach().children.remove(name);
}

bool FileWrapper::isValidChildName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool FileWrapper::operator==(const FileWrapper &other) const
{
    if (d == other.d)
        return true;
    return d->kind == other.d->kind && d->contents == other.d->contents &&
           d->children == other.d->children && d->linkDestination == other.d->linkDestination;
}

std::expected<FileWrapper, FileWrapperError> FileWrapper::read(const QString &path,
                                                               const QStringList &onlyChildren)
{
    auto entry = readEntry(path, true, onlyChildren.isEmpty() ? nullptr : &onlyChildren);
    if (!entry)
        return std::unexpected(entry.error());
    if (!*entry)
        return std::unexpected(FileWrapperError{path, QStringLiteral("Not a file or folder")});
    FileWrapper result = **entry;
    result.setPreferredFilename(QFileInfo(path).fileName());
    return result;
}

std::expected<void, FileWrapperError> FileWrapper::write(const QString &path) const
{
    return writeEntry(*this, path);
}

std::expected<void, FileWrapperError>
FileWrapper::writeReplacing(const QString &requested, const QString &carryOverFrom) const
{
    QString path = QFileInfo(requested).absoluteFilePath();
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            path = target;
    }
    const QFileInfo destination(path);
    const QString folder = destination.absolutePath();

    removeSaveLeftovers(folder, destination.fileName());

    // The temporary sibling lives in the same folder so the final rename stays on one file
    // system and is atomic.
    QByteArray pattern = encoded(folder + QStringLiteral("/.") + destination.fileName() +
                                 QStringLiteral(".saving-XXXXXX"));
    QString temporary;
    // The package keeps its mode; a new one gets the usual permissions.
    std::optional<mode_t> packageMode;
    if (d->kind == Kind::Directory) {
        if (!::mkdtemp(pattern.data()))
            return std::unexpected(systemError(folder));
        temporary = QFile::decodeName(pattern);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const std::optional<mode_t> oldPackageMode = modeOf(path, S_IFDIR);
        packageMode = oldPackageMode.value_or(0777 & ~mask);
        // mkdtemp makes the folder private; it stays writable until it is in place.
        ::chmod(pattern.constData(), 0777 & ~mask);
        if (!markAsLeftover(temporary)) {
            const int error = errno;
            removeTree(temporary);
            return std::unexpected(systemError(temporary, error));
        }
        auto written = writeChildren(*this, temporary, oldPackageMode ? path : QString());
        if (written && !carryOverFrom.isEmpty())
            written = carryOver(d->children, carryOverFrom, temporary, path);
        if (!written) {
            removeLeftover(temporary);
            return written;
        }
    } else {
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return std::unexpected(systemError(folder));
        ::close(fd);
        temporary = QFile::decodeName(pattern);
        ::unlink(pattern.constData());
        auto written = writeEntry(*this, temporary);
        if (!written) {
            removeTree(temporary);
            return written;
        }
    }

    // What a failed swap leaves behind: the temporary package, marked as a save's own.
    const auto discard = [this](const QString &folder) {
        if (d->kind == Kind::Directory)
            removeLeftover(folder);
        else
            removeTree(folder);
    };
    struct stat st;
    const bool exists = ::lstat(encoded(path).constData(), &st) == 0;
    if (!exists) {
        if (::rename(encoded(temporary).constData(), encoded(path).constData()) != 0) {
            const int error = errno;
            discard(temporary);
            return std::unexpected(systemError(path, error));
        }
    } else if (exchangePaths(temporary, path)) {
        // The temporary name now holds the old contents.
    } else {
        // No atomic exchange here: move the old one aside, move the new one in, and put the
        // old one back when that fails.
        QByteArray aside = encoded(folder + QStringLiteral("/.") + destination.fileName() +
                                   QStringLiteral(".old-XXXXXX"));
        const int fd = ::mkstemp(aside.data());
        if (fd < 0) {
            const int error = errno;
            discard(temporary);
            return std::unexpected(systemError(folder, error));
        }
        ::close(fd);
        ::unlink(aside.constData());
        if (::rename(encoded(path).constData(), aside.constData()) != 0) {
            const int error = errno;
            discard(temporary);
            return std::unexpected(systemError(path, error));
        }
        if (::rename(encoded(temporary).constData(), encoded(path).constData()) != 0) {
            const int error = errno;
            ::rename(aside.constData(), encoded(path).constData());
            discard(temporary);
            return std::unexpected(systemError(path, error));
        }
        temporary = QFile::decodeName(aside);
    }
    if (packageMode) {
        // The new package is in place: it is no leftover, and it takes its final mode.
        ::unlink(encoded(markerPath(path)).constData());
        ::chmod(encoded(path).constData(), *packageMode);
    }
    syncPath(folder);
    if (exists && S_ISDIR(st.st_mode)) {
        // The old package, now under the temporary name, is marked before it goes, so that an
        // interrupted removal leaves a folder the next save knows as its own.
        makeFolderWritable(temporary);
        markAsLeftover(temporary);
        removeLeftover(temporary);
    } else if (exists) {
        removeTree(temporary);
    }
    return {};
}

} // namespace Shotwright
