#pragma once

#include "WrightKit/imageprovider.h"
#include "WrightKit/metadatasource.h"

#include <expected>
#include <memory>

namespace WrightKit {

// One planned shot (a row key) with the images found for it.
struct ShotRequest
{
    QString name;
    QList<QUrl> images;

    bool hasImages() const { return !images.isEmpty(); }
    // For the log: "☑︎ A_01: 2 images" or "☐ A_02: 0 images".
    QString description() const;
};

// Why createShotFolders stopped.
class ShotFolderError
{
public:
    enum class Kind {
        unsafeKey,    // the key is absolute, empty, or climbs out of the base folder
        cannotCreate, // the file system refused (no permission, a file in the way)
    };

    ShotFolderError(Kind kind, QString key, QString path, QString reason = QString())
        : m_kind(kind)
        , m_key(std::move(key))
        , m_path(std::move(path))
        , m_reason(std::move(reason))
    {
    }

    Kind kind() const { return m_kind; }
    QString key() const { return m_key; }
    QString path() const { return m_path; }
    QString description() const;
    QString failureReason() const { return m_reason; }

private:
    Kind m_kind;
    QString m_key;
    QString m_path;
    QString m_reason;
};

// Which shots of a data source already have images.
class ShotlistCoordinator
{
public:
    ShotlistCoordinator(std::shared_ptr<ImageProvider> imageProvider,
                        std::shared_ptr<MetadataSource> datasource);

    std::shared_ptr<ImageProvider> imageProvider() const { return m_imageProvider; }
    void setImageProvider(std::shared_ptr<ImageProvider> provider);
    std::shared_ptr<MetadataSource> datasource() const { return m_datasource; }
    void setDatasource(std::shared_ptr<MetadataSource> datasource);
    // When set, an image counts for a shot only inside a folder named exactly like the key.
    bool requireMatchingFolder() const { return m_requireMatchingFolder; }
    void setRequireMatchingFolder(bool require) { m_requireMatchingFolder = require; }

    // One request per row key, in row-key order.
    QList<ShotRequest> shotRequests() const;

    // Creates one folder per row key (the key read as a relative path) inside `baseFolder`,
    // then, when the provider can be updated, points it at those folders in key order. Keys
    // are checked first: an absolute key, an empty one or one with a ".." component fails
    // before any folder is made. A creation error stops at once; earlier folders stay and the
    // provider is left unchanged. An existing folder is not an error.
    std::expected<void, ShotFolderError> createShotFolders(const QUrl &baseFolder);

private:
    std::shared_ptr<ImageProvider> m_imageProvider;
    std::shared_ptr<MetadataSource> m_datasource;
    bool m_requireMatchingFolder = true;
};

} // namespace WrightKit
