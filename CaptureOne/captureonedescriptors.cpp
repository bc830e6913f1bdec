#include "captureonedescriptors.h"

namespace CaptureOne {

AppleEventDescriptor listDescriptor(const QList<AppleEventDescriptor> &descriptors)
{
    AppleEventDescriptor list = AppleEventDescriptor::listDescriptor();
    qsizetype position = 1;
    for (const AppleEventDescriptor &descriptor : descriptors)
        list.insertDescriptor(descriptor, position++);
    return list;
}

AppleEventDescriptor textListDescriptor(const QStringList &texts)
{
    QList<AppleEventDescriptor> items;
    items.reserve(texts.size());
    for (const QString &text : texts)
        items.append(AppleEventDescriptor::text(text));
    return listDescriptor(items);
}

AppleEventDescriptor pathListDescriptor(const QList<QUrl> &urls)
{
    QList<AppleEventDescriptor> items;
    items.reserve(urls.size());
    for (const QUrl &url : urls)
        items.append(AppleEventDescriptor::text(url.toLocalFile()));
    return listDescriptor(items);
}

AppleEventDescriptor fileURLListDescriptor(const QList<QUrl> &urls)
{
    QList<AppleEventDescriptor> items;
    items.reserve(urls.size());
    for (const QUrl &url : urls)
        items.append(AppleEventDescriptor::fileUrl(url));
    return listDescriptor(items);
}

AppleEventDescriptor missingValueDescriptor()
{
    return AppleEventDescriptor::typeCode(Platform::AppleEventCode::missingValue);
}

namespace {
std::optional<QString> textItem(const AppleEventDescriptor &list, qsizetype index)
{
    const std::optional<AppleEventDescriptor> item = list.descriptorAtIndex(index);
    if (!item)
        return std::nullopt;
    return item->stringValue();
}
} // namespace

std::optional<CaptureNaming> captureNamingFromDescriptor(const AppleEventDescriptor &result)
{
    const std::optional<QString> format = textItem(result, 1);
    const std::optional<QString> name = textItem(result, 2);
    if (!format || !name)
        return std::nullopt;
    return CaptureNaming{*format, *name};
}

std::optional<CaptureOneCollection::Information>
collectionInformationFromDescriptor(const AppleEventDescriptor &result)
{
    const std::optional<QString> name = textItem(result, 1);
    const std::optional<QString> code = textItem(result, 2);
    const std::optional<AppleEventDescriptor> count = result.descriptorAtIndex(5);
    if (!name || !code || !count)
        return std::nullopt;
    const std::optional<CaptureOneCollection::Kind> kind =
        CaptureOneCollection::Kind::fromRawValue(*code);
    if (!kind)
        return std::nullopt;

    CaptureOneCollection::Information info{*name, *kind, qint64(count->int32Value()), std::nullopt,
                                           std::nullopt};
    if (const auto folder = result.descriptorAtIndex(3))
        info.folder = folder->fileURLValue();
    info.rules = textItem(result, 4);
    return info;
}

} // namespace CaptureOne
