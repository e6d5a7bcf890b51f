/*
 * Builds the lines of a record's Info box from a table of captions paired with functions, each
 * reading the current row of a links query or asking other campaign tables: rank lists, finder
 * pages, link checks and the contact store. recordInfoLines walks that table in order, leaves out
 * any line whose function gives no value, and writes the rest as "[Caption] text". infoLineTarget
 * works the other way on one shown line: it finds which contact address a click column falls on.
 * It splits on the same separator the Contact line was joined with.
 */
#include "RecordInfo.h"

#include "RecordWords.h"
#include "TextRules.h"
#include "checks/ContactStore.h"
#include "checks/FinderPages.h"
#include "checks/LinkChecks.h"
#include "checks/RankListLookup.h"
#include "db/SQLiteTable.h"

#include <functional>
#include <optional>

namespace review {

namespace {

// Pairs the row with the campaign for the line functions; id() gives 0 when the ID field is not a
// usable number, and the lookups below treat 0 as no record.
struct Record {
    const TSQLiteTable& row;
    TSQLiteDatabase* campaign;
    QString field(const char* name) const { return row.FieldText(QString::fromLatin1(name)); }
    qint64 id() const {
        qint64 n = 0;
        return usableId(field("ID"), &n) ? n : 0;
    }
};

// An empty field shows as "-NONE-" rather than an empty line, e.g. a record without a description.
QString orNone(const QString& value) {
    return value.isEmpty() ? QStringLiteral("-NONE-") : value;
}

// Joins the values of a Contact line, and infoLineTarget splits on it, so the two stay the same
// string.
const QString kContactSeparator = QStringLiteral("  ");

std::vector<contactfinder::Contact> contacts(const Record& r) {
    return r.id() ? contactstore::forLink(r.campaign, r.id()) : std::vector<contactfinder::Contact>();
}

// The finder has not looked for contacts in this campaign yet: nothing to say.
bool hasContacts(const Record& r) {
    return r.campaign && r.campaign->HasTable(contactstore::table());
}

struct InfoLine {
    const char* caption;
    // The line's text; nothing leaves the line out.
    std::function<std::optional<QString>(const Record&)> text;
};

// Built once on first call; the vector's order is the order the lines appear in the box.
const std::vector<InfoLine>& infoLines() {
    static const std::vector<InfoLine> lines{
        {"URL", [](const Record& r) { return r.field("SourceURL"); }},
        {"Description", [](const Record& r) { return orNone(r.field("Description")); }},
        {"Anchor Text", [](const Record& r) { return orNone(r.field("AnchorText")); }},
        {"Anchor URL", [](const Record& r) { return orNone(r.field("DestinationURL")); }},
        {"Submittable", [](const Record& r) { return submittableWord(r.field("FoundKeyText")); }},
        {"Meta No Follow", [](const Record& r) { return flagWord(r.field("FlagMetaNoFollow")); }},
        {"Meta No Index", [](const Record& r) { return flagWord(r.field("FlagMetaNoIndex")); }},
        {"Rel No Follow", [](const Record& r) { return flagWord(r.field("FlagRelNoFollow")); }},
        {"Ref No Referrer", [](const Record& r) { return flagWord(r.field("FlagRefNoReferrer")); }},
        {"Rank Source",
         [](const Record& r) -> std::optional<QString> {
             const QString source =
                 r.id() ? RankListLookup::sourceOf(r.campaign, r.id(), r.field("SourceDomain")) : QString();
             // With no source the line is left out rather than shown empty.
             if (source.isEmpty())
                 return std::nullopt;
             return source;
         }},
        {"Home Page",
         [](const Record& r) -> std::optional<QString> {
             const QString ended =
                 r.id() ? finderpages::endedAt(r.campaign, r.id(), r.field("SourceDomain")) : QString();
             if (ended.isEmpty())
                 return std::nullopt;
             return ended;
         }},
        {"Live Link", [](const Record& r) { return LinkChecks::infoText(r.campaign, r.id()); }},
        {"Submit Page",
         [](const Record& r) -> std::optional<QString> {
             // Unlike the lines above, these two are left out only when the contact table is
             // absent; once it exists, a missing value shows as "-NONE-".
             if (!hasContacts(r))
                 return std::nullopt;
             // The first submit-kind contact is the one shown.
             for (const contactfinder::Contact& c : contacts(r))
                 if (c.kind == contactfinder::kindSubmit())
                     return c.value;
             return QStringLiteral("-NONE-");
         }},
        {"Contact",
         [](const Record& r) -> std::optional<QString> {
             if (!hasContacts(r))
                 return std::nullopt;
             QStringList values;
             // Every contact not of the submit kind, e.g. two addresses give "a@x  b@y".
             for (const contactfinder::Contact& c : contacts(r))
                 if (c.kind != contactfinder::kindSubmit())
                     values << c.value;
             return values.isEmpty() ? QStringLiteral("-NONE-") : values.join(kContactSeparator);
         }},
    };
    return lines;
}

} // namespace

// Every value passes through shownText before it is written into its line.
QStringList recordInfoLines(const TSQLiteTable& row, TSQLiteDatabase* campaign) {
    const Record record{row, campaign};
    QStringList out;
    for (const InfoLine& line : infoLines())
        if (const auto text = line.text(record))
            out << QLatin1Char('[') + QLatin1String(line.caption) + QStringLiteral("] ") + shownText(*text);
    return out;
}

QString infoLineTarget(const QString& line, int column) {
    QString value;
    int start = 0;
    for (const char* caption : {"[Submit Page] ", "[Contact] "}) {
        if (line.startsWith(QLatin1String(caption))) {
            start = int(qstrlen(caption));
            value = line.mid(start);
        }
    }
    // Lines of any other caption, "-NONE-" values and clicks on the caption itself open nothing.
    if (value.isEmpty() || value == QLatin1String("-NONE-") || column < start)
        return QString();
    // The address under the column: the stretch between two separators.
    int from = start;
    for (const QString& part : value.split(kContactSeparator)) {
        const int to = from + int(part.size());
        if (column >= from && column <= to && !part.isEmpty()) {
            // Text with '@' but no '/' is taken as an e-mail address; an address containing both
            // is opened as it stands.
            if (part.contains(QLatin1Char('@')) && !part.contains(QLatin1Char('/')))
                return QStringLiteral("mailto:") + part;
            return part;
        }
        from = to + int(kContactSeparator.size());
    }
    return QString();
}

} // namespace review
