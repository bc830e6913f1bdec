#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace Shotwright {

// Why a package could not be read from or written to disk.
struct FileWrapperError
{
    QString path;    // the file or folder that failed
    QString message; // the system's reason ("Permission denied", ...)

    QString description() const;
};

// An in-memory tree of a file or folder: a regular file with its contents, a directory with named
// children, or a symbolic link with its destination. Documents are read into and written from this
// tree, so the on-disk package is touched only at the two ends. A value type; copies are cheap.
class FileWrapper
{
public:
    enum class Kind { RegularFile, Directory, SymbolicLink };
    using Children = QMap<QString, FileWrapper>;

    FileWrapper(); // an empty directory
    static FileWrapper regularFile(const QByteArray &contents);
    static FileWrapper directory(const Children &children = {});
    static FileWrapper symbolicLink(const QString &destination);

    Kind kind() const;
    bool isRegularFile() const { return kind() == Kind::RegularFile; }
    bool isDirectory() const { return kind() == Kind::Directory; }
    bool isSymbolicLink() const { return kind() == Kind::SymbolicLink; }

    // The contents of a regular file; none for a directory or a link.
    std::optional<QByteArray> regularFileContents() const;
    // The children of a directory; none for a file or a link.
    std::optional<Children> fileWrappers() const;
    QString symbolicLinkDestination() const;

    // The name under which a parent stores this wrapper when no other name is given.
    QString preferredFilename() const;
    void setPreferredFilename(const QString &name);

    // Adds or replaces a child of a directory (ignored for other kinds).
    void addFileWrapper(const QString &name, const FileWrapper &child);
    void removeFileWrapper(const QString &name);

    // Reads the file or folder at `path`. The top level may be reached through a link (the user
    // chose it), but links inside a folder are kept as links and never followed, so a package
    // cannot make us read anything outside it. Sockets, pipes and devices are left out. With
    // `onlyChildren`, only those children of a folder are read (with all their contents), so a
    // large folder opened by mistake costs nothing.
    static std::expected<FileWrapper, FileWrapperError> read(const QString &path,
                                                             const QStringList &onlyChildren = {});

    // Writes the tree to `path`, which must not exist yet.
    std::expected<void, FileWrapperError> write(const QString &path) const;

    // Writes the tree beside `path` under a temporary name and swaps it in only when complete,
    // so a failed or interrupted save leaves whatever was at `path` untouched. When `path` is a
    // link, its destination is replaced and the link stays. Temporary folders that an
    // interrupted earlier save of `path` left beside it are removed first.
    //
    // For a directory, `carryOverFrom` names a folder (usually the package being replaced)
    // whose entries this tree does not hold are carried into the new package unchanged: the
    // user's own files in a package survive a save.
    std::expected<void, FileWrapperError> writeReplacing(const QString &path,
                                                         const QString &carryOverFrom = {}) const;

    // A child name that can be written: not empty, not "." or "..", no "/" and no NUL.
    static bool isValidChildName(const QString &name);

    bool operator==(const FileWrapper &other) const;

private:
    struct Data;
    explicit FileWrapper(std::shared_ptr<Data> data);
    Data &detach();

    std::shared_ptr<const Data> d;
};

} // namespace Shotwright
