#include "exiftagcriterion.h"

#include "ExifBridge/exiftag.h"

namespace Shotwright {

using Kind = ExifTagCriterion::Kind;

const QList<Kind> &defaultSupportedModes()
{
    static const QList<Kind> modes{Kind::stringCase,        Kind::string,       Kind::boolean,
                                   Kind::stringReplacement, Kind::booleanValue, Kind::date,
                                   Kind::dateComparison};
    return modes;
}

const QList<std::shared_ptr<ExifTagCriterion>> &destinationTags()
{
    static const QList<std::shared_ptr<ExifTagCriterion>> table = [] {
        namespace X = ExifBridge::TagGroup::XMP;
        namespace E = ExifBridge::TagGroup::EXIF;
        QList<std::shared_ptr<ExifTagCriterion>> rows;
        const auto add = [&rows](const auto &tag, const QString &title, bool array = false) {
            QList<Kind> modes = defaultSupportedModes();
            if (array)
                modes.append(Kind::array);
            rows.append(std::make_shared<ExifTagCriterion>(
                tag.name(), title.isNull() ? tag.readableName() : title, modes));
        };
        const auto separator = [&rows] {
            rows.append(std::make_shared<ExifTagCriterion>(QString(), QStringLiteral("-"),
                                                           defaultSupportedModes()));
        };
        const QString readable; // null: the tag's readable name
        add(X::rating, readable);
        add(X::label, QStringLiteral("Color Tag"));
        add(X::subject, QStringLiteral("Keywords"), true);
        separator();
        add(X::creator, readable);
        add(X::authorsPosition, QStringLiteral("Creator Job Title"));
        add(X::creatorAddress, readable);
        add(X::creatorCity, readable);
        add(X::creatorRegion, QStringLiteral("Creator State/ Province"));
        add(X::creatorPostalCode, readable);
        add(X::creatorCountry, readable);
        add(X::creatorWorkTelephone, readable);
        add(X::creatorWorkEmail, readable);
        add(X::creatorWorkURL, readable);
        separator();
        add(X::headline, readable);
        add(X::description, readable);
        add(X::category, readable);
        add(X::supplementalCategories, readable, true);
        add(X::subjectCode, readable, true);
        add(X::captionWriter, QStringLiteral("Description Writer"));
        separator();
        add(X::intellectualGenre, readable);
        add(X::scene, QStringLiteral("Image Scene"), true);
        add(X::location, QStringLiteral("Image Location"));
        add(X::city, QStringLiteral("Image City"));
        add(X::state, QStringLiteral("Image State/ Province"));
        add(X::country, QStringLiteral("Image Country"));
        add(X::countryCode, QStringLiteral("Image Country Code"));
        separator();
        add(X::title, readable);
        add(X::transmissionReference, QStringLiteral("Job Identifier"));
        add(X::instructions, readable);
        add(X::credit, QStringLiteral("Provider"));
        add(X::source, readable);
        add(X::rights, QStringLiteral("Copyright Notice"));
        add(X::usageTerms, QStringLiteral("Right Usage Terms"));
        separator();
        add(X::personality, QStringLiteral("Getty Personality"), true);
        add(X::originalFileName, QStringLiteral("Getty Original Filename"));
        add(X::parentMEID, QStringLiteral("Getty Parent MEID"));
        separator();
        add(E::make, QStringLiteral("Camera Make"));
        add(E::model, QStringLiteral("Camera Model"));
        add(E::lensMake, QStringLiteral("Lens Make"));
        add(E::lensModel, QStringLiteral("Lens Model"));
        add(E::focalLength, QStringLiteral("Focal Length"));
        add(E::iso, QStringLiteral("ISO"));
        add(E::software, QStringLiteral("Software"));
        return rows;
    }();
    return table;
}

CriterionList tagList(std::optional<Kind> kind)
{
    CriterionList out;
    for (const auto &row : destinationTags()) {
        if (!kind || row->supports(*kind))
            out.append(row);
    }
    return out;
}

std::shared_ptr<ExifTagCriterion> tagCriterion(const QString &name, const CriterionList &items)
{
    for (const CriterionPtr &item : items) {
        auto tag = std::dynamic_pointer_cast<ExifTagCriterion>(item);
        if (tag && !tag->isSeparator() && tag->exifTagName() == name)
            return tag;
    }
    return nullptr;
}

std::shared_ptr<ExifTagCriterion>
tagCriterion(const QString &name, const QList<std::shared_ptr<ExifTagCriterion>> &items)
{
    for (const auto &tag : items) {
        if (tag && !tag->isSeparator() && tag->exifTagName() == name)
            return tag;
    }
    return nullptr;
}

} // namespace Shotwright
