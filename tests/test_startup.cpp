// Start-up, options, splash, layout, help commands and the general error box.
#include "app/Settings.h"
#include "app/TfrmSplash.h"
#include "platform/Icons.h"
#include "platform/KeyboardState.h"
#include "platform/Platform.h"
#include "platform/Ribbon.h"
#include "platform/Skin.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <stdexcept>

// Fixture over AppFixture with two readers used below: the category IDs ticked in the site list,
// and the saved settings file broken into its lines.
class Startup : public AppFixture {
protected:
    QStringList ticked() const { return main()->tickedCategoryIDs(); }
    // Reads settings.txt from the fixture's directory and splits it on CR LF, dropping empty
    // pieces so the final terminator adds no blank last entry. A file that lacks the closing CR LF
    // still returns its lines but records a test failure.
    QStringList settingsLines() {
        const QString text = QString::fromUtf8(readFile(path(QStringLiteral("settings.txt"))));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

// With no settings file present, start-up must fall back to every default: submittable unticked,
// the four record-view boxes ticked, only category ID 1 ticked among 14 categories, and both
// database files created on disk.
TEST_F(Startup, FirstStartTakesTheDefaultsAndClosingWritesNineLinesPlusTicks) {
    startUp();
    EXPECT_EQ(main()->Tag, 1);
    EXPECT_FALSE(main()->siteList->chkSubmittable->isChecked());
    for (QCheckBox* c : {main()->recordView->chkAutoLaunch, main()->recordView->chkAutoNext, main()->recordView->cxWarn, main()->recordView->chkClipboard})
        EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(ticked(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(main()->siteList->chkCategories->count(), 14);
    EXPECT_EQ(main()->siteList->chkCategories->item(0)->text(), QStringLiteral("Abandoned Site"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("management.db"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("temp1.db"))));
    EXPECT_TRUE(main()->ribbon->isEnabled());
    main()->close();
    EXPECT_EQ(settingsLines(), (QStringList{"0", "1", "1", "1", "1", "-1", "-1", "-1", "-1", "1"}));
}

// A dirty campaign closed through the exit command must take the same path as closing the window.
// The save question appears, answering no lets the window hide, and the ten settings lines are
// still written.
TEST_F(Startup, ExitClosesThroughTheNormalClosingPath) {
    startUp();
    main()->SetDirty();
    // Queues a "no" as the answer to the next question box, so the close goes on without saving.
    ui.answer(false);
    main()->dxExit->trigger();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Save Changes to Active Campaign?")});
    EXPECT_FALSE(main()->isVisible());
    EXPECT_EQ(settingsLines().size(), 10);
}

TEST_F(Startup, OptionsFileRules) {
    const struct {
        const char* name;
        QByteArray file;
        bool submittable, autoLaunch;
        int geometry[4];
        QStringList ticked;
    } cases[] = {
        {"eight lines are ignored", "1\r\n0\r\n0\r\n0\r\n0\r\n5\r\n6\r\n7\r\n", false, true, {-1, -1, -1, -1}, {"1"}},
        {"full file applies", "1\n0\n1\n1\n1\n10\n20\n300\n400\n2\n3\n", true, false, {10, 20, 300, 400}, {"3", "2"}},
        {"word true is not ticked", "true\r1 \r1\r1\r1\r0\r0\r100\r100\r", false, false, {0, 0, 100, 100}, {"1"}},
        {"bad line 6 stops", "1\r\n0\r\n1\r\n1\r\n1\r\n7\r\nxx\r\n9\r\n9\r\n5\r\n", true, false, {7, -1, -1, -1}, {"1"}},
        {"unknown ID ticks nothing", "0\n1\n1\n1\n1\n-1\n-1\n-1\n-1\n99\n4\n", false, true, {-1, -1, -1, -1}, {"4"}},
        {"nothing ticked brings ID 1 back", "0\n1\n1\n1\n1\n-1\n-1\n-1\n-1\n", false, true, {-1, -1, -1, -1}, {"1"}},
    };
    // A file of eight lines leaves every default in place. A non-number stops reading at that
    // line: in the stop case, 7 is applied, then "xx" ends the read, so the later 9s and the tick
    // 5 are ignored. An unknown ID such as 99 ticks nothing. A tick list left empty falls back to
    // ID 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding the forms for each case keeps one case's ticks and boxes from carrying into
        // the next. The file must also be written before startUp reads it.
        destroyForms();
        createForms();
        writeFile(path(QStringLiteral("settings.txt")), c.file);
        startUp();
        EXPECT_EQ(main()->siteList->chkSubmittable->isChecked(), c.submittable);
        EXPECT_EQ(main()->recordView->chkAutoLaunch->isChecked(), c.autoLaunch);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(main()->clipboardGeometry[i], c.geometry[i]);
        EXPECT_EQ(ticked(), c.ticked);
    }
}

// Writes an Options value with several fields moved off their defaults, including two category
// IDs, then reads it into a fresh Options. It compares the lines each one would produce, so any
// field that is lost or reordered shows up.
TEST_F(Startup, ReadingAndWritingOptionsRoundTrip) {
    Options o;
    o.submittable = true;
    o.warn = false;
    o.clipboardGeometry[0] = 3;
    o.clipboardGeometry[3] = 500;
    o.categories = {QStringLiteral("5"), QStringLiteral("2")};
    ASSERT_TRUE(writeOptions(path(QStringLiteral("o.txt")), o));
    Options back;
    readOptions(path(QStringLiteral("o.txt")), back);
    EXPECT_EQ(optionLines(back), optionLines(o));
}

// Creating the forms already starts the splash's 5000 ms close timer. Here activation comes first,
// with Tag then 1 and the ribbon disabled. The timer firing afterwards hides the splash, sets Tag
// to 0 and enables the ribbon.
TEST_F(Startup, SplashClosesAtTheLaterOfFiveSecondsAndTheEndOfStartUp) {
    TfrmSplash* splash = forms().frmSplash;
    EXPECT_TRUE(splash->timClose->isActive());
    EXPECT_EQ(splash->timClose->interval(), 5000);
    main()->show();
    main()->FormActivate();
    // Start-up done before the five seconds: the splash stays and the ribbon waits for it.
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->Tag, 1);
    EXPECT_FALSE(main()->ribbon->isEnabled());
    // Calling the timer handler directly runs the close without waiting the five seconds.
    splash->timCloseTimer();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_EQ(splash->Tag, 0);
    EXPECT_TRUE(main()->ribbon->isEnabled());
}

// A click hides the splash only when its Tag is 1. With Tag 0 the click leaves it on screen.
TEST_F(Startup, ClicksOnTheSplashDoNothingWhileStartUpRuns) {
    TfrmSplash* splash = forms().frmSplash;
    splash->show();
    splash->Tag = 0;
    splash->splashClick();
    EXPECT_TRUE(splash->isVisible());
    splash->Tag = 1;
    splash->splashClick();
    EXPECT_FALSE(splash->isVisible());
}

// This is the reverse order from the test above. The timer fires before activation, so activation
// itself must hide the splash at once and enable the ribbon.
TEST_F(Startup, ALongStartUpClosesTheSplashTheMomentItEnds) {
    forms().frmSplash->timCloseTimer(); // five seconds have passed before activation
    main()->show();
    main()->FormActivate();
    EXPECT_FALSE(forms().frmSplash->isVisible());
    EXPECT_TRUE(main()->ribbon->isEnabled());
}

// Before start-up, temp1.db is given one link row and one clipboard row. Start-up must leave the
// campaign with no records, keep the single clipboard row, and not mark anything dirty.
TEST_F(Startup, SecondNewCampaignDropsLastRunsLinksAndKeepsClipboard) {
    {
        // The handle lives only inside this block, so the file is closed again before startUp
        // opens it.
        auto db = TSQLiteDatabase::OpenDatabase(path(QStringLiteral("temp1.db")));
        db->RunStatement(QStringLiteral("CREATE TABLE links (ID INTEGER PRIMARY KEY, SourceDomain)"));
        db->RunStatement(QStringLiteral("INSERT INTO links (SourceDomain) VALUES ('old.example')"));
        db->RunStatement(QStringLiteral("CREATE TABLE clipboard ([ID] INTEGER PRIMARY KEY,[Title],[Data])"));
        db->RunStatement(QStringLiteral("INSERT INTO clipboard (Title, Data) VALUES ('t','d')"));
    }
    startUp();
    EXPECT_EQ(main()->countRecords(), 0);
    EXPECT_EQ(campaign().RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM clipboard"))->FieldInteger(QStringLiteral("n")), 1);
    EXPECT_FALSE(main()->isDirty());
}

// Each entry pairs a command with its caption (where & marks the mnemonic letter), its tooltip,
// and whether it is enabled just after start-up. Five commands start disabled, among them both
// saves and the browse command. dxBarLargeButton5 is the one whose tooltip differs from its
// caption.
TEST_F(Startup, RibbonCommandsCaptionsTooltipsAndEnabling) {
    startUp();
    const struct {
        QAction* a;
        const char* caption;
        const char* tip;
        bool enabled;
    } cases[] = {
        {main()->dxNewProject, "&New Campaign", "New Campaign", true},
        {main()->dxOpenProject, "&Open Campaign", "Open Campaign", true},
        {main()->dxSaveProject, "Save Campaign", "Save Campaign", false},
        {main()->dxSaveProjectAs, "Save Campaign &As...", "Save Campaign As", false},
        {main()->dxImportBacklinks, "Import Backlinks", "Import Backlinks", true},
        {main()->dxAlexaRank, "Lookup Alexa Ranking", "Lookup Alexa Ranking", false},
        {main()->dxSubmittable, "Identify Potential Submittable Sites", "Identify Potential Submittable Sites", false},
        {main()->dxExport, "Export Backlinks", "Export Backlinks", true},
        {main()->dxBrowse, "Browse Backlinks", "Browse Backlinks", false},
        {main()->dxSiteCategoryManagement, "Site Category Management", "Site Category Management", true},
        {main()->dxFileConfigurations, "File Configurations", "File Configurations", true},
        {main()->dxRankLists, "Rank Lists", "Rank Lists", true},
        {main()->cxClipboard, "Clipboard Manager", "Clipboard Manager", true},
        {main()->dxBarLargeButton1, "User Guide", "User Guide", true},
        {main()->dxBarLargeButton5, "Technical Support", "Online Technical Support", true},
        {main()->dxBarLargeButton2, "About Application", "About Application", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.a->toolTip(), QString::fromUtf8(c.tip));
        // The caption is streamed into the failure message so a mismatch names its command.
        EXPECT_EQ(c.a->isEnabled(), c.enabled) << c.caption;
    }
    // The ribbon must show exactly four groups, in this order.
    EXPECT_EQ(main()->ribbon->groupTitles(),
              (QStringList{"Campaign Management", "Import / Process / Export / Browse", "Configuration", "Reports"}));
    EXPECT_EQ(main()->windowTitle(), QStringLiteral("Vantorel"));
}

// Checks the record view's bottom bar at a narrow and a wide window. At either width, Prev sits 66
// px left of Launch and Next 136 px right of it, so the three buttons move together.
TEST_F(Startup, LayoutRulesFollowTheWindowSize) {
    startUp();
    main()->recordView->panTop->show();
    main()->recordView->panBottom->show();
    for (int width : {900, 1400}) {
        main()->resize(width, 800);
        QApplication::processEvents();
        const int bar = main()->recordView->panBottom->width();
        const int launch = main()->recordView->cxLaunch->x();
        EXPECT_EQ(main()->recordView->cxPrev->x(), launch - 66);
        EXPECT_EQ(main()->recordView->cxNext->x(), launch + 136);
        // From 1198 px up, Launch is centred and Save is 180 px from the right. For a bar 1200
        // wide and Launch 100 wide, Launch x is 1200/2 - 100/2 = 550 and Save x is 1020.
        if (width >= 1198) {
            // The design's rule: Launch centred, Save 180 from the right.
            EXPECT_EQ(launch, bar / 2 - main()->recordView->cxLaunch->width() / 2);
            EXPECT_EQ(main()->recordView->cxSave->x(), bar - 180);
        } else {
            // Narrower than the design, the buttons keep off the tick boxes' captions and each other.
            review::RecordView* r = main()->recordView;
            for (QWidget* button : std::initializer_list<QWidget*>{r->cxPrev, r->cxLaunch, r->cxNext, r->cxSave})
                for (QWidget* tick : std::initializer_list<QWidget*>{r->chkClipboard, r->cxWarn})
                    EXPECT_FALSE(button->geometry().intersects(tick->geometry()))
                        << button->objectName().toStdString() << " over " << tick->objectName().toStdString();
            EXPECT_FALSE(r->cxNext->geometry().intersects(r->cxSave->geometry()));
        }
        // The live URL panel sits 8 px above the bottom of the top panel. A top panel 600 high
        // with a live panel 40 high puts it at y = 552.
        const int liveTop = main()->recordView->panTop->height() - main()->recordView->panLiveURL->height() - 8;
        EXPECT_EQ(main()->recordView->panLiveURL->y(), liveTop);
        // Notes and Site Category start under the Info box, whose height follows its lines.
        const int notesTop = main()->recordView->panInfo->geometry().bottom() + 1 + 6;
        EXPECT_EQ(main()->recordView->panNotes->y(), notesTop);
        // Notes stop 8 px above the live panel, while the category panel reaches down to the live
        // panel's bottom less 1. With liveTop 552, live height 40 and notesTop 300, Notes is 244
        // high and the category panel 291.
        EXPECT_EQ(main()->recordView->panNotes->height(), liveTop - 8 - notesTop);
        EXPECT_EQ(main()->recordView->panCategory->height(),
                  liveTop + main()->recordView->panLiveURL->height() - 1 - notesTop);
        // The filter box fills its panel less 16 px at either width.
        EXPECT_EQ(main()->siteList->txtFilter->width(), main()->siteList->panFilter->width() - 16);
    }
}

// Three calls walk the cases in order. No file gives the re-install message with the full path. A
// file present is opened through the shell with no message. A shell open that fails gives the PDF
// reader message, which also carries the path.
TEST_F(Startup, UserGuideWarnsWhenMissingOrWhenNoReaderOpensIt) {
    startUp();
    const QString guide = path(QStringLiteral("user_guide.pdf"));
    main()->dxBarLargeButton1Click();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Cannot find ") + guide + QStringLiteral("\r\n\r\nPlease re-install.")});
    // A bare PDF header is enough for the file to exist; its content is never read here.
    writeFile(guide, "%PDF-1.4");
    main()->dxBarLargeButton1Click();
    EXPECT_EQ(ui.opened, QStringList{guide});
    EXPECT_TRUE(ui.takeTexts().isEmpty());
    // Makes the fixture's shell open report failure, which leads to the reader message.
    ui.shellResult = false;
    main()->dxBarLargeButton1Click();
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("Cannot launch your default PDF Reader.\r\n\r\nPlease ensure you have "
                                                         "one installed, and manually open ") + guide});
}

// The support command opens TfrmMain::supportUrl through the shell. The About command shows the
// splash as a modal with Tag -2.
TEST_F(Startup, TechnicalSupportAndAboutUseTheShellAndTheSplash) {
    startUp();
    main()->dxBarLargeButton5->trigger();
    EXPECT_EQ(ui.opened, QStringList{TfrmMain::supportUrl()});
    // The handler runs while the splash is modal: it checks Tag there and clicks the splash, so a
    // click at Tag -2 must end the About window.
    ui.onModal([](QDialog* d) {
        EXPECT_EQ(forms().frmSplash->Tag, -2);
        static_cast<TfrmSplash*>(d)->splashClick();
    });
    main()->dxBarLargeButton2Click();
    EXPECT_EQ(ui.modals, QStringList{QStringLiteral("frmSplash")});
    EXPECT_EQ(main()->countRecords(), 0); // closing the About window runs nothing further
}

namespace {
// Any event sent to this object throws, which puts an exception into the middle of Qt's event
// delivery.
class Thrower : public QObject {
public:
    bool event(QEvent*) override { throw ESQLiteException(QStringLiteral("boom from nowhere")); }
};
} // namespace

// An exception thrown from event() must turn into exactly one error box carrying its message, and
// the test then carries on. platform::guarded must do the same for a std::runtime_error thrown by
// its callable.
TEST_F(Startup, UncaughtErrorsReachTheGeneralErrorBoxAndTheProgramGoesOn) {
    Thrower t;
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&t, &e);
    auto shown = ui.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(shown[0].text, QStringLiteral("boom from nowhere"));
    platform::guarded([] { throw std::runtime_error("second"); });
    EXPECT_EQ(ui.takeTexts(), QStringList{QStringLiteral("second")});
}

TEST(Platform, DefaultExtensionAndFilters) {
    EXPECT_EQ(platform::applyDefaultExtension(QStringLiteral("/x/camp"), QStringLiteral("vtc")), QStringLiteral("/x/camp.vtc"));
    EXPECT_EQ(platform::applyDefaultExtension(QStringLiteral("/x/camp.vtc"), QStringLiteral("vtc")), QStringLiteral("/x/camp.vtc"));
    EXPECT_EQ(platform::applyDefaultExtension(QStringLiteral("/x/a.csv"), QStringLiteral(".csv")), QStringLiteral("/x/a.csv"));
    EXPECT_EQ(platform::applyDefaultExtension(QStringLiteral("/x/a"), QStringLiteral(".csv")), QStringLiteral("/x/a.csv"));
    EXPECT_EQ(platform::applyDefaultExtension(QString(), QStringLiteral("vtc")), QString());
    EXPECT_EQ(platform::qtFilter(QStringLiteral("Vantorel Campaigns|*.vtc")), QStringLiteral("Vantorel Campaigns (*.vtc)"));
    EXPECT_EQ(platform::urlForTarget(QStringLiteral("example.org/page")).toString(), QStringLiteral("http://example.org/page"));
    EXPECT_EQ(platform::GradientHeading::topColor(), QColor(173, 173, 172));
    EXPECT_EQ(platform::GradientHeading(QStringLiteral("Notes")).height(), 20);
}

// An unreadable lock state (nullopt) gives the same text as all locks off. Lit locks are listed in
// the order CAPS, NUM, SCRL, each followed by two spaces, then INS or OVR; LockState's three
// fields are taken in that order.
TEST(KeyboardPanel, ShowsTheLocksThatAreOnThenInsertOrOverwrite) {
    using platform::LockState;
    const struct {
        std::optional<LockState> locks;
        bool overwrite;
        const char* text;
    } cases[] = {
        {std::nullopt, false, "INS"},
        {std::nullopt, true, "OVR"},
        {LockState{}, false, "INS"},
        {LockState{true, false, false}, false, "CAPS  INS"},
        {LockState{false, true, true}, true, "NUM  SCRL  OVR"},
        {LockState{true, true, true}, false, "CAPS  NUM  SCRL  INS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::keyboardPanelText(c.locks, c.overwrite), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(Startup, KeyboardPanelShowsOnlyInsertWhereTheLocksCannotBeRead) {
    // The offscreen platform has no keyboard lamps to read.
    startUp();
    // Asserting this first makes the INS expectation below depend on the unreadable-lock branch.
    ASSERT_FALSE(platform::readLockState().has_value());
    EXPECT_EQ(main()->panKeys->text(), QStringLiteral("INS"));
    // The cast confirms panKeys really is a KeyboardPanel before setOverwrite is called, and
    // setOverwrite must update the text at once.
    auto* panel = qobject_cast<platform::KeyboardPanel*>(main()->panKeys);
    ASSERT_NE(panel, nullptr);
    panel->setOverwrite(true);
    EXPECT_EQ(main()->panKeys->text(), QStringLiteral("OVR"));
}

// Everything the main window writes stays whole at the common screen sizes: ribbon captions, the
// tick boxes and the record view's captions.
TEST_F(Startup, NothingIsClippedAtCommonScreenSizes) {
    // Runs at four common sizes. Ribbon buttons must stay inside the ribbon with their text whole,
    // check boxes must get their size hint, rank captions must fit, and the tick boxes must end
    // before Prev.
    startUp();
    main()->recordView->panTop->show();
    main()->recordView->panBottom->show();
    // Measures the text with & taken as a mnemonic, so the ampersand itself adds no width. The
    // text fits when it is no wider than the widget.
    auto fits = [](QWidget* w, const QString& text) {
        return w->fontMetrics().size(Qt::TextShowMnemonic, text).width() <= w->width();
    };
    const QSize sizes[] = {{1280, 800}, {1366, 768}, {1600, 1000}, {1920, 1080}};
    QList<platform::GroupSize> narrowest, widest;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        main()->resize(size);
        QApplication::processEvents();
        // If the window refuses a requested width, for instance through a larger minimum, the test
        // stops here instead of checking another layout.
        ASSERT_EQ(main()->width(), size.width());
        platform::Ribbon* ribbon = main()->ribbon;
        QList<platform::GroupSize> shown;
        for (platform::RibbonGroup* group : ribbon->groups()) {
            shown << group->size();
            for (QToolButton* b : group->buttons()) {
                SCOPED_TRACE(b->objectName().toStdString());
                // Maps the button's corner into ribbon coordinates, so a button pushed partly past
                // the ribbon's right edge fails the containment check.
                const QRect r(b->mapTo(ribbon, QPoint(0, 0)), b->size());
                EXPECT_TRUE(ribbon->rect().contains(r));
                // Each button is judged by how it is drawn. Text under the icon must fit the
                // width. Text beside the icon needs icon + 4 + text, so 16 + 4 + 60 needs at least
                // 80 px. An icon-only button must carry no text and a non-empty tooltip.
                switch (b->toolButtonStyle()) {
                case Qt::ToolButtonTextUnderIcon: EXPECT_TRUE(fits(b, b->text())); break;
                case Qt::ToolButtonTextBesideIcon:
                    EXPECT_LE(b->iconSize().width() + 4 + b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width(),
                              b->width());
                    break;
                default:
                    EXPECT_TRUE(b->text().isEmpty());
                    EXPECT_FALSE(b->toolTip().isEmpty());
                }
            }
        }
        // Sizes ascend, so narrowest holds the groups at 1280 and widest ends with those at 1920.
        if (size.width() == 1280)
            narrowest = shown;
        widest = shown;
        // A box narrower than its size hint would clip its caption, so each box is held to at
        // least that width.
        for (QCheckBox* c : {main()->recordView->chkAutoLaunch, main()->recordView->chkAutoNext, main()->recordView->chkClipboard, main()->recordView->cxWarn,
                             main()->siteList->chkSubmittable, main()->siteList->chkLostLinks})
            EXPECT_GE(c->width(), c->sizeHint().width()) << c->text().toStdString();
        for (QLabel* caption : main()->recordView->panRanks->findChildren<QLabel*>())
            EXPECT_TRUE(fits(caption, caption->text())) << caption->text().toStdString();
        // The tick boxes and the buttons of the bar do not overlap.
        EXPECT_LE(main()->recordView->cxWarn->geometry().right(), main()->recordView->cxPrev->x());
        EXPECT_LE(main()->recordView->chkClipboard->geometry().right(), main()->recordView->cxPrev->x());
    }
    // The narrow window really collapses something that the wide one shows large.
    EXPECT_NE(narrowest, widest);
    // At 1920 the first group must be shown Large.
    EXPECT_EQ(widest.first(), platform::GroupSize::Large);
}

// At 2400 all four groups are Large. At 700 the last is IconOnly and no group is more collapsed
// than one to its right. Widening again must bring all four back to Large.
TEST_F(Startup, RibbonGroupsCollapseFromTheRightAndComeBackWhenThereIsRoom) {
    startUp();
    using platform::GroupSize;
    auto sizes = [this] {
        QList<GroupSize> out;
        for (platform::RibbonGroup* g : main()->ribbon->groups())
            out << g->size();
        return out;
    };
    main()->resize(2400, 900);
    QApplication::processEvents();
    EXPECT_EQ(sizes(), (QList<GroupSize>{GroupSize::Large, GroupSize::Large, GroupSize::Large, GroupSize::Large}));
    main()->resize(700, 900);
    QApplication::processEvents();
    const QList<GroupSize> narrow = sizes();
    EXPECT_EQ(narrow.last(), GroupSize::IconOnly);
    // The check treats a larger GroupSize value as more collapsed, so sizes must never fall from
    // left to right.
    for (int i = 1; i < narrow.size(); ++i)
        EXPECT_GE(int(narrow[i]), int(narrow[i - 1])) << "a group collapses only after the ones right of it";
    main()->resize(2400, 900);
    QApplication::processEvents();
    EXPECT_EQ(sizes(), (QList<GroupSize>{GroupSize::Large, GroupSize::Large, GroupSize::Large, GroupSize::Large}));
}

// Every command and button draws from the program's own icon family, carried in its resources:
// a command left out of the family would fall back to the style's mixed set.
TEST_F(Startup, EveryCommandHasAPictureOfTheIconFamily) {
    startUp();
    // Renders the icon at px by px and counts pixels with any alpha. The result holds only if the
    // image has the requested size and at least one of its pixels is not fully transparent.
    auto inked = [](const QIcon& icon, int px) {
        const QImage image = icon.pixmap(px, px).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        return image.size() == QSize(px, px) && opaque > 0;
    };
    QList<QObject*> controls;
    // Takes each named action that has text, plus the four bar buttons, so helper actions without
    // a name or caption are left out.
    for (QAction* a : main()->findChildren<QAction*>())
        if (!a->objectName().isEmpty() && !a->text().isEmpty())
            controls << a;
    for (QPushButton* b : {main()->recordView->cxPrev, main()->recordView->cxNext, main()->recordView->cxSave, main()->recordView->cxCancel})
        controls << b;
    // At least 20 controls must be found, so an empty search cannot pass unnoticed.
    ASSERT_GE(controls.size(), 20);
    for (QObject* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QIcon family = platform::commandIcon(control->objectName());
        ASSERT_FALSE(family.isNull());
        // Both QAction and QPushButton expose "icon" as a property, so one read covers both kinds.
        const QIcon shown = control->property("icon").value<QIcon>();
        // Sharp at the quick-access size, the large-button size and both at scale factor 2.
        for (int px : {16, 32, 64}) {
            EXPECT_TRUE(inked(shown, px)) << px;
            // The shown icon must give the same pixels as platform::commandIcon at each size, not
            // just some picture.
            EXPECT_EQ(shown.pixmap(px, px).toImage(), family.pixmap(px, px).toImage()) << px;
        }
    }
}
