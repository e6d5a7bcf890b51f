/*
 * Builds the SELECT statement behind the site list from a SiteFilter, opening the first active
 * condition with WHERE and joining each later one with AND.
 */
#include "SiteFilter.h"

namespace review {

QString siteFilterStatement(const SiteFilter& filter) {
    QString sql = QStringLiteral("SELECT ID, SourceDomain FROM links ");
    // Records whether a WHERE has been written yet, so each later condition knows whether to open
    // with WHERE or with AND.
    bool condition = false;
    // Example: categories 3 and 7, submittable only and text "ab" give "SELECT ID, SourceDomain
    // FROM links  WHERE Category IN (3,7)  AND FoundKeyText = 1 AND SourceDomain LIKE '%ab%'".
    if (!filter.categoryIds.isEmpty()) {
        sql += QStringLiteral(" WHERE Category IN (") + filter.categoryIds.join(QLatin1Char(',')) +
               QStringLiteral(") ");
        if (filter.submittableOnly)
            sql += QStringLiteral(" AND FoundKeyText = 1");
        condition = true;
    } else if (filter.submittableOnly) {
        sql += QStringLiteral(" WHERE FoundKeyText = 1");
        condition = true;
    }
    if (!filter.text.isEmpty()) {
        sql += condition ? QStringLiteral(" AND SourceDomain LIKE '%")
                         : QStringLiteral(" WHERE SourceDomain LIKE '%");
        // The pattern stands between single quotes; % and _ keep their meaning.
        sql += QString(filter.text).replace(QLatin1Char('\''), QStringLiteral("''")) + QStringLiteral("%'");
        condition = true;
    }
    if (!filter.lostLinksCondition.isEmpty()) {
        sql += (condition ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + filter.lostLinksCondition;
        condition = true;
    }
    if (!filter.contactsCondition.isEmpty())
        sql += (condition ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + filter.contactsCondition;
    return sql;
}

} // namespace review
