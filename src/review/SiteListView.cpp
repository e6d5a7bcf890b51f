/*
 * Builds the left pane and drives the site list from its filter controls. listLater arms a settle
 * timer. When it fires, startListing hands SiteQuery the statement without the text, any answer
 * worth reusing and the text. takeListing then installs the answer that comes back and emits
 * sitesListed. showFilteredRecords does the same read on this thread before it returns. While a
 * listing is pending, eventFilter swallows clicks and keys on the list. m_selecting silences
 * siteSelectionChanged while the code changes the selection or resets the model itself, and
 * m_populating silences filterChanged while the categories are refilled.
 */
#include "SiteListView.h"

#include "checks/ContactStore.h"

#include "Helpers.h"
#include "SiteFilter.h"
#include "SiteListModel.h"
#include "SiteQuery.h"
#include "app/Program.h"
#include "checks/LinkChecks.h"
#include "db/SQLiteTable.h"
#include "platform/Platform.h"
#include "platform/Skin.h"
#include "reference/CategoryTicks.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QTableView>
#include <QListWidget>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace review {

namespace {
// Put before the database's own message in every read failure this pane reports.
const QString kReadError = QStringLiteral("Error Reading from Database - please contact tech support.\r\n");
// Appended only in baseFilterSQL; every row position follows from this order.
const QString kOrder = QStringLiteral(" ORDER BY Alexa, SourceDomain ");
// Keys typed closer together than this are listed once, for the last of them.
constexpr int kSettleMs = 30;
// A listing that takes longer than this says so in the count line, so that the count of the answer
// before is not read as the new one.
constexpr int kSlowListingMs = 250;
} // namespace

// The filter strip is watched for resizes so the filter text can be refitted. The list and its
// viewport are both watched so that eventFilter can block input while a listing is pending.
SiteListView::SiteListView(Program& program, QWidget* parent) : QWidget(parent), m_program(program) {
    setObjectName(QStringLiteral("panLeft"));
    setMinimumWidth(200);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QSplitter(Qt::Vertical, this);
    inner->setChildrenCollapsible(false);

    panFilter = new QWidget(inner);
    auto* fv = new QVBoxLayout(panFilter);
    fv->setContentsMargins(0, 0, 0, 4);
    fv->setSpacing(4);
    fv->addWidget(new platform::GradientHeading(tr("Filter"), panFilter));
    chkCategories = new QListWidget(panFilter);
    chkCategories->setObjectName(QStringLiteral("chkCategories"));
    fv->addWidget(chkCategories, 1);
    txtFilter = new QLineEdit(panFilter);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(tr("Filter domains"));
    txtFilter->setClearButtonEnabled(true);
    fv->addWidget(txtFilter);
    chkSubmittable = new QCheckBox(tr("Only Potential Submittable Sites?"), panFilter);
    chkSubmittable->setObjectName(QStringLiteral("chkSubmittable"));
    fv->addWidget(chkSubmittable);
    chkLostLinks = new QCheckBox(tr("Only Lost Links?"), panFilter);
    chkLostLinks->setObjectName(QStringLiteral("chkLostLinks"));
    fv->addWidget(chkLostLinks);
    chkContacts = new QCheckBox(tr("Only Sites With Contacts?"), panFilter);
    chkContacts->setObjectName(QStringLiteral("chkContacts"));
    fv->addWidget(chkContacts);
    panFilter->installEventFilter(this);

    auto* sites = new QWidget(inner);
    auto* sv = new QVBoxLayout(sites);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(0);
    sv->addWidget(new platform::GradientHeading(tr("Sites"), sites));
    // A one-column table without headers or grid, which the user sees as a list: a table view lays
    // out rows of one height without a pass over every row, where a list view spends tens of
    // milliseconds on each new answer of half a million sites.
    lstDomains = new QTableView(sites);
    lstDomains->setObjectName(QStringLiteral("lstDomains"));
    lstDomains->horizontalHeader()->hide();
    lstDomains->horizontalHeader()->setStretchLastSection(true);
    lstDomains->verticalHeader()->hide();
    lstDomains->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstDomains->verticalHeader()->setMinimumSectionSize(1);
    // Every row has one fixed height, the font's line plus 4 pixels, so the view never measures
    // rows one by one.
    lstDomains->verticalHeader()->setDefaultSectionSize(lstDomains->fontMetrics().height() + 4);
    lstDomains->setShowGrid(false);
    lstDomains->setWordWrap(false);
    lstDomains->setCornerButtonEnabled(false);
    // Tab leaves the list as it leaves any list; it does not walk its rows.
    lstDomains->setTabKeyNavigation(false);
    lstDomains->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstDomains->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstDomains->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDomains->setSelectionMode(QAbstractItemView::SingleSelection);
    domainsModel = new SiteListModel(this);
    lstDomains->setModel(domainsModel);
    lstDomains->viewport()->installEventFilter(this);
    lstDomains->installEventFilter(this);
    sv->addWidget(lstDomains, 1);
    panRecordCount = new QLabel(tr("0 Domains"), sites);
    panRecordCount->setObjectName(QStringLiteral("panRecordCount"));
    panRecordCount->setAlignment(Qt::AlignCenter);
    panRecordCount->setMinimumHeight(22);
    sv->addWidget(panRecordCount);
    inner->addWidget(panFilter);
    inner->addWidget(sites);
    // Starting split of 300 to 400; the splitter spreads its real height in that proportion.
    inner->setSizes({300, 400});
    v->addWidget(inner);

    m_query = new SiteQuery(this);
    // The query reports each finished listing on this thread, through a queued call, to
    // takeListing.
    connect(m_query, &SiteQuery::listed, this, &SiteListView::takeListing);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &SiteListView::startListing);
    m_slow = new QTimer(this);
    m_slow->setSingleShot(true);
    m_slow->setInterval(kSlowListingMs);
    // This fires only when a listing lasts longer than kSlowListingMs. showCount stops the timer,
    // so a quick answer never shows the notice.
    connect(m_slow, &QTimer::timeout, this, [this] {
        if (isListing())
            panRecordCount->setText(tr("Listing sites…"));
    });

    // Ticks that populateCategories sets while it fills the list are not the user's doing and
    // raise no signal.
    connect(chkCategories, &QListWidget::itemChanged, this, [this] {
        if (!m_populating)
            emit filterChanged();
    });
    connect(txtFilter, &QLineEdit::textChanged, this, [this] {
        // Marks the change as typed so that listLater waits kSettleMs; ticks and the boxes are
        // listed at once.
        m_typed = true;
        emit filterChanged();
    });
    connect(chkSubmittable, &QCheckBox::toggled, this, &SiteListView::filterChanged);
    connect(chkLostLinks, &QCheckBox::toggled, this, &SiteListView::filterChanged);
    connect(chkContacts, &QCheckBox::toggled, this, &SiteListView::filterChanged);
    // Selection changes the code makes itself (model resets, selectSite, removals) happen under
    // m_selecting and raise no signal.
    connect(lstDomains->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_selecting)
            emit siteSelectionChanged();
    });
}

bool SiteListView::eventFilter(QObject* watched, QEvent* e) {
    // Each resize of the filter strip refits the filter text to the new width.
    if (watched == panFilter && e->type() == QEvent::Resize)
        applyLayoutRules();
    // Until the newest filter is listed, the rows on screen are about to go: a click or key would
    // open a site of the answer before.
    if (lstDomains && (watched == lstDomains || watched == lstDomains->viewport()) && isListing()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// The filter text spans its strip less 16 pixels, whatever the strip's width.
void SiteListView::applyLayoutRules() {
    txtFilter->setFixedWidth(qMax(0, panFilter->width() - 16));
}

bool SiteListView::populateCategories() {
    // m_populating stays set for the whole refill and is cleared on both the success path and the
    // failure path; otherwise itemChanged would stay silent for good after a failure.
    m_populating = true;
    lstCategoryIDs.clear();
    // When nothing is remembered, the category whose ID is 1 starts ticked.
    if (lstCategorySelected.isEmpty())
        lstCategorySelected << QStringLiteral("1");
    try {
        // A category is ticked when its number written as text is in lstCategorySelected: ID 12
        // matches "12".
        lstCategoryIDs = reference::fillCategoryTicks(
            chkCategories, m_program.managementDb(),
            [this](const reference::Category& c) { return lstCategorySelected.contains(QString::number(c.id)); });
    } catch (const ESQLiteException& e) {
        m_populating = false;
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    m_populating = false;
    return true;
}

QStringList SiteListView::categoryNames() const {
    QStringList names;
    for (int i = 0; i < chkCategories->count(); ++i)
        names << chkCategories->item(i)->text();
    return names;
}

QStringList SiteListView::tickedCategoryIDs() const {
    return reference::tickedCategoryIds(chkCategories, lstCategoryIDs);
}

SiteFilter SiteListView::currentFilter() const {
    SiteFilter filter;
    filter.categoryIds = tickedCategoryIDs();
    filter.submittableOnly = chkSubmittable->isChecked();
    filter.text = txtFilter->text();
    // The lost-link and contacts conditions are asked of the campaign database only when their
    // boxes are ticked. Otherwise they stay empty, and siteFilterStatement leaves them out.
    if (chkLostLinks->isChecked())
        filter.lostLinksCondition = LinkChecks::lostCondition(m_program.campaignDb());
    if (chkContacts->isChecked())
        filter.contactsCondition = contactstore::hasContactCondition(m_program.campaignDb());
    return filter;
}

QString SiteListView::generateFilterSQL() const {
    return siteFilterStatement(currentFilter());
}

// The text is left out because the listing applies it to the loaded rows. A change of the text
// alone then leaves the statement unchanged, so its answer can be reused.
QString SiteListView::baseFilterSQL() const {
    SiteFilter filter = currentFilter();
    filter.text.clear();
    return siteFilterStatement(filter) + kOrder;
}

// Any failure, including having no open campaign, is reported and gives a count of 0.
qint64 SiteListView::countRecords() {
    try {
        TSQLiteDatabase* db = m_program.campaignDb();
        if (!db)
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        auto t = db->RunQuery(QStringLiteral("SELECT COUNT(*) AS Num FROM links"));
        return t->FieldInteger(QStringLiteral("Num"));
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return 0;
    }
}

void SiteListView::clearSites() {
    // Both timers are stopped and the query cancelled first, so that no listing started earlier
    // can arrive and refill the list once it is empty.
    m_settle->stop();
    m_slow->stop();
    m_query->cancel();
    m_selecting = true;
    domainsModel->clear();
    m_selecting = false;
    LastShownIndex = -1;
    panRecordCount->clear();
}

// The synchronous path: the read and the text filter run on this thread, so the list is complete
// when this returns.
bool SiteListView::showFilteredRecords() {
    clearSites();
    // The records may have changed since the list last read them.
    m_query->dataChanged();
    try {
        TSQLiteDatabase* db = m_program.campaignDb();
        if (!db)
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        const QString sql = baseFilterSQL();
        std::shared_ptr<const SiteRows> base = SiteRows::read(*db, sql);
        const QString text = txtFilter->text();
        // With no earlier rows to narrow from, the text is applied to the whole answer.
        auto rows = std::make_shared<RowList>(rowsMatching(*base, text));
        m_selecting = true;
        domainsModel->setRows(std::move(base), std::move(rows), sql, text);
        m_selecting = false;
        returnFreedMemory();
        showCount(domainsModel->rowCount());
        return true;
    } catch (const ESQLiteException& e) {
        m_selecting = false;
        domainsModel->clear();
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
}

// Clears the selection at once, since the rows on screen are about to be replaced. Each call
// restarts the settle timer, so a burst of keys is listed only once, after the last key.
void SiteListView::listLater() {
    m_selecting = true;
    lstDomains->selectionModel()->clear();
    m_selecting = false;
    LastShownIndex = -1;
    // Keys come in bursts and each makes the one before stale; a tick is a choice made.
    m_settle->start(m_typed ? kSettleMs : 0);
    m_typed = false;
    // The slow timer restarts too, so kSlowListingMs counts from the latest change.
    m_slow->start();
}

bool SiteListView::isListing() const {
    // True from a change until its answer is posted: the settle timer is still counting or
    // SiteQuery has a request out. m_settle is null until the constructor creates it, which
    // happens after the event filters are installed.
    return m_settle && (m_settle->isActive() || m_query->pending());
}

void SiteListView::startListing() {
    QString sql;
    try {
        TSQLiteDatabase* db = m_program.campaignDb();
        if (!db)
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        sql = baseFilterSQL();
        // The rows on screen answer the same statement: only the text is applied again, and only to
        // the rows on screen when the text grew.
        const QString text = txtFilter->text();
        // The answer on screen is reused only when its statement equals the new one. A changed
        // tick or box makes base null, and SiteQuery then reads again or takes its cached answer.
        std::shared_ptr<const SiteRows> base = domainsModel->baseSql() == sql ? domainsModel->base() : nullptr;
        // Only the rows on screen are searched when the new text contains the old one: each match
        // for "abc" is already among the rows for "ab". Going from "abc" back to "ab" searches the
        // whole answer.
        std::shared_ptr<const RowList> within =
            base && text.contains(domainsModel->text()) ? domainsModel->rows() : nullptr;
        m_query->request(db->path(), sql, base, text, within);
    } catch (const ESQLiteException& e) {
        m_query->cancel();
        domainsModel->clear();
        showCount(0);
        platform::Ui::instance().warning(kReadError + e.message());
        emit sitesListed();
    }
}

void SiteListView::takeListing(const std::shared_ptr<const SiteListing>& listing) {
    // The answer on screen until now is freed on the listing's thread.
    m_query->dispose(domainsModel->base());
    m_query->dispose(domainsModel->rows());
    m_selecting = true;
    if (listing->error.isEmpty()) {
        domainsModel->setRows(listing->base, listing->rows, listing->baseSql, listing->text);
    } else {
        domainsModel->clear();
    }
    m_selecting = false;
    // Every row position may have changed, so the index of the last shown site is forgotten.
    LastShownIndex = -1;
    if (!listing->error.isEmpty())
        platform::Ui::instance().warning(kReadError + listing->error);
    showCount(domainsModel->rowCount());
    emit sitesListed();
}

void SiteListView::showCount(qsizetype listed) {
    // Stopping m_slow here means the slow-listing notice can no longer replace this count.
    m_slow->stop();
    panRecordCount->setText(FormatCount(listed) + QStringLiteral(" / ") + FormatCount(TotalRecordCount) +
                            QStringLiteral(" Domains"));
}

int SiteListView::siteCount() const {
    return domainsModel->rowCount();
}

QString SiteListView::siteId(int row) const {
    return row >= 0 && row < domainsModel->rowCount() ? QString::number(domainsModel->id(row)) : QString();
}

int SiteListView::rowOfSite(qint64 id) const {
    return domainsModel->rowOf(id);
}

QStringList SiteListView::listedDomains() const {
    return domainsModel->domains();
}

int SiteListView::selectedSite() const {
    // The selection, not the current index: a mouse press moves the current index before it selects.
    const QModelIndexList rows = lstDomains->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Sets the current index and the selection together, then scrolls to the row. A row out of range,
// -1 included, clears the selection instead.
void SiteListView::selectSite(int row) {
    m_selecting = true;
    if (row < 0 || row >= domainsModel->rowCount()) {
        lstDomains->selectionModel()->clear();
    } else {
        const QModelIndex i = domainsModel->index(row);
        lstDomains->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        lstDomains->scrollTo(i);
    }
    m_selecting = false;
}

void SiteListView::removeSite(int row) {
    if (row < 0 || row >= domainsModel->rowCount())
        return;
    m_selecting = true;
    domainsModel->removeSite(row);
    m_selecting = false;
    // A filter's answer read before the site left would list it again.
    m_query->dataChanged();
    // Rows after the removed one moved up by one, so the last shown index no longer points at its
    // site.
    LastShownIndex = -1;
    showCount(domainsModel->rowCount());
}

void SiteListView::setLocked(bool locked) {
    // The list and every filter control are switched together; the count line is left as it is.
    for (QWidget* w : std::initializer_list<QWidget*>{lstDomains, chkCategories, chkSubmittable, chkLostLinks,
                                                      chkContacts, txtFilter})
        w->setEnabled(!locked);
}

} // namespace review
