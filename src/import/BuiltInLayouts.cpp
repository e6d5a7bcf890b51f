/*
 * Recognises report exports by their column names and turns the first matching layout into an
 * ImportConfig. builtInLayouts holds a fixed table, built once. Each layout gives the columns that
 * identify it, the candidate column names for each of ten fields, nofollow columns and lost-link
 * columns. matchBuiltInLayout compares every name through looseName, so two names match when
 * looseName gives them the same key.
 */
#include "BuiltInLayouts.h"

#include "FieldRules.h"

namespace importing {

// Order matters, because the first layout whose identifying columns are all present wins. A file
// with "Linking page" and "Last crawled" matches Latest Links before Sample Links, which needs
// only "Linking page".
const std::vector<BuiltInLayout>& builtInLayouts() {
    // Fields: DateLinkFound, SourceURL, SourceDomain, DestinationURL, AnchorText, LinkAge,
    // FlagMetaNoFollow, FlagMetaNoIndex, FlagRelNoFollow, FlagRefNoReferrer. The flags of the
    // link come from the nofollow columns; none of these reports has a robots meta tag column.
    static const std::vector<BuiltInLayout> layouts = {
        {"Ahrefs Backlinks",
         {"Referring page URL", "Target URL"},
         {{{"First seen"}, {"Referring page URL"}, {}, {"Target URL"}, {"Anchor"}, {}, {}, {}, {}, {}}},
         {"Nofollow", "UGC", "Sponsored"},
         {"Lost", "Lost status"},
         {}},
        {"Ahrefs Referring Domains",
         {"Domain", "DR"},
         {{{"First seen"}, {}, {"Domain"}, {}, {}, {}, {}, {}, {}, {}}},
         {},
         {"Lost"},
         {}},
        {"Semrush Backlinks",
         {"Source url", "Target url", "Page ascore"},
         {{{"First seen"}, {"Source url"}, {}, {"Target url"}, {"Anchor"}, {}, {}, {}, {}, {}}},
         {"Nofollow", "Ugc", "Sponsored"},
         {},
         {"Lost link"}},
        {"Semrush Referring Domains",
         {"Domain", "Domain ascore"},
         {{{"First seen"}, {}, {"Domain"}, {}, {}, {}, {}, {}, {}, {}}},
         {},
         {},
         {}},
        // The Advanced Report and Site Explorer's export; API tools write the names without blanks.
        {"Majestic Backlinks",
         {"Source URL", "Target URL", "SourceTrustFlow"},
         {{{"Source First Found Date", "FirstIndexedDate"},
           {"Source URL"},
           {},
           {"Target URL"},
           {"Anchor Text"},
           {},
           {},
           {},
           {},
           {}}},
         {"FlagNoFollow"},
         {"DateLost"},
         {"FlagDeleted"}},
        {"Search Console Latest Links",
         {"Linking page", "Last crawled"},
         {{{"Last crawled"}, {"Linking page"}, {}, {}, {}, {}, {}, {}, {}, {}}},
         {},
         {},
         {}},
        {"Search Console Top Linking Sites",
         {"Site", "Linking pages"},
         {{{}, {}, {"Site"}, {}, {}, {}, {}, {}, {}, {}}},
         {},
         {},
         {}},
        {"Search Console Sample Links",
         {"Linking page"},
         {{{}, {"Linking page"}, {}, {}, {}, {}, {}, {}, {}, {}}},
         {},
         {},
         {}},
    };
    return layouts;
}

bool matchBuiltInLayout(const QStringList& columnNames, ImportConfig* found) {
    // The file's names are reduced once, each at the position of its column.
    QStringList keys;
    keys.reserve(columnNames.size());
    for (const QString& n : columnNames)
        keys << looseName(n);
    // The column's position, or -1 when no column has that name.
    auto position = [&keys](const char* name) {
        return int(keys.indexOf(looseName(QString::fromUtf8(name))));
    };
    // Keeps the names found, in the layout's order, so a field's first listed name wins. For
    // Majestic, "Source First Found Date" is preferred to "FirstIndexedDate".
    auto positions = [&position](const BuiltInLayout::Names& names) {
        std::vector<int> out;
        for (const char* n : names)
            if (const int p = position(n); p >= 0)
                out.push_back(p);
        return out;
    };
    for (const BuiltInLayout& layout : builtInLayouts()) {
        bool all = true;
        for (const char* n : layout.recognisedBy)
            all = all && position(n) >= 0;
        if (!all)
            continue;
        // found may be null to test for a match only.
        if (found) {
            *found = ImportConfig();
            found->name = QString::fromUtf8(layout.name);
            for (int i = 0; i < 10; ++i) {
                const std::vector<int> p = positions(layout.fields[size_t(i)]);
                // -1 marks a field with no column in this file.
                found->cols[i] = p.empty() ? -1 : p.front();
            }
            found->noFollowCols = positions(layout.noFollow);
            found->lostWhenFilled = positions(layout.lostWhenFilled);
            found->lostWhenSet = positions(layout.lostWhenSet);
            // Set for every built-in layout.
            found->isoDates = true;
        }
        return true;
    }
    // No layout matched; found is left untouched.
    return false;
}

} // namespace importing
