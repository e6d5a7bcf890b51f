#pragma once

#include <QStringList>
#include <QWidget>

class Program;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QStringListModel;

namespace review {

// The left pane: the category filter, the filter text and tick boxes, and the list of sites they let
// through with its count line. It reads the campaign and the management database through Program,
// and tells the main window what the user did through its signals; what follows from it (showing a
// site, enabling commands) is the main window's business.
//
// Rows are addressed by position only (selectedSite, selectSite, siteId, siteCount, removeSite), so
// the list may hold its rows in any model behind the same calls.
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
    qint64 countRecords();

    // Empties the list and the count line.
    void clearSites();
    // Clears the list, then fills it under the current filter; false after a failure it reported.
    bool showFilteredRecords();
    int siteCount() const;
    QString siteId(int row) const { return row >= 0 && row < lstIDs.size() ? lstIDs[row] : QString(); }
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
    QListView* lstDomains = nullptr;
    QStringListModel* domainsModel = nullptr;
    QLabel* panRecordCount = nullptr;

    QStringList lstCategorySelected;
    QStringList lstCategoryIDs;
    QStringList lstIDs;
    int LastShownIndex = -1;
    qint64 TotalRecordCount = 0;

signals:
    // A tick of the category filter, either tick box or the filter text changed.
    void filterChanged();
    // The user picked another site, or none.
    void siteSelectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showCount(qsizetype listed);
    Program& m_program;
    bool m_populating = false;
    bool m_selecting = false;
};

} // namespace review
