#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class Program;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class QListWidget;
class QTimer;

namespace review {

class SiteListModel;
struct SiteFilter;
class SiteQuery;
struct SiteListing;

// The left pane: the category filter, the filter text and tick boxes, and the list of sites they let
// through with its count line. It reads the campaign and the management database through Program,
// and tells the main window what the user did through its signals; what follows from it (showing a
// site, enabling commands) is the main window's business.
//
// Rows are addressed by position only (selectedSite, selectSite, siteId, siteCount, removeSite).
// A change of the filter is listed off the window's thread (SiteQuery): the list keeps its rows until
// the newest answer replaces them, and takes no click meanwhile, so no site is opened from an answer
// that is about to go.
class SiteListView : public QWidget {
    Q_OBJECT
public:
    explicit SiteListView(Program& program, QWidget* parent = nullptr);

    // Refills the category filter from the management database, ticking the remembered selection;
    // false after a failure, which it has reported.
    bool populateCategories();
    // The categories' names, in the filter's order (beside lstCategoryIDs).
    QStringList categoryNames() const;
    QStringList tickedCategoryIDs() const;
    QString generateFilterSQL() const;
    // The list's statement without the filter text, which the list applies itself.
    QString baseFilterSQL() const;
    qint64 countRecords();

    // Empties the list and the count line.
    void clearSites();
    // Clears the list, then fills it under the current filter before it returns; false after a
    // failure it reported.
    bool showFilteredRecords();
    // Lists the current filter off this thread; sitesListed() tells when the list shows it.
    void listLater();
    // A change of the filter has not reached the list yet.
    bool isListing() const;
    int siteCount() const;
    QString siteId(int row) const;
    // The row of a record ID, -1 when it is not listed.
    int rowOfSite(qint64 id) const;
    // The listed domains as shown, in order.
    QStringList listedDomains() const;
    int selectedSite() const;
    // Selects without announcing a selection change.
    void selectSite(int row);
    // Drops one row (a saved site that left the filter) and counts again.
    void removeSite(int row);
    // While a site is edited the list and the filter keep still.
    void setLocked(bool locked);
    void applyLayoutRules();

    QWidget* panFilter = nullptr;
    QListWidget* chkCategories = nullptr;
    QLineEdit* txtFilter = nullptr;
    QCheckBox* chkSubmittable = nullptr;
    QCheckBox* chkLostLinks = nullptr;
    QCheckBox* chkContacts = nullptr;
    QTableView* lstDomains = nullptr;
    SiteListModel* domainsModel = nullptr;
    QLabel* panRecordCount = nullptr;

    QStringList lstCategorySelected;
    QStringList lstCategoryIDs;
    int LastShownIndex = -1;
    qint64 TotalRecordCount = 0;

signals:
    // A tick of the category filter, either tick box or the filter text changed.
    void filterChanged();
    // The user picked another site, or none.
    void siteSelectionChanged();
    // The list shows the answer to the newest change of the filter.
    void sitesListed();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The filter as the controls set it, text included.
    SiteFilter currentFilter() const;
    void showCount(qsizetype listed);
    void startListing();
    void takeListing(const std::shared_ptr<const SiteListing>& listing);
    Program& m_program;
    SiteQuery* m_query = nullptr;
    QTimer* m_settle = nullptr;
    QTimer* m_slow = nullptr;
    bool m_populating = false;
    bool m_selecting = false;
    bool m_typed = false; // the change to list came from the filter text
};

} // namespace review
