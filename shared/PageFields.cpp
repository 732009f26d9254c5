#include "PageFields.h"

#include "platform/TextRules.h"
#include "shared/HarvestScan.h"
#include "shared/Regex.h"
#include "shared/TextCleaning.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace {

const QString kTitlePattern = QStringLiteral("<title>(.*)</title>");
const QString kTitleOpen = QStringLiteral("<title>");
const QString kTitleClose = QStringLiteral("</title>");
const QString kWebmaster = QStringLiteral("webmaster@");
const QString kSiteDomainPattern = QStringLiteral("[a-zA-Z0-9-]+\\.[a-zA-Z.]{2,5}$");

// Cuts `text` to the maximum of its box and trims it; on failure `field`
// keeps the text uncut and says why.
void cutToMaximum(PageFields::Field &field, const PageFields::Maximum &maximum, const QString &what)
{
    const std::optional<int> most = PageFields::WholeNumberFromBox(maximum.boxText, maximum.whenEmpty);
    if (!most) {
        field.failure = QStringLiteral("the %1 maximum \"%2\" is no number").arg(what, maximum.boxText);
        return;
    }
    if (*most < 0) {
        field.failure = QStringLiteral("the %1 maximum %2 is negative").arg(what).arg(*most);
        return;
    }
    field.text = TrimSpaces(field.text.left(*most));
}

} // namespace

std::optional<int> PageFields::WholeNumberFromBox(const QString &boxText, int whenEmpty)
{
    if (boxText.isEmpty())
        return whenEmpty;
    // A plain decimal number, with a sign, a fraction and an exponent allowed.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString text = boxText.trimmed();
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // to nearest, a half to the even neighbour
    if (rounded < double(INT_MIN) || rounded > double(INT_MAX))
        return std::nullopt;
    return int(rounded);
}

PageFields::Field PageFields::Title(const QString &pageText, const Maximum &maximum)
{
    Field title;
    // The page text holds no line breaks, so the greedy middle runs from the
    // first "<title>" to the last "</title>".
    title.text = RegexMatch(pageText, kTitlePattern);
    RegexReplace(title.text, kTitleOpen, QString());
    RegexReplace(title.text, kTitleClose, QString());
    StripHtml(title.text);
    cutToMaximum(title, maximum, QStringLiteral("title"));
    return title;
}

PageFields::Field PageFields::Description(QString &pageText, const DescriptionPattern &pattern, const QString &title,
                                          const Maximum &maximum, bool writeBack)
{
    Field description;
    description.text = RegexMatch(pageText, pattern.first + pattern.middle + pattern.last);
    RegexReplace(description.text, pattern.first, QString());
    RegexReplace(description.text, pattern.last, QString());
    if (!description.text.isEmpty())
        return description; // a meta description is used as it stands

    if (writeBack) {
        description.text = StripHtml(pageText);
    } else {
        QString copy = pageText;
        description.text = StripHtml(copy);
    }
    RemoveDoubleSpaces(description.text);
    description.text = TrimSpaces(description.text);
    // The title usually opens the page's text; it would only repeat the title.
    if (title.size() <= description.text.size() && description.text.contains(title, Qt::CaseInsensitive))
        description.text.remove(0, title.size());
    cutToMaximum(description, maximum, QStringLiteral("description"));
    return description;
}

QString PageFields::Email(const QString &pageText, bool webmasterFallback, const QString &hostName)
{
    const QString address = HarvestScan::LastEmailAddress(pageText);
    if (!address.isEmpty() || !webmasterFallback)
        return address;
    return kWebmaster + SiteDomain(hostName);
}

QString PageFields::SiteDomain(const QString &hostName)
{
    return RegexMatch(hostName, kSiteDomainPattern);
}
