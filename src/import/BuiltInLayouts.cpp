#include "BuiltInLayouts.h"

namespace importing {

namespace {

// A column name as a provider may spell it: letter case and blanks around it vary between exports
// (Ahrefs writes "Traffic " and "Keywords ").
QString key(const QString& name) {
    return name.trimmed().toCaseFolded();
}

constexpr const char* kAhrefsBacklinks[] = {"Referring page URL", "Target URL", nullptr};
constexpr const char* kAhrefsDomains[] = {"Domain", "DR", nullptr};
constexpr const char* kSemrushBacklinks[] = {"Source url", "Target url", "Page ascore", nullptr};
constexpr const char* kSemrushDomains[] = {"Domain", "Domain ascore", nullptr};
constexpr const char* kMajesticBacklinks[] = {"Source URL", "Target URL", "SourceTrustFlow", nullptr};
constexpr const char* kConsoleLatest[] = {"Linking page", "Last crawled", nullptr};
constexpr const char* kConsoleSites[] = {"Site", "Linking pages", nullptr};
constexpr const char* kConsoleSample[] = {"Linking page", nullptr};

} // namespace

const std::vector<BuiltInLayout>& builtInLayouts() {
    // Fields: DateLinkFound, SourceURL, SourceDomain, DestinationURL, AnchorText, LinkAge,
    // FlagMetaNoFollow, FlagMetaNoIndex, FlagRelNoFollow, FlagRefNoReferrer.
    static const std::vector<BuiltInLayout> layouts = {
        {"Ahrefs Backlinks",
         kAhrefsBacklinks,
         {"First seen", "Referring page URL", nullptr, "Target URL", "Anchor", nullptr, nullptr, nullptr,
          "Nofollow", nullptr}},
        {"Ahrefs Referring Domains",
         kAhrefsDomains,
         {"First seen", nullptr, "Domain", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"Semrush Backlinks",
         kSemrushBacklinks,
         {"First seen", "Source url", nullptr, "Target url", "Anchor", nullptr, nullptr, nullptr, "Nofollow",
          nullptr}},
        {"Semrush Referring Domains",
         kSemrushDomains,
         {"First seen", nullptr, "Domain", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"Majestic Backlinks",
         kMajesticBacklinks,
         {"Source Crawl Date", "Source URL", nullptr, "Target URL", "Anchor Text", nullptr, "FlagNoFollow",
          nullptr, nullptr, nullptr}},
        {"Search Console Latest Links",
         kConsoleLatest,
         {"Last crawled", "Linking page", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr}},
        {"Search Console Top Linking Sites",
         kConsoleSites,
         {nullptr, nullptr, "Site", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"Search Console Sample Links",
         kConsoleSample,
         {nullptr, "Linking page", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    return layouts;
}

bool matchBuiltInLayout(const QStringList& columnNames, ImportConfig* found) {
    QStringList keys;
    keys.reserve(columnNames.size());
    for (const QString& n : columnNames)
        keys << key(n);
    auto position = [&keys](const char* name) { return int(keys.indexOf(key(QString::fromUtf8(name)))); };
    for (const BuiltInLayout& layout : builtInLayouts()) {
        bool all = true;
        for (const char* const* n = layout.recognisedBy; *n && all; ++n)
            all = position(*n) >= 0;
        if (!all)
            continue;
        if (found) {
            found->name = QString::fromUtf8(layout.name);
            for (int i = 0; i < 10; ++i)
                found->cols[i] = layout.fields[i] ? position(layout.fields[i]) : -1;
        }
        return true;
    }
    return false;
}

} // namespace importing
