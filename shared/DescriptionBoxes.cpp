#include "DescriptionBoxes.h"

#include "platform/Controls.h"
#include "platform/Design.h"

namespace {
// A meta description's opening up to its content, the content, and the quote
// that may close it.
const std::array<QString, 3> kParts = {
    QStringLiteral("<meta +name *=[\\\"']?description[\\\"']? *content=[\\\"']?"),
    QStringLiteral("([^<>\\\"]+)"),
    QStringLiteral("[\\\"']?"),
};
} // namespace

std::tuple<TextBox *, TextBox *, TextBox *> DescriptionPatternBoxes(QWidget *parent,
                                                                    const std::array<QRect, 3> &places)
{
    std::array<TextBox *, 3> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRect &place = places.at(i);
        boxes.at(i) = Design::textBox(parent, place.x(), place.y(), place.width(), place.height());
        boxes.at(i)->SetText(kParts.at(i));
        boxes.at(i)->SetVisible(false);
    }
    return {boxes.at(0), boxes.at(1), boxes.at(2)};
}
