#pragma once

#include "CaptureOne/captureonerecords.h"
#include "Platform/applescript.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <optional>

// Building handler arguments as Apple-event descriptors, and reading handler results back into
// records. Items of a result list are numbered from 1.
namespace CaptureOne {

using Platform::AppleEventDescriptor;

AppleEventDescriptor listDescriptor(const QList<AppleEventDescriptor> &descriptors);
AppleEventDescriptor textListDescriptor(const QStringList &texts);
// One text per URL, holding its file-system path.
AppleEventDescriptor pathListDescriptor(const QList<QUrl> &urls);
AppleEventDescriptor fileURLListDescriptor(const QList<QUrl> &urls);
// AppleScript's missing value.
AppleEventDescriptor missingValueDescriptor();

// Item 1 the capture format, item 2 the capture name; none unless both are texts.
std::optional<CaptureNaming> captureNamingFromDescriptor(const AppleEventDescriptor &result);
// Items: 1 name, 2 kind code, 3 folder (optional), 4 rules (optional), 5 variant count.
std::optional<CaptureOneCollection::Information>
collectionInformationFromDescriptor(const AppleEventDescriptor &result);

// The distinct elements, in no particular order.
template<typename T> QList<T> distinctElements(const QList<T> &elements)
{
    const QSet<T> set(elements.begin(), elements.end());
    return QList<T>(set.begin(), set.end());
}

} // namespace CaptureOne
