#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace WrightKit {

// The base names (last path component without its last extension) of the URLs, in order.
QStringList imageNames(const QList<QUrl> &urls);

// The list of image files that a write or the shotlist works on.
class ImageProvider
{
public:
    virtual ~ImageProvider() = default;
    virtual QList<QUrl> imageURLs() const = 0;
    // The base names of imageURLs(), in its order.
    virtual QStringList imageNames() const { return WrightKit::imageNames(imageURLs()); }
};

class UpdateableImageProvider
{
public:
    virtual ~UpdateableImageProvider() = default;
    // Appends to the provider's list (no test for duplicates).
    virtual void addURLs(const QList<QUrl> &urls) = 0;
    // Makes the list the provider's.
    virtual void replaceURLs(const QList<QUrl> &urls) = 0;
};

// A plain list of URLs as a provider: order and duplicates kept.
class ListImageProvider : public ImageProvider
{
public:
    explicit ListImageProvider(QList<QUrl> urls = {})
        : m_urls(std::move(urls))
    {
    }
    QList<QUrl> imageURLs() const override { return m_urls; }

private:
    QList<QUrl> m_urls;
};

// Files and folders picked by the user; folders stand for the image and video files in them.
// The list is a snapshot of the file system, taken whenever it is expanded.
class URLImageProvider : public ImageProvider, public UpdateableImageProvider
{
public:
    explicit URLImageProvider(QList<QUrl> urls = {}, bool recursive = false)
        : m_urls(std::move(urls))
        , m_recursive(recursive)
    {
    }

    QList<QUrl> urls() const { return m_urls; }
    void setUrls(const QList<QUrl> &urls) { m_urls = urls; }
    bool recursive() const { return m_recursive; }
    void setRecursive(bool recursive) { m_recursive = recursive; }

    // The expansion of urls(), each URL once, in order of first appearance: a folder named
    // exactly "CaptureOne" stands for itself; any other folder is replaced by the image and
    // audiovisual files in it (and in its subfolders when recursive); anything else, a missing
    // path included, passes unchanged.
    QList<QUrl> imageURLs() const override;
    // Stores the expansion as urls().
    void expandURLs();

    void addURLs(const QList<QUrl> &urls) override;
    void replaceURLs(const QList<QUrl> &urls) override;

private:
    QList<QUrl> m_urls;
    bool m_recursive = false;
};

} // namespace WrightKit
