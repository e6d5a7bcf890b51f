/*
 * Builds the main window and runs its start-up and close. The constructor stacks the ribbon over a
 * splitter holding the site list and the record view, with the start panel standing in for the
 * record, and a status bar below. buildRibbon creates the commands and routes each through
 * platform::guarded; setupKeyboard adds tab order and shortcuts. The first activation runs
 * FormActivate behind the splash: it reads settings.txt over the checkboxes, opens the management
 * database, fills the filter, starts a silent new campaign and loads the recent list. The ribbon
 * stays disabled until splashClosedAfterStartup, and Tag and m_startupRunning keep start-up from
 * running twice. Closing asks about the edited record and the campaign, writes settings.txt and
 * hides the other top-level windows.
 */
#include "TfrmMain.h"

#include "Forms.h"
#include "campaign/Campaign.h"
#include "Settings.h"
#include "db/ManagementDbView.h"
#include "StartPanel.h"
#include "TfrmSplash.h"
#include "platform/Icons.h"
#include "platform/KeyboardState.h"
#include "platform/Platform.h"
#include "platform/Ribbon.h"
#include "report/ReportCommands.h"
#include "platform/Skin.h"
#include "reference/TfrmClipboard.h"

#include <QMoveEvent>
#include "review/RecordView.h"
#include "review/SiteListView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The icon comes from platform::commandIcon by name, falling back to the style's pixmap. Without a
// tooltip, the caption minus '&' is used: "&New Campaign" gives "New Campaign".
QAction* command(QObject* owner, const QString& name, const QString& caption, QStyle::StandardPixmap icon,
                 const QString& tooltip = QString()) {
    // The program's own icon family first; the style's picture for a command it has none for.
    QIcon picture = platform::commandIcon(name);
    if (picture.isNull())
        picture = QApplication::style()->standardIcon(icon);
    auto* a = new QAction(picture, caption, owner);
    a->setObjectName(name);
    QString tip = tooltip;
    if (tip.isEmpty()) {
        tip = caption;
        tip.remove(QLatin1Char('&'));
    }
    a->setToolTip(tip);
    return a;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), m_campaign(new campaign::Campaign(this)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vantorel"));
    resize(1198, 720);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Must run before panStart is built, because dxImportBacklinks and dxOpenProject are created
    // in buildRibbon.
    buildRibbon();
    v->addWidget(ribbon);

    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    siteList = new review::SiteListView(*this, splitter);
    recordView = new review::RecordView(*this, splitter);
    splitter->addWidget(siteList);
    splitter->addWidget(recordView);
    panStart = new StartPanel({dxImportBacklinks, dxOpenProject});
    recordView->setPlaceholder(panStart);
    connect(panStart, &StartPanel::recentChosen, this, [this](int index) {
        // Goes to the same handler as the application menu's recent items, so the panel's indices
        // must follow the same recent-list order.
        platform::guarded([this, index] { dxBarApplicationMenu1ExtraPaneItemClick(index); });
    });
    splitter->setStretchFactor(1, 1);
    // The initial widths, 321 + 877, add up to the 1198 pixels set by resize; stretch factor 1 on
    // the record view gives it any extra width.
    splitter->setSizes({321, 877});
    // The ribbon runs from edge to edge; the lists keep the style's margin from the window's edges.
    auto* body = new QVBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    body->setContentsMargins(margin, margin, margin, 0);
    // m_body and m_bodyMargin let makeRoomForToolWindow widen only the right margin. Until m_body
    // is set, that method returns at once, which covers resize events during construction.
    m_body = body;
    m_bodyMargin = margin;
    body->addWidget(splitter);
    v->addLayout(body, 1);
    setCentralWidget(central);

    panKeys = new platform::KeyboardPanel(this);
    panModified = new QLabel(this);
    panModified->setObjectName(QStringLiteral("panModified"));
    panModified->setFixedWidth(75);
    panModified->setAlignment(Qt::AlignCenter);
    panFileName = new QLabel(this);
    panFileName->setObjectName(QStringLiteral("panFileName"));
    panFileName->setFixedWidth(300);
    statusBar()->addWidget(panKeys);
    statusBar()->addWidget(panModified);
    statusBar()->addWidget(panFileName);

    // Everything starts disabled; splashClosedAfterStartup enables the ribbon, and the bound
    // commands check ribbon->isEnabled(), so their shortcuts stay idle until then.
    ribbon->setEnabled(false);
    dxSaveProject->setEnabled(false);
    dxSaveProjectAs->setEnabled(false);
    setSiteCommandsEnabled(false);
    setupKeyboard();
    connect(m_campaign, &campaign::Campaign::modifiedChanged, this, &TfrmMain::showModified);

    // Connects a signal to an argument-less member handler run inside platform::guarded; any
    // arguments of the signal are dropped.
    auto on = [this](auto* sender, auto signal, void (TfrmMain::*fn)()) {
        connect(sender, signal, this, [this, fn] { platform::guarded([this, fn] { (this->*fn)(); }); });
    };
    on(siteList, &review::SiteListView::filterChanged, &TfrmMain::chkCategoriesClickCheck);
    on(siteList, &review::SiteListView::sitesListed, &TfrmMain::sitesListed);
    on(siteList, &review::SiteListView::siteSelectionChanged, &TfrmMain::lstDomainsClick);
    on(recordView, &review::RecordView::edited, &TfrmMain::lstSiteCategoryClick);
    on(recordView, &review::RecordView::saveClicked, &TfrmMain::cxSaveClick);
    on(recordView, &review::RecordView::cancelClicked, &TfrmMain::cxCancelClick);
    on(recordView, &review::RecordView::prevClicked, &TfrmMain::cxPrevClick);
    on(recordView, &review::RecordView::nextClicked, &TfrmMain::cxNextClick);
    on(recordView, &review::RecordView::launchClicked, &TfrmMain::cxLaunchClick);
}

void TfrmMain::setupKeyboard() {
    auto* l = siteList;
    auto* r = recordView;
    const QList<QWidget*> chain{l->chkCategories, l->txtFilter,  l->chkSubmittable, l->lstDomains,  r->lstSiteCategory,
                                r->memNotes,      r->txtLiveURL, r->cxSave,         r->cxCancel,    r->cxPrev,
                                r->cxLaunch,      r->cxNext,     r->chkAutoLaunch,  r->chkAutoNext, r->chkClipboard,
                                r->cxWarn};
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    // Cuts chkLostLinks and chkContacts into the chain, so Tab runs chkSubmittable, chkLostLinks,
    // chkContacts, lstDomains; chkLaunchSubmit then follows cxWarn at the end.
    setTabOrder(l->chkSubmittable, l->chkLostLinks);
    setTabOrder(l->chkLostLinks, l->chkContacts);
    setTabOrder(l->chkContacts, l->lstDomains);
    setTabOrder(r->cxWarn, r->chkLaunchSubmit);

    // Bound to the window's own widgets, not to the window: the tool windows it owns (the editors,
    // the checks) count as the same window for a window-wide shortcut, and their Escape and Enter
    // must stay theirs.
    auto key = [this](const QKeySequence& sequence, std::function<void()> fn) {
        auto* s = new QShortcut(sequence, centralWidget());
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [fn] { platform::guarded(fn); });
    };
    auto tip = [](QWidget* w, const QString& text, const QKeySequence& sequence) {
        w->setToolTip(text + QStringLiteral(" (") + sequence.toString(QKeySequence::NativeText) +
                      QStringLiteral(")"));
    };
    const QKeySequence save(Qt::CTRL | Qt::Key_Return), cancel(Qt::Key_Escape), prev(Qt::ALT | Qt::Key_Left),
        next(Qt::ALT | Qt::Key_Right), launch(Qt::CTRL | Qt::Key_L), find(Qt::CTRL | Qt::Key_F);
    // Save and Cancel keys act only after start-up and while a record is being edited; otherwise
    // the key does nothing.
    auto whenEditing = [this](void (TfrmMain::*fn)()) {
        return [this, fn] {
            if (ribbon->isEnabled() && isEditing())
                (this->*fn)();
        };
    };
    key(save, whenEditing(&TfrmMain::cxSaveClick));
    // Ctrl with the keypad Enter saves too, as well as Ctrl with the main Return key.
    key(QKeySequence(Qt::CTRL | Qt::Key_Enter), whenEditing(&TfrmMain::cxSaveClick));
    key(cancel, whenEditing(&TfrmMain::cxCancelClick));
    // Prev, Next and Launch keys act only when their button is visible in the window and enabled,
    // so a key does no more than a click could.
    key(prev, [this, r] {
        if (r->cxPrev->isVisibleTo(this) && r->cxPrev->isEnabled())
            cxPrevClick();
    });
    key(next, [this, r] {
        if (r->cxNext->isVisibleTo(this) && r->cxNext->isEnabled())
            cxNextClick();
    });
    key(launch, [this, r] {
        if (r->cxLaunch->isVisibleTo(this) && r->cxLaunch->isEnabled())
            cxLaunchClick();
    });
    // Focuses the filter and selects its text so typing replaces it; does nothing while the filter
    // is disabled.
    key(find, [l] {
        if (!l->txtFilter->isEnabled())
            return;
        l->txtFilter->setFocus(Qt::ShortcutFocusReason);
        l->txtFilter->selectAll();
    });
    // Each tooltip ends with the key in native form, such as "Previous site (Alt+Left)".
    tip(r->cxSave, tr("Save the site's category, notes and live URL"), save);
    tip(r->cxCancel, tr("Drop the changes to this site"), cancel);
    tip(r->cxPrev, tr("Previous site"), prev);
    tip(r->cxNext, tr("Next site"), next);
    tip(r->cxLaunch, tr("Launch Site in Browser"), launch);
    tip(l->txtFilter, tr("Show the sites whose domain contains this text"), find);
}

// m_sessionLive is set only in splashClosedAfterStartup, so a window destroyed before start-up
// ends leaves any mark in place.
TfrmMain::~TfrmMain() {
    // The clean exit: the next start finds no mark and starts a new campaign without asking.
    if (m_sessionLive)
        campaign::SessionMark::remove();
}

TSQLiteDatabase* TfrmMain::campaignDb() const { return m_campaign->db(); }

void TfrmMain::buildRibbon() {
    using SP = QStyle::StandardPixmap;
    dxNewProject = command(this, QStringLiteral("dxNewProject"), tr("&New Campaign"), SP::SP_FileIcon);
    dxOpenProject = command(this, QStringLiteral("dxOpenProject"), tr("&Open Campaign"), SP::SP_DialogOpenButton);
    dxSaveProject = command(this, QStringLiteral("dxSaveProject"), tr("Save Campaign"), SP::SP_DialogSaveButton);
    dxSaveProjectAs = command(this, QStringLiteral("dxSaveProjectAs"), tr("Save Campaign &As..."),
                              SP::SP_DriveFDIcon, tr("Save Campaign As"));
    dxImportBacklinks =
        command(this, QStringLiteral("dxImportBacklinks"), tr("Import Backlinks"), SP::SP_ArrowDown);
    dxAlexaRank = command(this, QStringLiteral("dxAlexaRank"), tr("Lookup Alexa Ranking"), SP::SP_BrowserReload);
    dxSubmittable = command(this, QStringLiteral("dxSubmittable"), tr("Identify Potential Submittable Sites"),
                            SP::SP_FileDialogContentsView);
    dxVerifyLinks =
        command(this, QStringLiteral("dxVerifyLinks"), tr("Verify Live Links"), SP::SP_DialogApplyButton);
    dxExport = command(this, QStringLiteral("dxExport"), tr("Export Backlinks"), SP::SP_ArrowUp);
    dxBrowse = command(this, QStringLiteral("dxBrowse"), tr("Browse Backlinks"), SP::SP_DirHomeIcon);
    dxSiteCategoryManagement = command(this, QStringLiteral("dxSiteCategoryManagement"),
                                       tr("Site Category Management"), SP::SP_FileDialogDetailedView);
    dxFileConfigurations =
        command(this, QStringLiteral("dxFileConfigurations"), tr("File Configurations"), SP::SP_FileDialogListView);
    dxRankLists = command(this, QStringLiteral("dxRankLists"), tr("Rank Lists"), SP::SP_FileDialogInfoView);
    dxConnection = command(this, QStringLiteral("dxConnection"), tr("Connection"), SP::SP_DriveNetIcon);
    cxClipboard = command(this, QStringLiteral("cxClipboard"), tr("Clipboard Manager"), SP::SP_FileDialogNewFolder);
    dxBarLargeButton1 = command(this, QStringLiteral("dxBarLargeButton1"), tr("User Guide"), SP::SP_DialogHelpButton);
    dxBarLargeButton5 = command(this, QStringLiteral("dxBarLargeButton5"), tr("Technical Support"),
                                SP::SP_MessageBoxQuestion, tr("Online Technical Support"));
    dxBarLargeButton2 =
        command(this, QStringLiteral("dxBarLargeButton2"), tr("About Application"), SP::SP_MessageBoxInformation);
    dxExit = command(this, QStringLiteral("dxExit"), tr("E&xit"), SP::SP_DialogCloseButton);
    dxClearRecent =
        command(this, QStringLiteral("dxClearRecent"), tr("Clear Recent List"), SP::SP_DialogResetButton);

    // The actions are added to the window itself so these standard New, Open and Save shortcuts
    // reach it.
    dxNewProject->setShortcut(QKeySequence::New);
    dxOpenProject->setShortcut(QKeySequence::Open);
    dxSaveProject->setShortcut(QKeySequence::Save);
    for (QAction* a : {dxNewProject, dxOpenProject, dxSaveProject})
        addAction(a);

    auto bind = [this](QAction* a, void (TfrmMain::*fn)()) {
        connect(a, &QAction::triggered, this, [this, fn] {
            // Shortcuts stay quiet while the start-up still owns the window.
            if (!ribbon->isEnabled())
                return;
            platform::guarded([this, fn] { (this->*fn)(); });
        });
    };
    // New takes an argument, so it is connected by hand rather than through bind; a user click
    // passes silent = false, while start-up calls it with true.
    connect(dxNewProject, &QAction::triggered, this, [this] {
        if (ribbon->isEnabled())
            platform::guarded([this] { dxNewProjectClick(false); });
    });
    bind(dxOpenProject, &TfrmMain::dxOpenProjectClick);
    bind(dxSaveProject, &TfrmMain::dxSaveProjectClick);
    bind(dxSaveProjectAs, &TfrmMain::dxSaveProjectAsClick);
    bind(dxImportBacklinks, &TfrmMain::dxImportBacklinksClick);
    bind(dxAlexaRank, &TfrmMain::dxAlexaRankClick);
    bind(dxSubmittable, &TfrmMain::dxSubmittableClick);
    bind(dxVerifyLinks, &TfrmMain::dxVerifyLinksClick);
    bind(dxExport, &TfrmMain::dxExportClick);
    bind(dxBrowse, &TfrmMain::dxBrowseClick);
    bind(dxSiteCategoryManagement, &TfrmMain::dxSiteCategoryManagementClick);
    bind(dxFileConfigurations, &TfrmMain::dxFileConfigurationsClick);
    bind(dxRankLists, &TfrmMain::dxRankListsClick);
    bind(dxConnection, &TfrmMain::dxConnectionClick);
    bind(cxClipboard, &TfrmMain::cxClipboardClick);
    bind(dxBarLargeButton1, &TfrmMain::dxBarLargeButton1Click);
    bind(dxBarLargeButton5, &TfrmMain::dxBarLargeButton5Click);
    bind(dxBarLargeButton2, &TfrmMain::dxBarLargeButton2Click);
    bind(dxClearRecent, &TfrmMain::dxClearRecentClick);
    // Exit is not gated on the ribbon; it goes through close(), so closeEvent still asks its
    // questions.
    connect(dxExit, &QAction::triggered, this, &QWidget::close);

    ribbon = new platform::Ribbon(QStringLiteral("Vantorel"), this);
    ribbon->addGroup(tr("Campaign Management"), {dxNewProject, dxOpenProject, dxSaveProject, dxSaveProjectAs});
    ribbon->addGroup(tr("Import / Process / Export / Browse"),
                     {dxImportBacklinks, dxAlexaRank, dxSubmittable, dxVerifyLinks, dxExport, dxBrowse});
    ribbon->addGroup(tr("Configuration"), {dxSiteCategoryManagement, dxFileConfigurations, dxRankLists, dxConnection,
                                           cxClipboard,
                                           dxBarLargeButton1, dxBarLargeButton5, dxBarLargeButton2});
    // The report commands get a function that reads campaignFileName when called, so they see the
    // current file rather than the one at build time.
    report::addReportCommands(*this, *this, *ribbon, [this] { return campaignFileName; });
    ribbon->addQuickAccess(dxNewProject);
    ribbon->addQuickAccess(dxOpenProject);
    ribbon->addQuickAccess(dxSaveProject);
    auto* menu = ribbon->applicationMenu();
    menu->addAction(dxNewProject);
    menu->addSeparator();
    menu->addAction(dxOpenProject);
    menu->addAction(dxSaveProject);
    menu->addAction(dxSaveProjectAs);
    menu->addSeparator();
    menu->addAction(dxClearRecent);
    menu->addSeparator();
    menu->addAction(dxExit);
    connect(menu, &platform::ApplicationMenu::recentItemClicked, this,
            [this](int index) { platform::guarded([this, index] { dxBarApplicationMenu1ExtraPaneItemClick(index); }); });
}

void TfrmMain::applyLayoutRules() {
    recordView->applyLayoutRules();
    siteList->applyLayoutRules();
}

// A new size moves the right edge, which decides whether the tool window counts as docked; the
// panes then re-apply their layout rules.
void TfrmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    makeRoomForToolWindow();
    applyLayoutRules();
}

void TfrmMain::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    makeRoomForToolWindow();
}

// Only the window given last is tracked: eventFilter reacts only to events of m_keptClearOf.
void TfrmMain::keepClearOf(QWidget* toolWindow) {
    m_keptClearOf = toolWindow;
    toolWindow->installEventFilter(this);
    makeRoomForToolWindow();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_keptClearOf) {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            makeRoomForToolWindow();
            break;
        default:
            break;
        }
    }
    // Returns the base result, so the tool window's events are never consumed here.
    return QMainWindow::eventFilter(watched, e);
}

// Example: this window's frame spans x 0 to 1197 (centre about 598), and the tool window spans 900
// to 1200. They intersect, 1200 ≥ 1181 and 900 > 598, so room = 1197 − 900 + 1 = 298 is added to
// the right margin. With the tool window's left edge at 300 it is not right of the centre, and
// room stays 0.
void TfrmMain::makeRoomForToolWindow() {
    if (!m_body)
        return;
    int room = 0;
    if (m_keptClearOf && m_keptClearOf->isVisible() && isVisible()) {
        const QRect mine = frameGeometry();
        const QRect its = m_keptClearOf->frameGeometry();
        // Only a window docked at the right edge takes room; one the user moved over the middle
        // is where the user wants it.
        if (its.intersects(mine) && its.right() >= mine.right() - 16 && its.left() > mine.center().x())
            room = mine.right() - its.left() + 1;
    }
    // Skips the re-layout when nothing changed, since move events arrive continuously while a
    // window is dragged.
    if (room == m_roomKeptClear)
        return;
    m_roomKeptClear = room;
    m_body->setContentsMargins(m_bodyMargin, m_bodyMargin, m_bodyMargin + room, 0);
}

bool TfrmMain::event(QEvent* e) {
    // Start-up runs on the first activation only; FormActivate checks the same guard again for
    // direct calls.
    if (e->type() == QEvent::WindowActivate && Tag == 0 && !m_startupRunning)
        platform::guarded([this] { FormActivate(); });
    return QMainWindow::event(e);
}

Options TfrmMain::currentOptions() const {
    Options o;
    o.submittable = siteList->chkSubmittable->isChecked();
    o.onlyLostLinks = siteList->chkLostLinks->isChecked();
    o.onlyWithContacts = siteList->chkContacts->isChecked();
    o.launchSubmitPage = recordView->chkLaunchSubmit->isChecked();
    o.autoLaunch = recordView->chkAutoLaunch->isChecked();
    o.autoNext = recordView->chkAutoNext->isChecked();
    o.warn = recordView->cxWarn->isChecked();
    o.clipboard = recordView->chkClipboard->isChecked();
    for (int i = 0; i < 4; ++i)
        o.clipboardGeometry[i] = clipboardGeometry[i];
    o.categories = tickedCategoryIDs();
    return o;
}

// Categories are left out here; FormActivate copies them into siteList->lstCategorySelected
// itself.
void TfrmMain::applyOptions(const Options& o) {
    siteList->chkSubmittable->setChecked(o.submittable);
    siteList->chkLostLinks->setChecked(o.onlyLostLinks);
    siteList->chkContacts->setChecked(o.onlyWithContacts);
    recordView->chkLaunchSubmit->setChecked(o.launchSubmitPage);
    recordView->chkAutoLaunch->setChecked(o.autoLaunch);
    recordView->chkAutoNext->setChecked(o.autoNext);
    recordView->cxWarn->setChecked(o.warn);
    recordView->chkClipboard->setChecked(o.clipboard);
    for (int i = 0; i < 4; ++i)
        clipboardGeometry[i] = o.clipboardGeometry[i];
}

void TfrmMain::FormActivate() {
    if (Tag != 0 || m_startupRunning)
        return;
    // Set first so that activations caused by showing the splash and repainting cannot start a
    // second run.
    m_startupRunning = true;
    m_previousRun = campaign::SessionMark::read();
    auto* splash = forms().frmSplash;
    splash->Tag = 0;
    splash->setMessage(tr("Loading..."));
    ribbon->setEnabled(false);
    splash->show();
    splash->raise();
    platform::Ui::instance().repaintPending();

    // The current checkboxes act as defaults, and the geometry is reset to -1. readOptions
    // overwrites only the lines it applies, so a short or bad file keeps these values.
    Options o = currentOptions();
    for (int& g : o.clipboardGeometry)
        g = -1;
    o.categories = siteList->lstCategorySelected;
    readOptions(platform::configDir() + QStringLiteral("settings.txt"), o);
    applyOptions(o);
    // The categories read are stored before PopulateFilterCategories runs.
    siteList->lstCategorySelected = o.categories;

    // Each step goes on even when the one before it failed.
    auto step = [](const std::function<void()>& fn) { platform::guarded(fn); };
    step([this] { OpenOrCreateManagementDB(m_managementDb); });
    step([this] { PopulateFilterCategories(); });
    step([this] { dxNewProjectClick(true); });
    step([this] { RefreshMRU(true); });
    step([this] { applyLayoutRules(); });
    // Set after the steps even when some of them failed, so later activations never repeat
    // start-up.
    Tag = 1;

    // Tag 1 marks the start-up as over. If the splash's timer has already run out, it closes now;
    // otherwise the hand cursor is shown on it.
    splash->Tag = 1;
    if (splash->timerElapsed())
        splash->close();
    else
        splash->setCursor(Qt::PointingHandCursor);
    applyLayoutRules();
    m_startupRunning = false;
}

void TfrmMain::splashClosedAfterStartup() {
    bool recovered = false;
    // If offerRecovery throws, recovered stays false and a new silent campaign is made instead.
    platform::guarded([this, &recovered] { recovered = offerRecovery(); });
    if (!recovered)
        dxNewProjectClick(true);
    // From here on, the destructor removes the session mark.
    m_sessionLive = true;
    noteSession();
    ribbon->setEnabled(true);
    // Opens from outside wait until the ribbon is enabled and are handled last.
    processPendingOpens();
}

bool TfrmMain::FormCloseQuery() {
    // The record question comes before the campaign question; Cancel at either keeps the window
    // open and leaves settings.txt unwritten.
    if (!confirmRecordEdit() || !ConfirmSave())
        return false;
    auto* clip = forms().frmClipboard;
    // The clipboard window is closed before currentOptions() is taken for settings.txt; the
    // writeOptions result is not checked.
    if (clip && clip->isVisible())
        clip->FormClose();
    writeOptions(platform::configDir() + QStringLiteral("settings.txt"), currentOptions());
    return true;
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    bool close = true;
    // close starts true, so an exception swallowed inside FormCloseQuery still lets the window
    // close.
    platform::guarded([this, &close] { close = FormCloseQuery(); });
    if (!close) {
        e->ignore();
        return;
    }
    e->accept();
    // The floating tool windows are not owned by the main window; the program ends with it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->hide();
}

QString TfrmMain::supportUrl() { return QStringLiteral("https://vantorel.example.com/support"); }

void TfrmMain::dxBarLargeButton1Click() {
    auto& ui = platform::Ui::instance();
    const QString path = platform::userGuidePath();
    // A missing guide asks for re-installation; a failed shell open points the user to a PDF
    // reader instead.
    if (!QFileInfo::exists(path)) {
        ui.warning(QStringLiteral("Cannot find ") + path + QStringLiteral("\r\n\r\nPlease re-install."));
        return;
    }
    if (!ui.shellOpen(path))
        ui.warning(QStringLiteral("Cannot launch your default PDF Reader.\r\n\r\nPlease ensure you have one "
                                  "installed, and manually open ") +
                   path);
}

void TfrmMain::dxBarLargeButton5Click() { platform::Ui::instance().shellOpen(supportUrl()); }

void TfrmMain::dxBarLargeButton2Click() {
    auto* splash = forms().frmSplash;
    // Tag -2 marks the About use of the splash, apart from start-up's 0 and 1; it is shown modally
    // with a pointing cursor.
    splash->Tag = -2;
    splash->setMessage(tr("Version %1").arg(QStringLiteral("1.0")));
    splash->setCursor(Qt::PointingHandCursor);
    platform::Ui::instance().showModal(splash);
}
