#include "SiteMap.h"

#include "platform/Controls.h"

// Not built yet.
namespace SiteMap {
QString InitialXml() { return QString(); }
QString InitialHtml(const QString &) { return QString(); }
QString XmlEntry(const QString &) { return QString(); }
QString HtmlEntry(const QString &, const QString &, const QString &) { return QString(); }
Growth::Growth(MultiLineTextBox *box, QString mark) : m_box(box), m_mark(std::move(mark)) {}
void Growth::Insert(const QString &) {}
void Save(CommonDialog &, const QString &, const QString &) {}
} // namespace SiteMap
