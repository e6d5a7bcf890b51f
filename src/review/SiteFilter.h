#pragma once

#include <QString>
#include <QStringList>

namespace review {

// What the site list shows: the ticked categories (none: every category), optionally only the sites
// the finder found submittable, and the domains containing a text.
struct SiteFilter {
    QStringList categoryIds; // whole numbers, as the program writes them
    bool submittableOnly = false;
    QString text;
    // The program's own condition for "only lost links"; empty when that box is clear.
    QString lostLinksCondition;
    // The program's own condition for "only sites with contacts"; empty when that box is clear.
    QString contactsCondition;
};

// The statement that selects the ID and domain of every record the filter lets through.
QString siteFilterStatement(const SiteFilter& filter);

} // namespace review
