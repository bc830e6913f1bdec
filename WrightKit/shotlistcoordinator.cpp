#include "shotlistcoordinator.h"

#include "WrightKit/textutil.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace WrightKit {

QString ShotRequest::description() const
{
    const QString box = hasImages() ? QStringLiteral("\u2611\uFE0E") : QStringLiteral("\u2610");
    return QStringLiteral("%1 %2: %3 images").arg(box, name, QString::number(images.size()));
}

QString ShotFolderError::description() const
{
    switch (m_kind) {
    case Kind::unsafeKey:
        return QStringLiteral("The shot “%1” cannot be a folder inside the chosen folder.")
            .arg(m_key);
    case Kind::cannotCreate:
        return QStringLiteral("The folder “%1” couldn’t be created.").arg(m_path);
    }
    return QString();
}

ShotlistCoordinator::ShotlistCoordinator(std::shared_ptr<ImageProvider> imageProvider,
                                         std::shared_ptr<MetadataSource> datasource)
    : m_imageProvider(std::move(imageProvider))
    , m_datasource(std::move(datasource))
{
}

void ShotlistCoordinator::setImageProvider(std::shared_ptr<ImageProvider> provider)
{
    m_imageProvider = std::move(provider);
}

void ShotlistCoordinator::setDatasource(std::shared_ptr<MetadataSource> datasource)
{
    m_datasource = std::move(datasource);
}

QList<ShotRequest> ShotlistCoordinator::shotRequests() const
{
    QList<ShotRequest> requests;
    if (!m_datasource)
        return requests;
    const QList<QUrl> images = m_imageProvider ? m_imageProvider->imageURLs() : QList<QUrl>();
    const QHash<QString, QList<QUrl>> byKey = m_datasource->imagesByKey(images);
    const QStringList keys = m_datasource->rowKeys();
    requests.reserve(keys.size());
    for (const QString &key : keys) {
        ShotRequest request{key, byKey.value(key)};
        if (m_requireMatchingFolder) {
            const QString composedKey = nfc(key);
            QList<QUrl> inFolder;
            for (const QUrl &image : std::as_const(request.images)) {
                const QUrl folder = image.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
                if (nfc(lastPathComponent(folder)) == composedKey)
                    inFolder.append(image);
            }
            request.images = inFolder;
        }
        requests.append(std::move(request));
    }
    return requests;
}

namespace {

// The key as a path below the base folder, or nothing when it would leave it.
std::optional<QString> relativeFolder(const QString &key)
{
    if (key.isEmpty() || key.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : key.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

} // namespace

std::expected<void, ShotFolderError> ShotlistCoordinator::createShotFolders(const QUrl &baseFolder)
{
    if (!m_datasource)
        return {};
    const QString base = baseFolder.toLocalFile();
    const QStringList keys = m_datasource->rowKeys();
    QStringList folders;
    folders.reserve(keys.size());
    for (const QString &key : keys) {
        const std::optional<QString> relative = relativeFolder(key);
        if (!relative)
            return std::unexpected(
                ShotFolderError(ShotFolderError::Kind::unsafeKey, key, base,
                                QStringLiteral("Shot names that are empty, start with “/” or "
                                               "contain “..” are not used as folder names.")));
        folders.append(QDir(base).filePath(*relative));
    }

    QList<QUrl> created;
    created.reserve(folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        std::error_code error;
        const std::filesystem::path path(QFile::encodeName(folders.at(i)).toStdString());
        std::filesystem::create_directories(path, error);
        if (error || !std::filesystem::is_directory(path)) {
            const QString reason = error ? QString::fromLocal8Bit(error.message())
                                         : QStringLiteral("A file is in the way.");
            return std::unexpected(ShotFolderError(ShotFolderError::Kind::cannotCreate, keys.at(i),
                                                   folders.at(i), reason));
        }
        created.append(QUrl::fromLocalFile(folders.at(i)));
    }
    if (auto *updateable = dynamic_cast<UpdateableImageProvider *>(m_imageProvider.get()))
        updateable->replaceURLs(created);
    return {};
}

} // namespace WrightKit
